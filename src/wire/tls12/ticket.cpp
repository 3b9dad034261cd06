/*
 * Reads and writes the server's session ticket, its key name and the bytes that its MAC covers.
 */
#include "wire/tls12/ticket.h"

namespace zel::zelsslProtocolDissector {
namespace {

constexpr uint32_t kTicketVersion = 1;
constexpr size_t kKeyNameSize = 15;

Bytes fitKeyName(ByteView name) {
    Bytes fitted(name.begin(), name.end());
    // Added bytes are zero: a 4-byte name gets 11 of them, and a 20-byte name loses its last 5.
    fitted.resize(kKeyNameSize);
    return fitted;
}

}  // namespace

Bytes zelNewSessionTicket::myticket::getMACInput() const {
    // Must keep the field order of encode, or the MAC would no longer cover the bytes sent.
    return encodeWire(key_name, kTicketVersion, iv, encrypted_state);
}

void zelNewSessionTicket::myticket::setKeyName(ByteView name) {
    key_name = fitKeyName(name);
}

bool zelNewSessionTicket::myticket::isKeyName(ByteView name) const {
    // A decoded key_name that is not 15 bytes long never matches.
    return key_name == fitKeyName(name);
}

void zelNewSessionTicket::myticket::decode(zelsslData& in) {
    uint32_t version = 0;
    in.decode(key_name, version, iv, encrypted_state, mac);
    if (version != kTicketVersion) throwMalformed("wrong version");
}

void zelNewSessionTicket::myticket::encode(zelsslWriter& out) const {
    out.encode(key_name, kTicketVersion, iv, encrypted_state, mac);
}

void zelNewSessionTicket::decode(zelsslData& in) {
    uint16_t ticketLength = 0;
    in.decode(ticket_lifetime_hint, ticketLength, ticket);
}

void zelNewSessionTicket::encode(zelsslWriter& out) const {
    out.encode(ticket_lifetime_hint);
    // The two-byte length is taken from what the callback writes.
    out.writeVector(2, [&] { out.encode(ticket); });
}

}  // namespace zel::zelsslProtocolDissector
