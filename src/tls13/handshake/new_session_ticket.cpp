/*
 * Issues session tickets on the server and stores received ones on the client. A stateless ticket
 * carries the encoded session sealed under the environment's ticket keys, while with forward
 * secrecy it carries the session ID and the cache holds the secrets. Because other connections can
 * share the session and the cache, both are changed under locks. When the server issues no ticket
 * the result is empty, and a client that cannot use one ignores it, so the connection goes on
 * either way.
 */
#include "tls13/handshake/new_session_ticket.h"

#include "common/trace.h"
#include "environment/context.h"
#include "session/session_codec.h"
#include "wire/tls13/display.h"

namespace zel {

using zelsslTLS13::TLSV13NewSessionTicket;

std::optional<Bytes> tls13NewSessionTicket::encode() {
    ZEL_TRACE_FUNCTION("tls13NewSessionTicket::encode");
    if (!handle.isServer) throw ZELSSLException(Error::InvalidState, "!isServer");
    ZELSSLEnvHandle& env = environment();
    if (!env.d_newSessionTicketEnable) return std::nullopt;

    // With forward secrecy the ticket only names a cached session, and needs no protection.
    const bool stateless = !env.d_sessionTicketForwardSecrecy;
    const ZELKRYCompositeAlgorithmFactory& factory = crypto.factory();
    const TicketKeysPtr keys = stateless ? env.d_ticketKeys.keysForSealing(factory) : nullptr;
    // A stateless ticket cannot be made without a sealing key. The forward-secret kind passes with
    // null keys, as it never uses them.
    if (stateless && !keys) return std::nullopt;

    TLSV13ServerSideNewSessionTicket ticket{TicketTime::now(), {}, env.d_ticketKeys.nextNonce(factory)};
    {
        const auto lock = protocol.lockSession();
        // The secret has to be in the session before the session is cached or encoded below, or
        // the ticket would lead to a session without it.
        keepSecret(ticket.ticketNonce);
        if (!stateless) {
            // This lock is taken inside the session lock. Code that needs both must keep that
            // order, or two threads could block each other.
            const auto storeLock = handle.context.sidCache().lockTicketStore();
            cacheSession();
        }
        // The ID is not empty here, because `cacheSession` has made one if there was none.
        ticket.sessionState = stateless ? encodeSession(*handle.session) : toSecret(handle.session->sessionID);
    }
    // A large client chain may not fit into a ticket, which costs this connection its ticket, not its handshake.
    constexpr size_t kRoomForTheRest = 64;
    // The ticket field has a two-byte length. With 64 bytes kept free, a state of 65471 bytes
    // passes and one of 65472 does not.
    if (ticket.sessionState.size() > UINT16_MAX - kRoomForTheRest) {
        ZEL_TRACE_INFO("no ticket, as the session takes ", ticket.sessionState.size(), " bytes");
        return std::nullopt;
    }

    TLSV13NewSessionTicket message;
    message.ticket_lifetime = env.d_ticketKeys.lifetime();
    std::array<uint8_t, sizeof message.ticket_age_add> ageAdd;
    // Each ticket gets its own random addend, which hides its age on the wire and keeps tickets
    // from being linked by it.
    factory.randomBytes(ageAdd);
    message.ticket_age_add = decodeWire<uint32_t>(ageAdd);
    message.ticket_nonce = ticket.ticketNonce;
    ZEL_TRACE_INFO("ticket\n", display(message));
    ZEL_TRACE_INFO(ticket.describe());
    message.ticket = stateless ? ticket.seal(factory, *keys) : encodeWire(ticket);
    return encodeHandshake(message);
}

// A stateless ticket carries its own secret alone; a cached session holds those of its latest tickets.
void tls13NewSessionTicket::keepSecret(const TicketNonce& nonce) {
    SecretBytes& stored = handle.session->masterSecret;
    if (!environment().d_sessionTicketForwardSecrecy) stored = {};
    TLSV13MasterSecrets::push_back(stored, {hsSessionSecrets::getNonceKey(nonce), crypto.resumptionMasterSecret},
                                   environment().d_sessionTicketNumber + 1);
}

void tls13NewSessionTicket::cacheSession() {
    ZelSSLSession& session = *handle.session;
    // An existing ID is kept, so tickets already issued under it still name this session.
    if (session.sessionID.empty()) session.generateSessionID(crypto.factory());
    handle.context.sidCache().Replace(session);
}

// Other connections may have spent tickets since this one took its copy of the session.
void tls13NewSessionTicket::forgetSpentTickets() {
    ZelSSLSession& session = *handle.session;
    ZelSSLSession cached = session.lookUpKey();
    // The entry found may belong to another session that has since taken the same key, hence the
    // comparison of IDs. If it does, or nothing is found, the tickets held here are dropped.
    const bool stillCached = handle.context.sidCache().Find(cached, false) && cached.sessionID == session.sessionID;
    session.ticket = stillCached ? std::move(cached.ticket) : SecretBytes();
}

void tls13NewSessionTicket::decode(tls13Message message) {
    ZEL_TRACE_FUNCTION("tls13NewSessionTicket::decode");
    if (!environment().d_newSessionTicketEnable) {
        ZEL_TRACE_INFO("ticket ignored as not enabled");
        return;
    }
    const uint64_t maxSize = environment().d_sessionTicketMaxSize;
    // The size is checked before decoding, so an oversized ticket costs no parsing.
    if (message.body().size() > maxSize) {
        ZEL_TRACE_INFO("Session Ticket ignored as size ", message.body().size(),
                       " is larger than the maximum configured session ticket size ", maxSize);
        return;
    }
    const auto ticket = decodeWire<zelsslTLS13::TLSV13NewSessionTicketView>(message.body());
    // This measures what is already stored, without the new ticket.
    if (handle.session->ticket.size() > maxSize) {
        ZEL_TRACE_INFO("Session Ticket ignored as total size ", handle.session->ticket.size(),
                       " is larger than the maximum configured session ticket storage ", maxSize);
        return;
    }
    // An empty ticket could only be offered as an empty identity, which RFC 8446 section 4.2.11 does not allow.
    if (ticket.ticket.empty() || catchToResult([&] { storeTicket(message, ticket.ticket_lifetime); }).failed()) {
        ZEL_TRACE_INFO("ticket ignored as unrecognized");
    }
}

void tls13NewSessionTicket::storeTicket(tls13Message message, uint32_t lifetime) {
    constexpr size_t kMaxStoredTickets = 3;
    // The lock covers reading the cached tickets, adding one and writing the session back.
    // Otherwise two connections could overwrite each other's changes.
    const auto lock = handle.context.sidCache().lockTicketStore();
    if (environment().d_sessionTicketNoReuse) forgetSpentTickets();
    ZelSSLSession& session = *handle.session;
    TLSV13ClientSideNewSessionTicket::push_back(
        session.ticket, {TicketTime::now(), {message.type(), message.body()}, crypto.resumptionMasterSecret},
        kMaxStoredTickets);
    session.sessionTicket = session.tls13Ticket = true;

    // The newest ticket sets the expiry of the whole session. It is set before caching so that the
    // cached copy has it.
    session.expiry = environment().d_ticketKeys.ticketExpiry(lifetime);
    ZEL_TRACE_INFO("Add ticket to cache");
    cacheSession();
}

}  // namespace zel
