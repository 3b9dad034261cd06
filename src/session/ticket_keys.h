#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/bytes.h"

namespace zel {

class ZELKRYCompositeAlgorithmFactory;

/// Up to TLS 1.2 the first half of a key encrypts and the second authenticates; TLS 1.3 uses the first half.
constexpr size_t kTicketKeySize = 64;
constexpr size_t kTicketKeyNameSize = 16;

using TicketNonce = std::array<uint8_t, 12>;

/// The ticket keys as they were at one moment.
struct TicketKeys {
    Bytes name;
    /// The current key and then the previous one, as far as they exist. Each has `kTicketKeySize` bytes.
    std::vector<SecretBytes> keys;
};
using TicketKeysPtr = std::shared_ptr<const TicketKeys>;

/// An environment's session-ticket keys and their rotation, for all versions. Safe on any thread.
class TicketKeyRing {
public:
    /// The keys for a new ticket, which goes under `keys.front()`; makes or rotates them first if that is due. Null,
    /// for "no ticket this time", if a key has just been rotated out on an environment whose application sets keys.
    TicketKeysPtr keysForSealing(const ZELKRYCompositeAlgorithmFactory& factory);
    /// The keys to try on a ticket, in order; there may be none. Null once the current key is two lifetimes overdue.
    TicketKeysPtr keysForOpening() const;

    /// The name that this environment's tickets carry; empty until the first is made or the application names them.
    Bytes name() const;

    /// The nonce of the next TLS 1.3 ticket: a counter that starts at a random value.
    TicketNonce nextNonce(const ZELKRYCompositeAlgorithmFactory& factory);

    /// Makes the application's key, of `kTicketKeySize` bytes, the current one.
    void installKey(ByteView key);
    void setName(ByteView name);

    /// The label of the RSA key under which the application passes ticket keys; empty if it passes them bare.
    std::string keyLabel() const;
    void setKeyLabel(std::string label);

    /// Seconds from the making of a key to its rotation.
    uint32_t lifetime() const { return lifetime_; }
    void setLifetime(uint32_t seconds) { lifetime_ = seconds; }
    /// Seconds for which a ticket can be opened at the most: while its key is the current one, and the previous one.
    int64_t longestTicketLife() const { return 2 * int64_t{lifetime_}; }
    /// When a ticket that a client was given runs out: after the server's hint of seconds, but no later than a ticket
    /// lives here. A hint of 0 sets no limit of its own.
    int64_t ticketExpiry(int64_t hint) const;

private:
    void makeCurrent(SecretBytes key);
    void rename(Bytes name);

    std::atomic<uint32_t> lifetime_ = 300;
    mutable std::mutex mutex_;
    TicketKeysPtr keys_ = std::make_shared<TicketKeys>();
    int64_t expiry_ = 0;
    bool setByApplication_ = false;
    std::string keyLabel_;
    std::optional<TicketNonce> nonce_;
};

}  // namespace zel
