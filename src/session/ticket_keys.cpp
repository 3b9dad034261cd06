/*
 * Keeps the current ticket key and the one before it in an object that is replaced and not
 * modified, so a caller can go on using the pointer it got while another thread rotates the keys.
 * There is no timer: an overdue key is replaced when keysForSealing is next called, whereas
 * keysForOpening only judges its age.
 */
#include "session/ticket_keys.h"

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/crypto/algorithm_factory.h"

namespace zel {

TicketKeysPtr TicketKeyRing::keysForSealing(const ZELKRYCompositeAlgorithmFactory& factory) {
    const std::lock_guard lock(mutex_);
    if (keys_->name.empty()) rename(factory.randomBytes(kTicketKeyNameSize));
    if (keys_->keys.empty() || expiry_ < currentTime()) {
        makeCurrent(factory.randomSecret(kTicketKeySize));
        if (setByApplication_) return nullptr;
    }
    return keys_;
}

TicketKeysPtr TicketKeyRing::keysForOpening() const {
    const std::lock_guard lock(mutex_);
    // With a lifetime of 300, a key made at 1000 expires at 1300 and is refused from 1901 on. A
    // ring without keys does not count as stale.
    const bool stale = !keys_->keys.empty() && expiry_ + longestTicketLife() < currentTime();
    return stale ? nullptr : keys_;
}

int64_t TicketKeyRing::ticketExpiry(int64_t hint) const {
    const int64_t longest = longestTicketLife();
    // With a lifetime of 300, a hint of 100 gives 100 seconds and one of 7200 gives 600.
    return currentTime() + (hint == 0 ? longest : std::min(hint, longest));
}

Bytes TicketKeyRing::name() const {
    const std::lock_guard lock(mutex_);
    return keys_->name;
}

TicketNonce TicketKeyRing::nextNonce(const ZELKRYCompositeAlgorithmFactory& factory) {
    const std::lock_guard lock(mutex_);
    if (nonce_) {
        // Counts up from the last byte with a carry, so an ending of 00 FF becomes 01 00.
        for (size_t i = nonce_->size(); i-- > 0;) {
            if (++(*nonce_)[i] != 0) break;
        }
    } else {
        TicketNonce first;
        factory.randomBytes(first);
        nonce_ = first;
    }
    return *nonce_;
}

void TicketKeyRing::installKey(ByteView key) {
    const std::lock_guard lock(mutex_);
    makeCurrent(toSecret(key));
    setByApplication_ = true;
}

void TicketKeyRing::setName(ByteView name) {
    const std::lock_guard lock(mutex_);
    rename(toBytes(name));
}

std::string TicketKeyRing::keyLabel() const {
    const std::lock_guard lock(mutex_);
    return keyLabel_;
}

void TicketKeyRing::setKeyLabel(std::string label) {
    const std::lock_guard lock(mutex_);
    keyLabel_ = std::move(label);
}

// The caller holds the mutex. Only the front key is carried over: [B, A] and a new C give [C, B],
// and A is dropped.
void TicketKeyRing::makeCurrent(SecretBytes key) {
    TicketKeys next{keys_->name, {}};
    next.keys.push_back(std::move(key));
    if (!keys_->keys.empty()) next.keys.push_back(keys_->keys.front());
    keys_ = std::make_shared<TicketKeys>(std::move(next));
    expiry_ = currentTime() + lifetime_;
}

// The caller holds the mutex. The expiry is untouched, so a new name does not prolong a key's
// life.
void TicketKeyRing::rename(Bytes name) {
    keys_ = std::make_shared<TicketKeys>(TicketKeys{std::move(name), keys_->keys});
}

}  // namespace zel
