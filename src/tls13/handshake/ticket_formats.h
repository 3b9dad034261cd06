#pragma once

#include <optional>
#include <utility>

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

/// A count and then entries, the oldest first, as a session keeps them. No entries are no bytes. Entries are read
/// where they are stored, one at a time, and borrow from those bytes; a change copies the entries that stay as they
/// stand, and decodes none but the oldest.
template <class Entry>
struct SessionList {
    /// The oldest entry that `matches`. Every entry is read, so that a list that does not decode to its end is
    /// refused, whatever comes before the fault.
    template <class Predicate>
    static std::optional<Entry> find(ByteView stored, Predicate matches) {
        if (stored.empty()) return std::nullopt;
        zelsslData in(stored);
        in.read<uint32_t>();
        std::optional<Entry> found;
        while (!in.atEnd()) {
            Entry entry = in.read<Entry>();
            if (!found && matches(entry)) found = std::move(entry);
        }
        return found;
    }

    /// Throws zelsslDissectorException if there is none.
    static Entry oldest(ByteView stored) {
        zelsslData in(stored);
        in.read<uint32_t>();
        return in.read<Entry>();
    }

    /// Adds `entry` as the newest, and drops the oldest if that makes too many.
    static void push_back(SecretBytes& stored, const Entry& entry, size_t maxEntries) {
        const uint32_t count = stored.empty() ? 0 : decodeWire<uint32_t>(stored);
        if (count < maxEntries) {
            rewrite(stored, count + 1, stored.empty() ? ByteView() : ByteView(stored).subspan(sizeof count), entry);
        } else {
            rewrite(stored, count, withoutOldest(stored), entry);
        }
    }

    static void pop_front(SecretBytes& stored) {
        const ByteView rest = withoutOldest(stored);
        if (rest.empty()) {
            stored = {};
        } else {
            rewrite(stored, decodeWire<uint32_t>(stored) - 1, rest);
        }
    }

private:
    /// The entries after the oldest.
    static ByteView withoutOldest(ByteView stored) {
        zelsslData in(stored);
        in.read<uint32_t>();
        in.read<Entry>();
        return in.remaining();
    }

    /// New bytes, so that those given up are wiped as they go; `entries` may lie in them.
    template <class... Entries>
    static void rewrite(SecretBytes& stored, uint32_t count, const Entries&... entries) {
        SecretBytes list;
        appendWire(list, count, entries...);
        stored = std::move(list);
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
