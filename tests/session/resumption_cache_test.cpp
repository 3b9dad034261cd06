// The session caches as an application sees them.

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "session/callback_cache.h"
#include "session/session_codec.h"
#include "session/sid_cache_manager.h"
#include "support/connection_pair.h"
#include "support/temp_dir.h"

namespace zel::test {
namespace {

/// An application's cache that keeps each session in a file.
class FileCache {
public:
    // Tests also call this to see that a session is gone, and then expect an empty string.
    std::string load(ByteView key) const { return readFile(pathOf(key)); }
    void save(ByteView key, std::string_view blob) const { directory_.write(toHex(key), blob); }

    // The last member is the context that each static callback turns back into this object. A copy
    // would still point at the original, so the object has to stay where it was made for as long
    // as a cache uses it.
    zel_sid_cache_callbacks_ex callbacks{get, put, remove, release, this};
    // Raised by get and lowered by release, so it is zero whenever no blob is out on loan.
    int blobsLent = 0;
    bool throwing = false;

private:
    // The blob and the string that backs it live in one object. The cache sees just the base, and
    // release gets the whole back from that pointer.
    struct Loan : zel_session_blob {
        std::string content;
    };

    std::string pathOf(ByteView key) const { return directory_.path(toHex(key)); }

    // Each callback comes through here, so one flag makes them all throw. The exception leaves the
    // callback and reaches the library, which has to cope with it.
    static FileCache& self(void* context) {
        auto& cache = *static_cast<FileCache*>(context);
        if (cache.throwing) throw std::runtime_error("the cache is down");
        return cache;
    }
    static zel_session_blob* get(const unsigned char* key, unsigned length, int version, void* context) {
        EXPECT_EQ(version, 30);
        if (!std::filesystem::exists(self(context).pathOf({key, length}))) return nullptr;
        auto* loan = new Loan{{}, self(context).load({key, length})};
        // The pointer is taken only now that the string is in its final place. A short string may
        // keep its characters inside itself, and moving it would leave data dangling.
        loan->length = static_cast<unsigned>(loan->content.size());
        loan->data = reinterpret_cast<unsigned char*>(loan->content.data());
        ++self(context).blobsLent;
        return loan;
    }
    static void put(const zel_session_blob* blob, const unsigned char* key, unsigned length, int, void* context) {
        self(context).save({key, length}, asText({blob->data, blob->length}));
    }
    static void remove(const unsigned char* key, unsigned length, int, void* context) {
        std::filesystem::remove(self(context).pathOf({key, length}));
    }
    static void release(zel_session_blob* blob, void* context) {
        // The cast back is needed: the base has no virtual destructor, so deleting through it
        // would not destroy the string properly.
        delete static_cast<Loan*>(blob);
        --self(context).blobsLent;
    }

    const TempDir directory_;
};

// Full means a handshake that worked without both ends reporting a resumption.
enum class Handshake { Failed, Full, Resumed };

// Each call makes a new pair, so sessions carry over only through the environments or their
// caches. The session id is written only on success; a failed connection leaves the string as it
// was.
Handshake connect(Environment& clients, Environment& servers, std::string* sessionId = nullptr) {
    ConnectionPair pair(clients, servers);
    // The client's session is kept under this id, which is also the key for removing it later.
    pair.client.set(ZEL_PEER_ID, "peer");
    if (pair.handshake() != kSuccess || !pair.exchange()) return Handshake::Failed;
    if (sessionId) *sessionId = pair.server.get(ZEL_SID_VALUE);
    return pair.server.resumed() && pair.client.resumed() ? Handshake::Resumed : Handshake::Full;
}

class CallbackCache : public testing::Test {
protected:
    // Both environments are new on every call. A session that resumes on the second call therefore
    // comes from the files behind the callbacks, not from an environment's memory.
    Handshake connectAfresh() {
        Environment clients, servers;
        clients.client(root).only(Protocol::Tls12).set(ZEL_SID_CACHE_CALLBACK_EX, &clientCache.callbacks);
        servers.server(identity).only(Protocol::Tls12).set(ZEL_SID_CACHE_CALLBACK_EX, &serverCache.callbacks);
        return connect(clients, servers);
    }

    // All caches made here share the server's files, so one can read what another stored, and a
    // miss is due to the differing password or phrase.
    SSLCallbackSidCache cacheWith(std::string_view password, std::string_view phrase = "phrase") {
        return {{}, serverCache.callbacks, ZELPasswordEncryptor(asBytes(password)), phrase, defaultAlgorithmFactory()};
    }

    // A valid server session with 100 seconds to live. Its id is the padded empty peer id, so
    // separate calls give sessions with the same key.
    static ZelSSLSession storedSession() {
        ZelSSLSession session(true, padPeerId({}));
        session.sessionID = session.peerID;
        session.setVersion(traitsOf(Protocol::Tls12).wire);
        session.setCipher(0xC02F);
        session.masterSecret = toSecret(asBytes("a master secret"));
        session.peerCertChain = toBytes(asBytes("who the peer is"));
        session.expiry = std::time(nullptr) + 100;
        return session;
    }

