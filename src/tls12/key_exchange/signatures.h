#pragma once

// The signatures of ServerKeyExchange and CertificateVerify.

#include <optional>

#include "negotiation/signature_lists.h"
#include "platform/crypto/keys.h"
#include "wire/tls12/certificate.h"

namespace zel {

struct SSLHandle;
struct ZELSSLEnvHandle;
class ZELKeyRecord;

// TLS 1.2

using zelsslProtocolDissector::TLSV12DigitallySignedStruct;

/// Two bytes for each pair, without a length.
Bytes encodePairs(const SignatureAlgorithmPairs& pairs);
/// Adds those of the peer's pairs that the environment allows to the handshake's `peerSigAlgs`. An odd byte is ignored.
void notePeerPairs(SSLHandle& handle, ByteView pairs);
/// What the peer may sign with: the configured pairs, or else the secure default.
SignatureAlgorithmPairs acceptedPairs(const ZELSSLEnvHandle& environment);

/// `SigAlgPair::Anonymous` for a key that TLS 1.2 cannot sign with.
SigAlgPair::Signature signatureOfKey(KeyType type);
/// The first candidate with that signature whose hash a key of `keyBits` can take.
std::optional<SigAlgPair> choosePair(const SignatureAlgorithmPairs& candidates, SigAlgPair::Signature signature,
                                     unsigned keyBits);

/// The pair of a ServerKeyExchange: as `choosePair`, for an ECDSA key of 256, 384 or 512 bits alone, and for DSS
/// over SHA-1 alone.
std::optional<SigAlgPair> chooseKeyExchangePair(const SignatureAlgorithmPairs& candidates,
                                                SigAlgPair::Signature signature, unsigned keyBits);

/// The size of the pair's digest, for the trace.
size_t digestLength(SigAlgPair pair);

/// Signs with the own key. A hash below SHA-256 that the provider lacks gives way to the next stronger one.
TLSV12DigitallySignedStruct signData(const SSLHandle& handle, ByteView data, SigAlgPair pair);
/// True if the pair is an accepted one, and the signature is the peer's.
bool verifySignedData(const SSLHandle& handle, ByteView data, const TLSV12DigitallySignedStruct& signature);

/// The "hash" byte of the RSA-PSS schemes, which a client with TLS 1.3 enabled has offered.
constexpr uint8_t kRsaPssSchemeByte = 8;
/// True if the signature is the peer's, under one of those schemes.
bool verifyRSAPSSSignedData(const SSLHandle& handle, ByteView data, const TLSV12DigitallySignedStruct& signature);

// Before TLS 1.2: RSA over an MD5 and a SHA-1 digest

Bytes signLegacyDigest(const ZELKeyRecord& key, ByteView digest);
/// What the peer signed. Throws if it has no RSA key, or the padding is wrong.
Bytes recoverLegacyDigest(const SSLHandle& handle, ByteView signature);

enum class LegacyDigestMatch { Equal, WrongLength, WrongMd5, WrongSha1 };
LegacyDigestMatch compareLegacyDigests(ByteView recovered, ByteView expected);

}  // namespace zel
