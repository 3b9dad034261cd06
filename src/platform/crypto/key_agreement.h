#pragma once

#include <memory>
#include <optional>

#include "platform/base/bytes.h"
#include "platform/crypto/algorithm_factory.h"

namespace zel {

/// A finite-field group. The numbers are big-endian.
struct DhParameters {
    Bytes p;
    Bytes g;

    /// From a PKCS #3 DHParameter; nothing when it is malformed.
    static std::optional<DhParameters> decode(ByteView der);
    /// A safe-prime group of that size: the one of RFC 7919 where there is one, else a new one, which is slow.
    static DhParameters generate(const ZELKRYCompositeAlgorithmFactory& factory, unsigned bits);

    unsigned bits() const;
};

/// DSA domain parameters. The numbers are big-endian.
struct DssParameters {
    Bytes p;
    Bytes q;
    Bytes g;

    /// From a Dss-Parms (RFC 3279); nothing when it is malformed.
    static std::optional<DssParameters> decode(ByteView der);
};

/// Throws `PlatformError::BadPeerValue` unless `holds`.
void requirePeerValue(bool holds);

/// One side's fresh key for one key agreement.
class EphemeralKey {
public:
    static std::unique_ptr<EphemeralKey> generate(const ZELKRYCompositeAlgorithmFactory& factory, Curve curve);
    /// The group may come from a peer: one that makes no sense throws.
    static std::unique_ptr<EphemeralKey> generate(const ZELKRYCompositeAlgorithmFactory& factory,
                                                  const DhParameters& group);

    virtual ~EphemeralKey() = default;

    /// As TLS sends it: an uncompressed point, the raw X25519 or X448 value, or a DH value as long as the prime.
    virtual ByteView publicValue() const = 0;

    /// The shared secret, as long as the field or the prime (TLS 1.2 strips a DH secret's leading zeros itself).
    /// Throws `PlatformError::BadPeerValue` for a value of the wrong length or form, off the curve, outside
    /// 1 < y < p - 1 or giving an all-zero secret; any other failure throws another code, never
    /// `PlatformError::AlgorithmUnavailable`.
    virtual SecretBytes agree(ByteView peerValue) const = 0;
};

}  // namespace zel
