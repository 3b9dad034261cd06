#include "tls13/post_quantum/double_authentication.h"

#include "certificates/certificate_list.h"
#include "certificates/own_key.h"
#include "common/trace.h"
#include "environment/key_record.h"
#include "tls13/crypto/signature_schemes.h"
#include "tls13/handshake/authentication.h"
#include "tls13/handshake/certificate.h"
#include "tls13/post_quantum/pqc_crypto_processor.h"
#include "wire/tls13/display.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

constexpr size_t kClassicalLabel = 0;
constexpr size_t kPostQuantumLabel = 1;

// Dilithium has no scheme of its own here: it goes under the name of RSASSA-PSS with SHA-256.
using namespace signature_scheme;

struct LentScheme {
    uint16_t code;
    bool reportedWhenVerified;
};

constexpr LentScheme kLentSchemes[] = {
    {kEcdsaSecp256r1Sha256, false},
    {kRsaPssRsaeSha256, true},
    {kRsaPssPssSha256, true},
};

const LentScheme* findLentScheme(uint16_t code) {
    const LentScheme* scheme = std::ranges::find(kLentSchemes, code, &LentScheme::code);
    return scheme == std::end(kLentSchemes) ? nullptr : scheme;
}

/// False, with the fallback noted, unless there are two keys to prove.
bool sendsTwo(SSLHandle& handle) {
    if (handle.settings().d_keyringLabelList.size() == 2) return true;
    ZEL_TRACE_ERROR("not configured for dilithium?");
    handle.settings().d_pqcDemoCertFallback = true;
    return false;
}

/// The body of the ordinary message that the key of one label makes.
template <class Processor>
Bytes encodeHalf(tls13ProtocolProcessor& protocol, size_t label) {
    SSLHandle& handle = protocol.handle();
    if (cms_setSSLKey(handle.settings().d_keyringLabelList[label], handle).failed()) ZEL_TRACE_ERROR("bad label?");
    return toBytes(tls13Message{Processor(protocol).encode()}.body());
}

template <class Pair>
Bytes joinHalves(Bytes first, ByteView second) {
    append(first, second);
    ZEL_TRACE(kTraceMessages, '\n', display(decodeWire<Pair>(first), 1));
    return encodeHandshake(ByteView(first), Pair::kType);
}

std::optional<TLSV13PQCCertificate> readPair(ByteView body) {
    try {
        return decodeWire<TLSV13PQCCertificate>(body);
    } catch (const zelsslDissectorException&) {
        return std::nullopt;
    }
}

/// One ordinary CertificateVerify, by the rules of the mode.
class SingleSignature : public tls13CertificateVerify {
public:
    using tls13CertificateVerify::tls13CertificateVerify;

private:
    // The rsae schemes of SHA-256 and SHA-384 are open to every key that can sign under their names.
    std::optional<uint16_t> chooseScheme(const PublicKey& key) const override {
        for (const uint16_t scheme : state().peerSignatureSchemes) {
            const bool borrowed =
                key.type() == KeyType::MlDsa
                    ? scheme == kRsaPssRsaeSha256
                    : key.type() == KeyType::RsaPss && (scheme == kRsaPssRsaeSha256 || scheme == kRsaPssRsaeSha384);
            if (borrowed || chooseSignatureScheme({&scheme, 1}, key)) return scheme;
        }
        return std::nullopt;
    }

    void verify(const PublicKey& key, uint16_t scheme, ByteView signature, ByteView content) const override {
        const auto dilithium = verifyWithDilithium(key, scheme, signature, content);
        if (dilithium ? !dilithium->verified : !verifySignature(key, scheme, signature, content)) {
            ZEL_TRACE_ERROR(" hash did not match");
            throw ZELSSLException(Error::CoreBadPeer, "verify decode fail");
        }
        if (dilithium && dilithium->reported) handle.settings().d_pqcDemoPqcCertNegotiated = true;
    }
};

/// Half of a double signature, which is the only place where a Dilithium key signs.
class HalfSignature : public SingleSignature {
public:
    using SingleSignature::SingleSignature;

private:
    Bytes sign(const ZELKeyRecord& key, uint16_t scheme, ByteView content) const override {
        auto signature = signWithDilithium(key.GetPrivateKey(), scheme, content);
        if (!signature) return signData(key, scheme, content);
        handle.settings().d_pqcDemoPqcCertNegotiated = true;
        return std::move(*signature);
    }
};

/// They have the same names, and the serial number of one is the SHA-256 digest of the other.
bool belongTogether(const ZELKRYCompositeAlgorithmFactory& factory, ByteView firstChain, ByteView secondChain) {
    const CertificatePtr first = Certificate::parse(factory, SSLCertificateList(factory, firstChain).encoding(0));
    const CertificatePtr second = Certificate::parse(factory, SSLCertificateList(factory, secondChain).encoding(0));
    const auto refersTo = [&](const Certificate& certificate, const Certificate& other) {
        return sameBytes(certificate.serialNumber(), digestData(factory, HashAlgorithm::Sha256, other.der()));
    };
    return first->issuer() == second->issuer() && first->subject() == second->subject() &&
           (refersTo(*second, *first) || refersTo(*first, *second));
}

}  // namespace

