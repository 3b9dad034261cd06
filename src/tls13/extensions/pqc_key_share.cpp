#include "tls13/extensions/processors.h"
#include "tls13/post_quantum/pqc_crypto_processor.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

tls13KyberCrypto& kyberOf(tls13ProtocolProcessor& protocol) {
    return tls13PQCCryptoProcessor::of(protocol).kyber;
}

// A server that asks for a retry without taking up the mode expects the same extensions again (RFC 8446, 4.1.2).
void offer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    if (!protocol.handle().settings().d_pqcDemoEnable || protocol.isPostQuantum()) return;
    ZEL_TRACE_FUNCTION("tls13ClientHelloPQCKeyShare::encode");
    tls13KyberCrypto& kyber = kyberOf(protocol);
    if (!protocol.state().helloRetryRequested) kyber.generateKeyPair();
    list.add(TLSV13Extension_PQCKeyShare{kyber.publicKey()});
}

// The type is also one of the GREASE values (RFC 8701), so outside the mode it may hold anything.
bool encapsulate(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    if (!protocol.isPostQuantum()) return false;
    ZEL_TRACE_FUNCTION("tls13ClientHelloPQCKeyShare::decode");
    kyberOf(protocol).encapsulate(extension.as<TLSV13Extension_PQCKeyShare>().pqc_key_exchange);
    return true;
}

void answer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    if (!protocol.isPostQuantum()) return;
    ZEL_TRACE_FUNCTION("tls13HelloRetryPQCKeyShare::encode");
    list.add(TLSV13Extension_PQCKeyShare{kyberOf(protocol).ciphertext()});
}

// It is the marked cookie, ahead of this extension, that tells a client of the mode.
bool decapsulate(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13HelloRetryPQCKeyShare::decode");
    const auto share = extension.as<TLSV13Extension_PQCKeyShare>();
    if (protocol.isPostQuantum()) kyberOf(protocol).decapsulate(share.pqc_key_exchange);
    return true;
}

}  // namespace

const tls13ExtnProcessor tls13ClientHelloPQCKeyShare{ExtensionType::PostQuantumKeyShare, offer, encapsulate};
const tls13ExtnProcessor tls13HelloRetryPQCKeyShare{ExtensionType::PostQuantumKeyShare, answer, decapsulate};

}  // namespace zel
