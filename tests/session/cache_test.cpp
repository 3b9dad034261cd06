/*
 * Tests the session cache at two levels: the LRU containers by themselves, then the manager that
 * keeps sessions apart by role and generation and gives them their lifetimes. Sessions are made
 * from small numbers, and the same number yields the same key, so a newly made session also serves
 * to look up a stored one. Many expectations follow from the container's two halves: new elements
 * enter a probationary half, and a second hit moves them to a protected one.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

#include "platform/base/clock.h"
#include "session/lru_cache.h"
#include "session/sid_cache_manager.h"

namespace zel {
namespace {

using testing::HasSubstr;

// Multiplying by an odd number is one-to-one modulo 2^32, so different small numbers get different
// four-byte keys, spread over the whole range. Number 1 becomes 9E 37 79 B1.
ZelSSLSession numbered(uint64_t number, bool isServer = true) {
    Bytes key;
    appendBigEndian(key, number * 0x9E3779B1, sizeof(uint32_t));
    ZelSSLSession session(isServer, key);
    session.sessionID = key;
    session.majorVersion = kSsl3Generation;
    session.expiry = currentTime() + 1000;
    return session;
}

// By default the lookup does not count as a hit, so a test can check what is held without
// promoting it.
bool holds(SessionCache& cache, uint64_t number, bool touch = false) {
    ZelSSLSession session = numbered(number);
    return cache.Find(session, touch);
}

size_t countHeld(SessionCache& cache, uint64_t numbers) {
    size_t count = 0;
    for (uint64_t number = 0; number < numbers; ++number) count += holds(cache, number);
    return count;
}

TEST(LruCache, KeepsSessionsThatNobodyResumedInHalfOfAPowerOfTwo) {
    // A size is rounded down to a power of two, but not below 32: 100 becomes 64, while 0 and 31
    // become 32. Sessions without a hit fill half of that.
    for (const auto& [size, kept] : {std::pair<uint64_t, size_t>{0, 16}, {31, 16}, {100, 32}, {512, 256}}) {
        ZELTLRUCache<ZelSSLSession> cache(size);
        for (uint64_t number = 0; number < 300; ++number) EXPECT_TRUE(cache.Insert(numbered(number)));
        EXPECT_EQ(countHeld(cache, 300), kept) << size;
        // With size 100, for example, 32 of the 300 remain, so number 268 is the oldest survivor
        // and 268 are lost.
        EXPECT_TRUE(holds(cache, 300 - kept)) << "the oldest go first";
        EXPECT_EQ(cache.GetCounters().lost, 300 - kept);
    }
}

TEST(LruCache, ASecondHitProtectsFromAFloodUntilOthersAreHitTwice) {
    ZELTLRUCache<ZelSSLSession> cache(32);
    const auto insertAndHit = [&](uint64_t first, uint64_t count, int hits) {
        for (uint64_t number = first; number < first + count; ++number) {
            cache.Insert(numbered(number));
            for (int hit = 0; hit < hits; ++hit) EXPECT_TRUE(holds(cache, number, true));
        }
    };
    // Session 1 has one hit and stays on probation, where the flood of 100 pushes it out. Session
    // 2 has two and is protected.
    insertAndHit(1, 1, 1);
    insertAndHit(2, 1, 2);
    insertAndHit(100, 100, 0);
    EXPECT_FALSE(holds(cache, 1));
    EXPECT_TRUE(holds(cache, 2));

    // Sixteen sessions hit twice fill the protected half of 32, which sends session 2 back to
    // probation without dropping it. Sixteen new ones then push it out, leaving both halves full.
    insertAndHit(200, 16, 2);
    EXPECT_TRUE(holds(cache, 2)) << "back on probation";
    insertAndHit(300, 16, 0);
    EXPECT_FALSE(holds(cache, 2));
    EXPECT_EQ(countHeld(cache, 400), 32u);
}

TEST(LruCache, OnlyReplaceOverwritesAndAnExpiredSessionIsGone) {
    ZELTLRUCache<ZelSSLSession> cache(32);
    ZelSSLSession changed = numbered(1);
    changed.setCipher(0x35);
    ZelSSLSession found = numbered(1);

    cache.Insert(numbered(1));
    EXPECT_FALSE(cache.Insert(changed));
    // Find fills in the session it is given, so the cipher shows that the refused Insert changed
    // nothing.
    EXPECT_TRUE(cache.Find(found, false) && found.cipher() == 0);
    EXPECT_TRUE(cache.Replace(changed, false));
    EXPECT_TRUE(cache.Find(found, false) && found.cipher() == 0x35);

    // An expiry equal to the present time already counts as expired. Such a session is no longer
    // found, and does not stop a new one with the same key from being inserted.
    changed.expiry = currentTime();
    cache.Replace(changed, false);
    EXPECT_FALSE(holds(cache, 1));
    EXPECT_TRUE(cache.Insert(numbered(1)));
}

// An overwrite reuses the room of the stored session, and reads back what was written, longer or shorter.
TEST(LruCache, ReplaceLeavesNothingOfTheFieldsItOverwrites) {
    ZELTLRUCache<ZelSSLSession> cache(32);
    ZelSSLSession session = numbered(1);
    // Grows first, then shrinks down to nothing, so remains of the 100 bytes would show in the
    // later rounds.
    for (const size_t size : {48, 100, 20, 0}) {
        session.masterSecret = SecretBytes(size, static_cast<uint8_t>(size));
        session.ticket = SecretBytes(size / 2, 0xEE);
        session.peerCertChain = Bytes(size * 3, 0xCC);
        ASSERT_TRUE(cache.Replace(session, false)) << size;

        // A new session for each round, so that nothing read in the round before can pass for what
        // was stored.
        ZelSSLSession found = numbered(1);
        ASSERT_TRUE(cache.Find(found, false)) << size;
        EXPECT_EQ(found.masterSecret, session.masterSecret) << size;
        EXPECT_EQ(found.ticket, session.ticket) << size;
        EXPECT_EQ(found.peerCertChain, session.peerCertChain) << size;
    }
}

// A shorter secret copied into the room of a longer one leaves none of the longer one's bytes behind it.
TEST(LruCache, AnOverwrittenSessionWipesTheRoomItsSecretsNoLongerUse) {
    ZelSSLSession stored = numbered(1);
    ZelSSLSession longer = numbered(1);
    ZelSSLSession shorter = numbered(1);
    longer.masterSecret = SecretBytes(100, 0xAB);
    shorter.masterSecret = SecretBytes(20, 0x11);
    stored = longer;
    // Taken after the longer secret is in place, since growing may have moved the storage.
    const uint8_t* const room = stored.masterSecret.data();
    stored = shorter;
    // If the storage had moved, the bytes read below might already be released, so the test has to
    // stop here.
    ASSERT_EQ(stored.masterSecret.data(), room);  // The room was reused, so its tail is what is left of the longer.
    EXPECT_EQ(stored.masterSecret, shorter.masterSecret);
    EXPECT_TRUE(std::all_of(room + 20, room + 100, [](uint8_t byte) { return byte == 0; }));
}

/// Every element has the same hash, so that the index holds them all under one key.
struct Colliding {
    uint64_t key = 0;
    int value = 0;

    uint64_t Hash() const { return 7; }
    // Leaves the value out, so an element with just a key finds the stored one, and a different
    // value still counts as a duplicate.
    bool Compare(const Colliding& other) const { return key == other.key; }
    bool Valid() const { return true; }
};

TEST(LruCache, TellsApartElementsWhoseHashesCollide) {
    ZELTLRUCache<Colliding> cache(32);
    const auto valueOf = [&](uint64_t key) {
        Colliding found{key};
        return cache.Find(found, false) ? found.value : -1;
    };
    // Sixteen elements fill the probationary half. Deleting 8 makes room for 16, so that 17 is the
    // one that forces out the oldest.
    for (uint64_t key = 0; key < 16; ++key) ASSERT_TRUE(cache.Insert({key, static_cast<int>(key)}));
    EXPECT_FALSE(cache.Insert({3, 100}));
    EXPECT_TRUE(cache.Replace({5, 500}, false));
    cache.Delete({8});
    for (uint64_t key = 16; key < 18; ++key) cache.Insert({key, static_cast<int>(key)});  // pushes out 0

    for (uint64_t key = 0; key < 18; ++key) {
        const int expected = key == 0 || key == 8 ? -1 : key == 5 ? 500 : static_cast<int>(key);
        EXPECT_EQ(valueOf(key), expected) << key;
    }
}

TEST(LruCache, ReportsItsCounters) {
    // Seven counters go in and eight come out: new is derived, and in both expectations equals
    // write_miss less read_miss, 3 - 2 = 1 here and 1 - 1 = 0 below. The cache hit ratio is 5 of 7
    // reads.
    EXPECT_EQ((CacheCounters{5, 2, 1, 3, 0, 0, 1}.text()),
              "read_hit: 5, read_miss: 2, write_hit: 1, write_miss: 3, new: 1, lost: 0, promoted_hit: 0, "
              "promoted_event: 1, resume ratio: 25, hit ratio: 33.3333, cache hit ratio: 71.4286\n");

    ZELTLRUCache<ZelSSLSession> cache(32);
    holds(cache, 1, true);
    cache.Insert(numbered(1));
    // The second hit promotes the session, so the third is counted as a promoted hit and not as a
    // read hit. The Insert that follows finds the key present, which is the write hit.
    for (int hit = 0; hit < 3; ++hit) holds(cache, 1, true);
    cache.Insert(numbered(1));
    EXPECT_THAT(cache.GetStats(), HasSubstr("read_hit: 2, read_miss: 1, write_hit: 1, write_miss: 1, new: 0, lost: 0, "
                                            "promoted_hit: 1, promoted_event: 1,"));
}

TEST(LruCache, KeepsItsBoundsUnderConcurrentLoad) {
    constexpr uint64_t kKeys = 2000;
    ZELTLRUCache<ZelSSLSession> plain(128);
    ZELBucketTLRUCache<ZelSSLSession> bucketed(128, 4);
    for (SessionCache* cache : std::initializer_list<SessionCache*>{&plain, &bucketed}) {
        {
            // Declared in an inner scope, whose end joins the threads before anything is counted.
            std::vector<std::jthread> threads;
            for (uint64_t stride = 1; stride <= 4; ++stride) {
                threads.emplace_back([=] {
                    for (uint64_t i = 0; i < kKeys; ++i) {
                        // The strides make the threads collide on keys: with stride 4, i = 0 and i
                        // = 500 both give number 0.
                        const uint64_t number = i * stride % kKeys;
                        i % 2 ? cache->Insert(numbered(number)) : cache->Replace(numbered(number), true);
                        // The result is ignored, as another thread may have removed the session
                        // meanwhile.
                        for (uint64_t hit = 0; hit < i % 4; ++hit) holds(*cache, number, true);
                        if (i % 7 == 0) cache->Delete(numbered(number));
                        if (i % 100 == 0) cache->GetStats();
                    }
                });
            }
        }
        // More than 96 of 128 means that both halves of 64 are in use.
        EXPECT_THAT(countHeld(*cache, kKeys), testing::AllOf(testing::Gt(96u), testing::Le(128u)));
    }
}

class CacheManager : public testing::Test {
protected:
    // The 100 and 5000 are the lifetimes that new sessions of generation 2 and generation 3 are
    // expected to get below.
    ZELSIDCacheManager manager{{100, 5000, 256, 512, 0}, nullptr, defaultAlgorithmFactory()};
};

// Otherwise a server that this environment once called could resume that session as an authenticated client.
TEST_F(CacheManager, AClientsSessionNeverAnswersAServer) {
    ZelSSLSession asClient = numbered(7, false);
    ASSERT_TRUE(manager.Insert(asClient));

    // Differs from the stored session in its role alone, so the key by itself would match.
    ZelSSLSession asServer = numbered(7, true);
    EXPECT_FALSE(manager.Find(asServer));
    EXPECT_EQ(asServer.sessionID.size(), 32u) << "a miss replaces the offered id";
    EXPECT_TRUE(manager.Find(asClient));
}

TEST_F(CacheManager, GivesOnlyNewSessionsTheTimeOutOfTheirGeneration) {
    struct Case {
        int generation;
        bool isNew;
        bool sessionTicket;
        int lifetime;
    };
    uint64_t number = 0;
    // The expiry of 1000 from numbered survives where the manager sets none: for a session that is
    // not new, and for generation 3 with a ticket. In generation 2 the ticket makes no difference.
    for (const Case& c :
         {Case{2, true, true, 100}, {3, true, false, 5000}, {3, false, false, 1000}, {3, true, true, 1000}}) {
        ZelSSLSession session = numbered(++number);
        session.majorVersion = c.generation;
        session.isNew = c.isNew;
        session.sessionTicket = c.sessionTicket;
        ASSERT_TRUE(manager.Insert(session));
        // Insert writes the expiry into the session passed to it. The tolerance allows for time
        // passing, yet is far smaller than the gaps between the lifetimes.
        EXPECT_NEAR(session.expiry - currentTime(), c.lifetime, 30) << number;

        session.majorVersion = c.generation == kSsl2Generation ? kSsl3Generation : kSsl2Generation;
        EXPECT_FALSE(manager.Find(session)) << "the generations are cached apart";
    }

    // With its id cleared and no ticket set, this client session could not be offered to a server
    // again, so it is refused.
    ZelSSLSession nothingToResume = numbered(9, false);
    nothingToResume.sessionID.clear();
    EXPECT_FALSE(manager.Insert(nothingToResume));
}

}  // namespace
}  // namespace zel
