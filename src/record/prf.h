#pragma once

#include "platform/crypto/digest.h"

namespace zel {

/// The pieces of a seed, which count as their concatenation.
using Seed = std::initializer_list<ByteView>;

/// The pseudo-random function of TLS 1.0 and 1.1 (RFC 2246, section 5), which the FIPS suites of SSL 3.0 use too
/// (`forSsl3`, which only the trace shows).
void tls10Prf(const ZELKRYCompositeAlgorithmFactory& factory, ByteView secret, std::string_view label, Seed seed,
              MutableByteView out, bool forSsl3 = false);

/// The pseudo-random function of TLS 1.2 (RFC 5246, section 5). `keyed` has the secret as its key.
void tls12Prf(const PrimedHmac& keyed, std::string_view label, Seed seed, MutableByteView out);

/// What SSL 3.0 has in their place (RFC 6101, section 6.2.2). Gives at most 160 bytes.
void ssl3Expand(const ZELKRYCompositeAlgorithmFactory& factory, ByteView secret, Seed seed, MutableByteView out);

/// The padding of SSL 3.0's keyed hashes, for MD5 or SHA-1 (RFC 6101, section 5.2.3.1).
ByteView ssl3InnerPad(HashAlgorithm hash);
ByteView ssl3OuterPad(HashAlgorithm hash);

}  // namespace zel
