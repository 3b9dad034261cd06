/*
 * Carries a client's resumption from the cache lookup to the server's answer. findSession() loads
 * a session and prepares its oldest ticket as the offer; stateTicketAge() and writeBinder()
 * complete that offer for the hello and do nothing without one. Once the ServerHello is read,
 * takeAnswer() keeps the session or replaces it, and withdrawFromEarlierVersion() does the
 * clearing up if the server chose an earlier version.
 */
#include "tls13/handshake/ticket_offer.h"

#include "certificates/certificate_testers.h"
#include "common/trace.h"
#include "environment/context.h"
#include "tls13/handshake/ticket_formats.h"

namespace zel {

void tls13ClientResumption::findSession() {
    ZELSIDCacheManager& cache = handle.context.sidCache();
    // A ticket that is for one use must be gone before another connection looks.
    const bool singleUse = environment().d_sessionTicketNoReuse;
    // Held until the function returns, so finding the ticket and removing it are one step for
    // other users of the lock. Otherwise the lock is empty and holds nothing.
    const auto lock = singleUse ? cache.lockTicketStore() : std::unique_lock<std::mutex>();

    ZelSSLSession& session = *handle.session;
    session.majorVersion = kSsl3Generation;
    const bool found = cache.Find(session);
    if (!found || SSLLocalCertificateChangedTester(handle, session)) {
        if (found) cache.Delete(session);
        ZEL_TRACE_INFO("Session NOT found in cache");
        startNewSession();
        return;
    }
    ZEL_TRACE_INFO("Session found in cache");
    session.isNew = false;
    // The session stays marked as not new even when no ticket can be offered, so takeAnswer() will
    // still replace it.
    if (!environment().d_newSessionTicketEnable || !session.tls13Ticket || session.ticket.empty()) return;
    offerOldestTicket();
    if (singleUse) dropOldestTicket();
}

void tls13ClientResumption::offerOldestTicket() {
    const hsSessionTicket oldest = TLSV13ClientSideNewSessionTicket::oldest(handle.session->ticket);
    const auto ticket = decodeWire<zelsslTLS13::TLSV13NewSessionTicketView>(oldest.message.body);
    const tls13CipherSuite& suite = tls13CipherSuite::decode(handle.session->cipher());

    state().earlySecret =
        tls13TicketEarlySecret(crypto.factory(), suite, oldest.resumptionMasterSecret, ticket.ticket_nonce);
    // The identity is copied because the decoded ticket borrows from the session's bytes, which
    // dropOldestTicket() replaces. The offset saves keeping both times: with an age_add of 5000
    // and receipt at 2000 ms it is 3000, so at 10000 ms the stated age is 13000, the true 8000
    // plus 5000. Wrapping modulo 2^32 does no harm.
    state().ticketOffer = {.identity = toBytes(ticket.ticket),
                           .suite = &suite,
                           .ageOffset = ticket.ticket_age_add - oldest.received.inMilliseconds()};
}

// Takes no lock itself; both callers hold the ticket store's lock around it.
void tls13ClientResumption::dropOldestTicket() {
    ZelSSLSession& session = *handle.session;
    TLSV13ClientSideNewSessionTicket::pop_front(session.ticket);
    handle.context.sidCache().Replace(session);
}

void tls13ClientResumption::stateTicketAge() {
    if (auto& offer = state().ticketOffer) offer->obfuscatedAge = TicketTime::now().inMilliseconds() + offer->ageOffset;
}

// Needs the fully encoded hello, since the binder hashes all that precedes the binder list. For a
// 32-byte binder the last 35 bytes stay out of the hash, and only the last 32 are overwritten,
// which keeps the three length bytes.
void tls13ClientResumption::writeBinder(MutableByteView clientHello) const {
    const auto& offer = state().ticketOffer;
    if (!offer) return;
    // The hello ends with a list of this one binder: two bytes of length for the list, and one for the binder.
    const size_t listLength = 2 + 1 + offer->binderLength();
    const ByteView truncatedHello = clientHello.first(clientHello.size() - listLength);
    const DigestValue binder = makeBinder(crypto.factory(), *offer->suite, state().earlySecret,
                                          state().transcript.hashWithStartOf(offer->suite->hash, truncatedHello));
    copyBytes(binder, clientHello.last(binder.size()).begin());
}

void tls13ClientResumption::takeAnswer() {
    const auto& offer = state().ticketOffer;
    if (state().selectedIdentity) {
        // The server may pick another suite than the ticket's, but the hash must agree, because
        // the early secret was derived with it.
        if (!offer || offer->suite->hash != crypto.cipherSuite().hash) {
            fail(Alert::IllegalParameter, Error::CoreBadMessage);
        }
        return;
    }
    if (handle.session->isNew) return;
    ZEL_TRACE_INFO("server did not resume");
    // For single-use tickets findSession() has already removed the one offered; dropping again
    // here would lose an unused ticket.
    if (!environment().d_sessionTicketNoReuse) {
        if (offer) {
            const auto lock = handle.context.sidCache().lockTicketStore();
            dropOldestTicket();
        } else {
            ZEL_TRACE_INFO("no tickets in store");
        }
    }
    startNewSession();
}

void tls13ClientResumption::withdrawFromEarlierVersion() {
    // A session of an earlier version is left in place, as only a TLS 1.3 one has become useless.
    if (!handle.session->hasVersion(traitsOf(Protocol::Tls13).wire)) return;
    handle.context.sidCache().Delete(*handle.session);
    startNewSession();
    handle.session->sessionTicket = state().clientHello.extensions.contains(ExtensionType::SessionTicket);
}

// The old session's tickets stand for another suite and another proof of the peer, so none of them is carried over.
void tls13ClientResumption::startNewSession() {
    // Moved out before the session is replaced, and kept only if this hello sent the name.
    Bytes requestedServerName = state().clientHello.extensions.contains(ExtensionType::ServerName)
                                    ? std::move(handle.session->requestedServerName)
                                    : Bytes();
    handle.startNewSession();
    ZelSSLSession& session = *handle.session;
    session.requestedServerName = std::move(requestedServerName);
    if (handle.keyRecord) session.localCertDigest = toBytes(handle.keyRecord->certificateDigest());
}

}  // namespace zel
