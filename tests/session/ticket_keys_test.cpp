/*
 * Tests how a TicketKeyRing replaces its keys with time, limits a client's ticket and counts
 * nonces. The rotation test waits on the real clock, so its order matters: a lifetime of zero
 * before the wait ages the keys, and 300 after it lets their successors stay.
 */
#include "session/ticket_keys.h"

#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/crypto/algorithm_factory.h"

namespace zel {
namespace {

TEST(TicketKeys, RotateOnceTheyAreDue) {
    const ZELKRYCompositeAlgorithmFactory& factory = defaultAlgorithmFactory();
    TicketKeyRing own;
    TicketKeyRing supplied;
    EXPECT_TRUE(own.keysForOpening()->keys.empty());

    // With no lifetime at all a key is both due and stale in the next second.
    own.setLifetime(0);
    supplied.setLifetime(0);
    const TicketKeysPtr first = own.keysForSealing(factory);
    const SecretBytes applicationKey(kTicketKeySize, 7);
    supplied.installKey(applicationKey);
    for (const int64_t start = currentTime(); currentTime() == start;) sleepMilliseconds(20);

    EXPECT_EQ(own.keysForOpening(), nullptr);
    own.setLifetime(300);
    const TicketKeysPtr second = own.keysForSealing(factory);
    // The name stays. The new key goes first and the old one moves to second place.
    EXPECT_EQ(second->name, first->name);
    ASSERT_EQ(second->keys.size(), 2u);
    EXPECT_NE(second->keys[0], first->keys[0]);
    EXPECT_EQ(second->keys[1], first->keys[0]);
    EXPECT_EQ(own.keysForSealing(factory), second);

    own.installKey(applicationKey);
    // Two keys are kept, so the oldest drops out.
    EXPECT_EQ(own.keysForOpening()->keys, (std::vector{applicationKey, second->keys[0]}));

    supplied.setLifetime(300);
    EXPECT_EQ(supplied.keysForSealing(factory), nullptr) << "no ticket when the application's key runs out";
    // The refused call still rotated the ring, so this one succeeds.
    EXPECT_EQ(supplied.keysForSealing(factory)->keys.at(1), applicationKey);
}

TEST(TicketKeys, AClientsTicketLivesByTheHintButNoLongerThanTwoKeyLifetimes) {
    TicketKeyRing ring;
    ring.setLifetime(300);
    // A hint of 0 means none, giving 2 * 300 = 600; 601 is cut to 600.
    const struct {
        int64_t hint;
        int64_t life;
    } cases[] = {{0, 600}, {1, 1}, {599, 599}, {601, 600}, {int64_t{UINT32_MAX}, 600}};
    for (const auto& [hint, life] : cases) {
        const int64_t before = currentTime();
        const int64_t expiry = ring.ticketExpiry(hint);
        EXPECT_GE(expiry, before + life) << hint;
        EXPECT_LE(expiry, currentTime() + life) << hint;
    }
}

TEST(TicketKeys, NoncesCountUpWithCarry) {
    TicketKeyRing ring;
    const auto next = [&] { return readBigEndian(ByteView(ring.nextNonce(defaultAlgorithmFactory())).last(8)); };
    const uint64_t start = next();
    // 600 values in a row carry out of the lowest byte at least twice.
    for (uint64_t i = 1; i < 600; ++i) ASSERT_EQ(next(), start + i);
}

}  // namespace
}  // namespace zel
