#pragma once

#include <algorithm>
#include <optional>

#include "platform/base/clock.h"
#include "session/ticket_keys.h"
#include "wire/tls13/messages.h"

// The three pieces of state behind TLS 1.3 resumption.

namespace zel {

/// A reading of the millisecond clock.
struct TicketTime {
    uint32_t seconds = 0;
    uint32_t milliseconds = 0;
    ZEL_FIELDS(seconds, milliseconds)

    static TicketTime now();
    /// Modulo 2^32, as ticket ages are.
    uint32_t inMilliseconds() const { return seconds * 1000 + milliseconds; }
};

/// What a server puts into a ticket, and gets back as an identity.
struct TLSV13ServerSideNewSessionTicket {
    TicketTime issued;
    /// The encoded session; with forward secrecy only the id under which the server caches it.
    zelsslDissector_Vector<2, SecretBytes> sessionState;
    zelsslDissector_96Bits ticketNonce;
    ZEL_FIELDS(issued, sessionState, ticketNonce)

    /// The nonce, and then the fields under AES-256-GCM with the current key.
    Bytes seal(const ZELKRYCompositeAlgorithmFactory& factory, const TicketKeys& keys) const;
    /// Nothing unless one of the keys opens it.
    static std::optional<TLSV13ServerSideNewSessionTicket> open(const ZELKRYCompositeAlgorithmFactory& factory,
                                                                const TicketKeys& keys, ByteView sealed);

    std::string describe() const;
};

/// A count and then entries, the oldest first, as a session keeps them. No entries are no bytes. Entries may borrow
/// from the stored bytes, which must then outlive the list; `encode` gives new bytes to store in their place.
template <class Entry>
struct SessionList {
    zelsslDissector_List<0, Entry> entries;

    explicit SessionList(ByteView stored) {
        if (stored.empty()) return;
        zelsslData in(stored);
        uint32_t count = 0;
        in.decode(count);
        // Room for the entries that the count names, as far as the bytes can hold them, up to a few.
        constexpr size_t kMaxReserved = 8;
        static const size_t smallestEntry = std::max<size_t>(wireLength(Entry{}), 1);
        entries.reserve(std::min({size_t{count}, in.getRemainingLength() / smallestEntry, kMaxReserved}));
        in.decode(entries);
    }

    /// Drops the oldest entry if that makes too many.
    void push_back(Entry entry, size_t maxEntries) {
        entries.push_back(std::move(entry));
        if (entries.size() > maxEntries) pop_front();
    }
    void pop_front() { entries.erase(entries.begin()); }

    SecretBytes encode() const {
        SecretBytes stored;
        if (!entries.empty()) appendWire(stored, static_cast<uint32_t>(entries.size()), entries);
        return stored;
    }
};

/// The resumption master secret behind a ticket that a server has issued. The secret is borrowed: from the stored
/// list it was read from, or from what is to be stored.
struct hsSessionSecrets {
    uint32_t nonceKey = 0;
    zelsslDissector_Vector<2, ByteView> resumptionMasterSecret;
    ZEL_FIELDS(nonceKey, resumptionMasterSecret)

    static uint32_t getNonceKey(const TicketNonce& nonce) {
        return static_cast<uint32_t>(readBigEndian(ByteView(nonce).last(sizeof nonceKey)));
    }
};
/// Kept as the `masterSecret` of a server's session.
using TLSV13MasterSecrets = SessionList<hsSessionSecrets>;

/// A ticket that a client has received. The message and the secret are borrowed, as those of hsSessionSecrets are.
struct hsSessionTicket {
    TicketTime received;
    zelsslTLS13::TLSV13Handshake message;
    zelsslDissector_Vector<2, ByteView> resumptionMasterSecret;
    ZEL_FIELDS(received, message, resumptionMasterSecret)
};
/// Kept as the `ticket` of a client's session.
using TLSV13ClientSideNewSessionTicket = SessionList<hsSessionTicket>;

}  // namespace zel