    // Each blob that get lent must have come back through release, on hits, misses and refused
    // blobs alike.
    void TearDown() override { EXPECT_EQ(serverCache.blobsLent + clientCache.blobsLent, 0); }

    const Identity& root = sharedRoot();
    const Identity& identity = sharedIdentity();
    FileCache clientCache;
    FileCache serverCache;
};

TEST_F(CallbackCache, ASessionOfOneProcessResumesInAnother) {
    const pid_t child = fork();
    // The child shares the directories made before the fork, but its memory is lost when it ends.
    // It leaves by _exit, so it neither returns to the test runner nor flushes buffers inherited
    // from the parent. Only its exit status tells the parent whether the handshake was full.
    if (child == 0) _exit(connectAfresh() == Handshake::Full ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(connectAfresh(), Handshake::Resumed);

    // A store that throws costs the resumption, not the connection.
    serverCache.throwing = true;
    EXPECT_EQ(connectAfresh(), Handshake::Full);
}

TEST_F(CallbackCache, AChangedOrCutBlobIsAMiss) {
    SSLCallbackSidCache cache = cacheWith("password");
    const ZelSSLSession stored = storedSession();
    ASSERT_TRUE(cache.Insert(stored));
    const std::string blob = serverCache.load(stored.sessionID);
    EXPECT_THAT(blob, testing::Not(testing::HasSubstr("a master secret")));

    // Puts the content in the store and looks it up with a key whose master secret is cleared. The
    // secret can then come only from the blob, and after a miss it must still be empty.
    const auto finds = [&](SSLCallbackSidCache& reader, std::string_view content) {
        serverCache.save(stored.sessionID, content);
        ZelSSLSession session = stored;
        session.masterSecret.clear();
        const bool found = reader.Find(session, true);
        EXPECT_EQ(session.masterSecret, found ? stored.masterSecret : SecretBytes());
        return found;
    };
    EXPECT_TRUE(finds(cache, blob));
    for (size_t i = 0; i < blob.size(); ++i) {
        // Zeroing changes every kind of field, a boolean too.
        std::string changed = blob;
        changed[i] = changed[i] == 0 ? 1 : 0;
        const auto decoded = decodeSession(asBytes(changed));
        // A changed byte may still be a hit, but only if the blob decodes to a session that
        // encodes to the original bytes again.
        const bool meansTheSame = decoded && sameBytes(encodeSession(*decoded), asBytes(blob));
        EXPECT_EQ(finds(cache, changed), meansTheSame) << "byte " << i;
        EXPECT_FALSE(finds(cache, blob.substr(0, i))) << "cut at " << i;
    }

    // Password and phrase both take part in protecting the blob, so a difference in either one
    // makes it a miss.
    SSLCallbackSidCache otherPassword = cacheWith("other");
    SSLCallbackSidCache otherPhrase = cacheWith("password", "other");
    EXPECT_FALSE(finds(otherPassword, blob));
    EXPECT_FALSE(finds(otherPhrase, blob));
}

TEST_F(CallbackCache, AnExpiredSessionIsRemovedAndAClientsIsNoServers) {
    SSLCallbackSidCache cache = cacheWith("password");
    ZelSSLSession wanted = storedSession();

    ZelSSLSession stored = wanted;
    // The two sessions have the same key and differ in their role alone.
    stored.isServer = false;
    cache.Insert(stored);
    EXPECT_FALSE(cache.Find(wanted, true));

    stored = wanted;
    // The expiry was now + 100, so this makes it now - 100. The lookup must miss, and no file may
    // remain.
    stored.expiry -= 200;
    cache.Insert(stored);
    EXPECT_FALSE(cache.Find(wanted, true));
    EXPECT_EQ(serverCache.load(wanted.sessionID), "");
}

// The application's store has no overwrite of its own, and a session that it holds keeps the expiry it was given.
TEST_F(CallbackCache, ReplacingDeletesAndPutsAndGivesOnlyAnAbsentSessionItsTimeOut) {
    EXPECT_FALSE(cacheWith("password").Replace(storedSession(), true));
    EXPECT_EQ(serverCache.load(storedSession().sessionID), "") << "the cache itself stores nothing";

    // Of these figures, 5000 is the time-out in seconds that the first Replace below hands out.
    ZELSIDCacheManager manager({100, 5000, 256, 512, 0},
                               std::make_unique<SSLCallbackSidCache>(zel_sid_cache_callbacks{}, serverCache.callbacks,
                                                                     ZELPasswordEncryptor(asBytes("password")),
                                                                     "phrase", defaultAlgorithmFactory()),
                               defaultAlgorithmFactory());
    // Find fills in the copy, so the caller's session stays as it is. A miss gives -1, which
    // matches no expiry used here.
    const auto storedExpiry = [&](const ZelSSLSession& key) {
        ZelSSLSession found = key;
        return manager.Find(found, false) ? found.expiry : -1;
    };

    ZelSSLSession session = storedSession();
    // The store does not hold this session yet, so Replace sets its expiry to about now + 5000, in
    // the caller's object too. The 30 seconds allow for a slow run.
    session.expiry = 0;
    ASSERT_TRUE(manager.Replace(session));
    EXPECT_NEAR(session.expiry - currentTime(), 5000, 30);
    EXPECT_EQ(storedExpiry(session), session.expiry);

    // Now the store holds the session, so its 50 seconds must survive and not become 5000 again.
    session.expiry = currentTime() + 50;
    ASSERT_TRUE(manager.Replace(session));
    EXPECT_EQ(storedExpiry(session), session.expiry);
}

TEST(BuiltInCache, ResumesUnlessItIsSwitchedOff) {
    const std::tuple<zel_numeric_id, int, Handshake> cases[] = {
        {ZEL_V3_SIDCACHE_SIZE, 1, Handshake::Resumed},
        {ZEL_SIDCACHE_BUCKETS, 4, Handshake::Resumed},
        {ZEL_V3_SIDCACHE_SIZE, 0, Handshake::Full},
        {ZEL_V3_SESSION_TIMEOUT, 0, Handshake::Full},
    };
    // New environments for each case keep its first handshake full. The second then shows whether
    // the server's setting left the cache working, and the statistics must be empty exactly when
    // it did not.
    for (const auto& [id, value, second] : cases) {
        SCOPED_TRACE(id);
        Environment clients, servers;
        clients.client().only(Protocol::Tls12);
        servers.server().only(Protocol::Tls12).set(id, value);
        EXPECT_EQ(connect(clients, servers), Handshake::Full);
        EXPECT_EQ(connect(clients, servers), second);
        EXPECT_EQ(servers.get(ZEL_SIDCACHE_STATS).empty(), second == Handshake::Full);
    }
}

TEST(BuiltInCache, TheApplicationRemovesASessionByEitherKey) {
    Environment clients, servers;
    clients.client().only(Protocol::Tls12);
    servers.server().only(Protocol::Tls12);
    const auto uncache = [](Environment& environment, int operation, std::string_view key) {
        return zel_environment_misc_ex(&environment.handle, operation, key.data(), static_cast<int>(key.size()));
    };
    // No connection has been made yet, and until then the call is refused for its state, whatever
    // the key.
    EXPECT_EQ(uncache(servers, ZEL_MISC_EX_UNCACHE_SESSION_ID, "AAAA"), ZEL_INVALID_STATE);

    std::string id;
    ASSERT_EQ(connect(clients, servers, &id), Handshake::Full);
    EXPECT_EQ(uncache(servers, ZEL_MISC_EX_UNCACHE_SESSION_ID, id), ZEL_OK);
    // The first removal took the session, so the same id now finds nothing.
    EXPECT_EQ(uncache(servers, ZEL_MISC_EX_UNCACHE_SESSION_ID, id), ZEL_INVALID_SESSION);
    // The client still offers its session, but the server has forgotten it. This full handshake
    // stores a new one, which the next connection resumes.
    EXPECT_EQ(connect(clients, servers), Handshake::Full);
    EXPECT_EQ(connect(clients, servers), Handshake::Resumed);

    // This time the client forgets. It has nothing to offer, although the server still holds the
    // session.
    EXPECT_EQ(uncache(clients, ZEL_MISC_EX_UNCACHE_PEER_ID, "peer"), ZEL_OK);
    EXPECT_EQ(connect(clients, servers), Handshake::Full);

    EXPECT_EQ(uncache(servers, ZEL_MISC_EX_UNCACHE_SESSION_ID, "not Base64!"), ZEL_INVALID_SESSION);
    EXPECT_EQ(uncache(clients, ZEL_MISC_EX_UNCACHE_PEER_ID, std::string(17, 'p')), ZEL_PEERID_LENGTH_ERROR);
    EXPECT_EQ(uncache(clients, 9999, "peer"), ZEL_MISC_EX_INVALID_ID);
    // A negative length is a length error for a peer id but an invalid parameter for a session id.
    EXPECT_EQ(zel_environment_misc_ex(&clients.handle, ZEL_MISC_EX_UNCACHE_PEER_ID, "p", -1), ZEL_PEERID_LENGTH_ERROR);
    EXPECT_EQ(zel_environment_misc_ex(&clients.handle, ZEL_MISC_EX_UNCACHE_PEER_ID, nullptr, 4), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(zel_environment_misc_ex(&servers.handle, ZEL_MISC_EX_UNCACHE_SESSION_ID, "A", -1), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(zel_environment_misc_ex(nullptr, ZEL_MISC_EX_UNCACHE_PEER_ID, "p", 1), ZEL_INVALID_HANDLE);
}

}  // namespace
}  // namespace zel::test