std::optional<Bytes> signWithDilithium(const PrivateKey& key, uint16_t scheme, ByteView content) {
    if (key.type() != KeyType::MlDsa || !findLentScheme(scheme)) return std::nullopt;
    return key.sign(kMlDsaSignature, content);
}

// Were Dilithium tried whenever a classical check failed, its key could stand in for the classical one.
std::optional<tls13DilithiumCheck> verifyWithDilithium(const PublicKey& key, uint16_t scheme, ByteView signature,
                                                       ByteView content) {
    const LentScheme* lent = findLentScheme(scheme);
    const bool unnamed = !isKnownScheme(scheme);
    if (!lent && !unnamed) return std::nullopt;
    // An unnamed code point is Dilithium's alone, and no other key verifies under it.
    if (key.type() != KeyType::MlDsa) return unnamed ? std::optional(tls13DilithiumCheck{false, false}) : std::nullopt;
    const bool verified = key.verify(kMlDsaSignature, content, signature);
    return tls13DilithiumCheck{verified, verified && lent && lent->reportedWhenVerified};
}

Bytes tls13PQCCertificate::encode() {
    ZEL_TRACE_FUNCTION("tls13PQCCertificate::encode");
    if (!sendsTwo(handle)) return tls13Certificate(protocol).encode();
    Bytes first = encodeHalf<tls13Certificate>(protocol, kPostQuantumLabel);
    return joinHalves<TLSV13PQCCertificate>(std::move(first), encodeHalf<tls13Certificate>(protocol, kClassicalLabel));
}

Result tls13PQCCertificate::decode(tls13Message message) {
    ZEL_TRACE_FUNCTION("tls13PQCCertificate::decode");
    const auto pair = readPair(message.body());
    if (!pair) {
        handle.settings().d_pqcDemoCertFallback = true;
        return tls13Certificate(protocol).decode(message);
    }
    // A chain beside an empty one would never be proved.
    if (pair->pqc.certificate_list.empty() != pair->classical.certificate_list.empty()) {
        fail(Alert::BadCertificate, Error::CoreNoCertificate);
    }

    // The message comes again after each validation event, when the first chain may have passed already.
    tls13PQCCryptoProcessor& mode = tls13PQCCryptoProcessor::of(protocol);
    if (!mode.savedPeerKey) {
        ZEL_TRY(tls13Certificate(protocol).decode({encodeHandshake(pair->pqc)}));
        mode.savedPeerChain = state().peerCertificateChain;
        mode.savedPeerKey = std::move(state().peerPublicKey);
    }
    return tls13Certificate(protocol).decode({encodeHandshake(pair->classical)});
}

Bytes tls13PQCCertificateVerify::encode() {
    ZEL_TRACE_FUNCTION("tls13PQCCertificateVerify::encode");
    if (!sendsTwo(handle)) return SingleSignature(protocol).encode();
    Bytes first = encodeHalf<HalfSignature>(protocol, kPostQuantumLabel);
    bindToTranscript(first);
    return joinHalves<TLSV13PQCCertificateVerify>(std::move(first),
                                                  encodeHalf<HalfSignature>(protocol, kClassicalLabel));
}

void tls13PQCCertificateVerify::decode(tls13Message message) {
    ZEL_TRACE_FUNCTION("tls13PQCCertificateVerify::decode");
    tls13PQCCryptoProcessor& mode = tls13PQCCryptoProcessor::of(protocol);
    if (!mode.savedPeerKey) return SingleSignature(protocol).decode(message);
    const auto pair = decodeWire<TLSV13PQCCertificateVerify>(message.body());

    std::swap(state().peerPublicKey, mode.savedPeerKey);
    const bool firstVerified = verifies(pair.pqc, " PQC");
    std::swap(state().peerPublicKey, mode.savedPeerKey);
    bindToTranscript(encodeWire(pair.pqc));
    const bool secondVerified = verifies(pair.classical, "~PQC");

    if (!firstVerified || !secondVerified ||
        !belongTogether(crypto.factory(), mode.savedPeerChain, state().peerCertificateChain)) {
        ZEL_TRACE_ERROR(" A PQC hash or check did not match");
        fail(Alert::DecryptError, Error::CoreBadPeer);
    }
}

bool tls13PQCCertificateVerify::verifies(const TLSV13CertificateVerify& half, const char* traceName) {
    try {
        SingleSignature(protocol).decode({encodeHandshake(half)});
    } catch (const ZELException&) {
        ZEL_TRACE_ERROR(traceName, " hash did not match");
        return false;
    }
    ZEL_TRACE_ERROR(traceName, " hash did     match");
    return true;
}

// The first half goes in front of the whole transcript, so that the second signs it too. The transcript of a
// post-handshake authentication takes no such entry.
void tls13PQCCertificateVerify::bindToTranscript(ByteView firstHalf) {
    if (protocol.isPostHandshake()) return;
    Bytes messages = encodeHandshake(firstHalf, HandshakeType::MessageHash);
    append(messages, state().transcript.messages());
    state().transcript.startFrom(std::move(messages));
}

}  // namespace zel
