/*
 * Turns a server session into an encrypted, authenticated ticket and back. encode() takes keys
 * from the environment's key ring, encrypts the encoded session with AES-CBC, then puts an
 * HMAC-SHA256 over the ticket. decode() reverses this: it checks the key name, then hands the
 * ticket to open() with one ring key after another until the MAC fits and the session decodes.
 * Refusals inside decode() are thrown, and its function-level handler turns them into a trace
 * entry and an empty result.
 */
#include "tls12/hello/session_ticket.h"

#include "common/constant_time.h"
#include "common/trace.h"
#include "environment/context.h"
#include "platform/crypto/cipher.h"
#include "platform/crypto/digest.h"
#include "session/session_codec.h"
#include "session/ticket_keys.h"
#include "wire/tls12/ticket.h"

namespace zel {
namespace {

using zelsslProtocolDissector::zelNewSessionTicket;
using Ticket = zelNewSessionTicket::myticket;

constexpr size_t kIvSize = 16;
/// A bare ticket starts with the length of its key name, and a lifetime hint never does.
constexpr uint8_t kBareTicketStart = 15;

// A ticket key is two keys in one: the first half encrypts, and ticketMac() uses the last half.
ByteView encryptionKey(ByteView key) {
    return key.first(kTicketKeySize / 2);
}

DigestValue ticketMac(const ZELKRYCompositeAlgorithmFactory& factory, ByteView key, const Ticket& ticket) {
    return hmacData(factory, HashAlgorithm::Sha256, key.last(kTicketKeySize / 2), ticket.getMACInput());
}

/// A ticket outlives the ephemeral keys, and so costs their forward secrecy.
bool mayHaveTicket(const SSLHandle& handle) {
    // Reads the pending cipher spec, so the suite must be agreed before encode() is called.
    switch (handle.handshake->agreed.pendingCipherSpec.keyExchange) {
        case KeyExchange::Rsa:
        case KeyExchange::Psk:
        case KeyExchange::RsaPsk: return true;
        case KeyExchange::EcdhePsk: return false;
        default: return handle.environment().d_sessionTicketEnableEphemeral;
    }
}

std::optional<ZelSSLSession> open(const ZELKRYCompositeAlgorithmFactory& factory, ByteView key, const Ticket& ticket) {
    // The MAC is compared, in constant time, before anything is decrypted, so altered ciphertext
    // does not reach the padding check.
    if (!zelsslConstTimeCompare(ticketMac(factory, key, ticket), ticket.mac)) return std::nullopt;
    const std::optional<SecretBytes> der =
        decryptAesCbc(factory, encryptionKey(key), ticket.iv, ticket.encrypted_state);
    return der ? decodeSession(*der) : std::nullopt;
}

}  // namespace

Bytes sslNewSessionTicket::encode() const {
    const ZELKRYCompositeAlgorithmFactory& factory = handle_.context.factory();
    TicketKeyRing& ring = handle_.environment().d_ticketKeys;
    const TicketKeysPtr keys = ring.keysForSealing(factory);
    if (!keys || !mayHaveTicket(handle_)) return {};

    const ByteView key = keys->keys.front();
    zelNewSessionTicket message{.ticket_lifetime_hint = ring.lifetime(), .ticket = {}};
    Ticket& ticket = message.ticket;
    ticket.setKeyName(keys->name);
    ticket.iv = factory.randomBytes(kIvSize);
    ticket.encrypted_state = encryptAesCbc(factory, encryptionKey(key), ticket.iv, encodeSession(*handle_.session));
    // The MAC goes in last, because its input is taken from the ticket as filled in above.
    ticket.mac = ticketMac(factory, key, ticket).view();
    return encodeWire(message);
}

std::optional<ZelSSLSession> sslNewSessionTicket::decode(ByteView offered) const try {
    // A hint is a 32-bit big-endian count of seconds, so a first byte of 15 would mean at least
    // 251,658,240 seconds, nearly eight years.
    const bool bare = !offered.empty() && offered.front() == kBareTicketStart;
    const Ticket ticket = bare ? decodeWire<Ticket>(offered) : decodeWire<zelNewSessionTicket>(offered).ticket;

    const TicketKeyRing& ring = handle_.environment().d_ticketKeys;
    const TicketKeysPtr keys = ring.keysForOpening();
    // A foreign ticket is told apart before the age of the keys is.
    if (!ticket.isKeyName(keys ? keys->name : ring.name())) throwMalformed("wrong sessionticketName");
    if (!keys) throwMalformed("sessionticketKey Expired");
    if (ticket.encrypted_state.empty()) throwMalformed("wrong length");
    // The front key, the one encode() seals with, is tried first.
    for (const SecretBytes& key : keys->keys) {
        if (&key != &keys->keys.front()) ZEL_TRACE_INFO("previoussessionticketKey");
        if (std::optional<ZelSSLSession> session = open(handle_.context.factory(), key, ticket)) return session;
    }
    throwMalformed("wrong length");
} catch (const ZELException& refusal) {
    cms_traceException(refusal);
    return std::nullopt;
}

}  // namespace zel
