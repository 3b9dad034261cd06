/*
 * Ties the key derivation to a running handshake, whose version, suite and randoms are gathered
 * afresh for each step. The order is fixed: the master secret goes into the session, the key block
 * is derived from it into the handshake state, and only then can the protection of either
 * direction be made from that block.
 */
#include "tls12/keys/handshake_keys.h"

#include "connection/ssl_handle.h"
#include "environment/context.h"

namespace zel {
namespace {

bool encryptsThenMacs(const ZelSSLSession& session) {
    return session.encryptThenMAC || session.longTermSupport;
}

}  // namespace

KeyDerivation keyDerivationOf(const SSLHandle& handle) {
    const HandshakeState& state = *handle.handshake;
    // The result holds references into the handshake state and must not outlive it. The callers
    // below use it up within one expression.
    return {handle.context.factory(), *handle.agreed.version, handle.handshake->agreed.pendingCipherSpec,
            state.clientRandom, state.serverRandom};
}

void MakeMasterSecret(SSLHandle& handle, ByteView preMasterSecret) {
    HandshakeState& state = *handle.handshake;
    ZelSSLSession& session = *handle.session;
    // Dropped before the derivation, so that the ephemeral key is gone even if that throws.
    state.ephemeralKey.reset();
    const KeyDerivation::MasterSecretOptions options{
        .transcript = state.transcript.bytes(),
        .extendedMasterSecret = session.extendedMasterSecret,
        .longTermSupport = session.longTermSupport,
        .clientExtendedRandom = state.clientExtendedRandom,
        .serverExtendedRandom = state.serverExtendedRandom,
    };
    session.masterSecret = keyDerivationOf(handle).MakeMasterSecret(preMasterSecret, options);
}

Result MakeReadWriteKeys(SSLHandle& handle) {
    // A new block also restarts the transcript hash and the count of Finished messages. It
    // replaces the former block even if the derivation then fails.
    handle.handshake->keyBlock = std::make_shared<KeyBlock>();
    return keyDerivationOf(handle).MakeReadWriteKeys(handle.session->masterSecret, *handle.handshake->keyBlock);
}

RecordProtection pendingWriteProtection(const SSLHandle& handle) {
    return keyDerivationOf(handle).makeWriteProtection(*handle.handshake->keyBlock, handle.isServer,
                                                       encryptsThenMacs(*handle.session));
}

RecordProtection pendingReadProtection(const SSLHandle& handle) {
    return keyDerivationOf(handle).makeReadProtection(*handle.handshake->keyBlock, handle.isServer,
                                                      encryptsThenMacs(*handle.session));
}

}  // namespace zel
