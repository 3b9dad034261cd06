/*
 * Decides whether a server can resume from one of the tickets in a ClientHello. For each identity
 * the ticket is opened, its session restored and checked, and the early secret derived; the
 * client's binder must then match one computed from that secret. Whatever fails on the way yields
 * nothing, and the search moves to the next identity. Searching changes neither the session nor
 * the selected identity; resume() does that afterwards with the ticket found.
 */
#include "tls13/handshake/ticket_acceptance.h"

#include "common/constant_time.h"
#include "common/trace.h"
#include "environment/context.h"
#include "session/session_codec.h"

namespace zel {

using zelsslTLS13::TLSV13Extension_PreSharedKey_ClientHello;
using ProvenTicket = tls13ServerResumption::ProvenTicket;

std::optional<ProvenTicket> tls13ServerResumption::findAcceptableTicket(tls13Message clientHello) const {
    // The binders cover only what stands before them, so they must be the very last bytes.
    const auto& last = state().clientHello.extensions.back();
    if (last.extension_type != ExtensionType::PreSharedKey) return std::nullopt;
    // The extension's check has decoded it already.
    std::optional<TLSV13Extension_PreSharedKey_ClientHello>& decoded = state().pskOffer;
    if (!decoded) decoded = last.as<TLSV13Extension_PreSharedKey_ClientHello>();
    const TLSV13Extension_PreSharedKey_ClientHello& offer = *decoded;
    // The binders are encoded again to learn their length on the wire and to check that the hello
    // really ends with them. A single 32-byte binder takes 2 + 1 + 32 = 35 bytes, so a hello of
    // 300 bytes is cut to 265 for the hash.
    const Bytes binders = encodeWire(offer.binders);
    if (!asText(clientHello.bytes).ends_with(asText(binders))) return std::nullopt;
    const ByteView truncatedHello = clientHello.bytes.first(clientHello.bytes.size() - binders.size());

    // Identities and binders pair up by position, so the shorter list sets the limit and an
    // identity without a binder is not tried.
    for (size_t i = 0; i < std::min(offer.identities.size(), offer.binders.size()); ++i) {
        std::optional<ProvenTicket> ticket = redeem(offer.identities[i].identity);
        // The binder is computed with the ticket's own suite, as that decides the hash. The
        // comparison takes constant time, so that its duration does not tell how many leading
        // bytes were right.
        if (ticket && zelsslConstTimeCompare(
                          offer.binders[i],
                          makeBinder(crypto.factory(), *ticket->suite, ticket->earlySecret,
                                     state().transcript.hashWithStartOf(ticket->suite->hash, truncatedHello)))) {
            ZEL_TRACE_INFO("binderVerify good");
            // This index goes back to the client as the selected identity, so it must count the
            // identities passed over as well.
            ticket->index = static_cast<uint16_t>(i);
            return ticket;
        }
        ZEL_TRACE_INFO("binderVerify failed");
    }
    return std::nullopt;
}

// Everything but the binder.
std::optional<ProvenTicket> tls13ServerResumption::redeem(ByteView identity) const try {
    const auto ticket = openTicket(identity);
    if (!ticket) return std::nullopt;
    ZEL_TRACE_INFO(ticket->describe());
    auto session = restoreSession(ticket->sessionState);
    if (!session || !mayResume(*session)) return std::nullopt;
    const tls13CipherSuite* suite = tls13CipherSuite::find(session->cipher());
    if (!suite || !isUsable(*suite)) return std::nullopt;

    // The last four bytes of the ticket's nonce, read big-endian, pick the secret: a nonce ending
    // in 00 00 01 02 looks for key 258. One session may hold secrets for several tickets.
    const uint32_t nonceKey = hsSessionSecrets::getNonceKey(ticket->ticketNonce);
    const auto secret = TLSV13MasterSecrets::find(
        session->masterSecret, [&](const hsSessionSecrets& entry) { return entry.nonceKey == nonceKey; });
    if (!secret) {
        ZEL_TRACE_INFO("Secret not found in cache");
        return std::nullopt;
    }
    // The secret lies in the session, so it is used before the session moves.
    const DigestValue earlySecret =
        tls13TicketEarlySecret(crypto.factory(), *suite, secret->resumptionMasterSecret, ticket->ticketNonce);
    // The index 0 is filled in by findAcceptableTicket() once the binder has matched.
    return ProvenTicket{0, std::move(*session), suite, earlySecret};
} catch (const zelsslDissectorException& exception) {
    // A ticket or session that does not decode counts as a miss, so the handshake can go on
    // without it.
    cms_traceException(exception);
    return std::nullopt;
}

std::optional<TLSV13ServerSideNewSessionTicket> tls13ServerResumption::openTicket(ByteView identity) const {
    // With forward secrecy the identity is not encrypted: its session state is only an id, and the
    // secrets stay in the server's cache.
    if (environment().d_sessionTicketForwardSecrecy) return decodeWire<TLSV13ServerSideNewSessionTicket>(identity);
    const TicketKeysPtr keys = environment().d_ticketKeys.keysForOpening();
    if (!keys) {
        ZEL_TRACE_INFO("sessionticketKey Expired");
        return std::nullopt;
    }
    return TLSV13ServerSideNewSessionTicket::open(crypto.factory(), *keys, identity);
}

std::optional<ZelSSLSession> tls13ServerResumption::restoreSession(ByteView sessionState) const {
    if (!environment().d_sessionTicketForwardSecrecy) return decodeSession(sessionState);
    ZelSSLSession session = handle.session->fresh();
    // Generation and id are set before the lookup, because Find() works on this same object, which
    // is returned as the restored session.
    session.majorVersion = kSsl3Generation;
    session.sessionID = toBytes(sessionState);
    if (handle.context.sidCache().Find(session)) return session;
    ZEL_TRACE_INFO("Not found in cache");
    return std::nullopt;
}

bool tls13ServerResumption::mayResume(const ZelSSLSession& session) const {
    // Without a key record the view is empty, so only a session that has no certificate digest
    // either can match.
    const ByteView ownCertificate = handle.keyRecord ? handle.keyRecord->certificateDigest() : ByteView();
    const bool needsClientCertificate = handle.clientAuthRequired && !handle.settings().d_allowUnauthenticatedResume;
    return session.hasVersion(traitsOf(Protocol::Tls13).wire) && sameBytes(session.localCertDigest, ownCertificate) &&
           !(needsClientCertificate && session.peerCertChain.empty());
}

bool tls13ServerResumption::isUsable(const tls13CipherSuite& suite) const {
    // After a retry the suite is already settled, so a ticket for another one is useless. The
    // comparison is by address and relies on each suite being a single shared object.
    if (state().helloRetryRequested) return &suite == &crypto.cipherSuite();
    const auto& offered = state().clientHello.cipher_suites;
    return std::ranges::find(offered, suite.code) != offered.end() &&
           handle.settings().d_cipherSuite.search_V3Suite(Protocol::Tls13, {&suite.code, 1}) != kNoSuite;
}

void tls13ServerResumption::resume(ProvenTicket ticket) {
    *handle.session = std::move(ticket.session);
    handle.session->isNew = false;
    // A hello can be replayed. Should no Finished follow, this makes the connection forget whose session it was.
    handle.handshake->agreed.abbreviated = true;
    // Setting this is what makes the sequencer's isResumed() true.
    state().selectedIdentity = ticket.index;
    state().earlySecret = ticket.earlySecret;
}

}  // namespace zel
