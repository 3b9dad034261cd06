/*
 * Checks how two TLS 1.3 ends agree on the post-quantum mode, and that a chance mark or stray
 * extension does not start it. Tests run a handshake, or single init() steps where it cannot
 * finish, then read the socket flags and decode the hellos kept in the two pipes. To disturb a
 * connection they hang an onMessage hook on a pipe, or hold back the server's output and inject
 * their own. In the mode, a marked ClientHello brings a public key, the retry request answers with
 * a ciphertext and a marked cookie, and the second hellos carry sealed key shares.
 */
#include <gmock/gmock.h>

#include "support/hex.h"
#include "support/tls13_ends.h"
#include "tls13/post_quantum/hello_mark.h"
#include "wire/tls13/messages.h"

namespace zel::test {
namespace {

using namespace zelsslTLS13;
using enum ExtensionType;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using Change = std::function<void(TLSV13ExtensionList&)>;

template <class Hello>
std::vector<TLSV13ExtensionList> extensionsOfHellos(const Pipe& pipe) {
    std::vector<TLSV13ExtensionList> lists;
    // Messages are decoded without a look at their type, so the pipe must report nothing but
    // hellos of the given kind.
    for (const Message& message : pipe.messages()) lists.push_back(decodeWire<Hello>(message.body).extensions);
    return lists;
}

std::vector<ExtensionType> typesOf(const TLSV13ExtensionList& list) {
    std::vector<ExtensionType> types;
    for (const auto& extension : list) types.push_back(extension.extension_type);
    return types;
}

/// Changes the extensions of the hello that is number `index` of its sender.
void change(ConnectionPair& pair, bool ofServer, int index, Change edit) {
    // The argument only carries the type of hello, so one body serves both directions. Everything
    // is captured by copy, because the hook runs after change() has returned.
    const auto filter = [=]<class Hello>(Hello) {
        return altering(Hello::kType, [=, left = index](Bytes& body) mutable {
            // Counts hellos down. With index 1 the first one finds 1 and passes, the second finds
            // 0 and is edited, and later ones find negative numbers. For a server, number 0 is the
            // retry request when there is one, since it shares the ServerHello type.
            if (left-- != 0) return;
            auto hello = decodeWire<Hello>(body);
            edit(hello.extensions);
            body = encodeWire(hello);
        });
    };
    (ofServer ? pair.toClient : pair.toServer).onMessage =
        ofServer ? filter(TLSV13ServerHello{}) : filter(TLSV13ClientHello{});
}

Change setting(ExtensionType type, std::string hex) {
    // Here and in the three functions below, the result of find() is used unchecked, so the
    // extension has to be present in the hello.
    return [=](auto& list) { list.find(type)->extension_data = fromHex(hex); };
}
Change flipping(ExtensionType type) {
    return [=](auto& list) { list.find(type)->extension_data.back() ^= 1; };
}
Change removing(ExtensionType type) {
    // Works on a copy, since std::erase shifts elements while it still compares against the value.
    return [=](auto& list) { std::erase(list, TLSV13SingleExtension(*list.find(type))); };
}
Change doubling(ExtensionType type) {
    // The second extension is identical to the first, so a refusal is due to the number of them
    // and not to their content.
    return [=](auto& list) { list.push_back(TLSV13SingleExtension(*list.find(type))); };
}

TEST(PostQuantumNegotiation, TakesARetryAndHidesBothKeyShares) {
    Tls13Ends ends;
    // The group is fixed because the sealed size checked below counts on the 32 bytes of an X25519
    // share.
    ends.both(ZEL_PQCDEMO_ENABLE).clients.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS, kX25519);
    const auto pair = ends.connected();
    for (Socket* socket : {&pair->client, &pair->server}) {
        EXPECT_TRUE(socket->get(ZEL_PQCDEMO_NEGOTIATED));
        EXPECT_FALSE(socket->get(ZEL_PQCDEMO_FALLBACK));
        EXPECT_EQ(socket->suite(), kAes256);
        // The two tags differ only in case, and HasSubstr minds case, so both have to appear.
        EXPECT_THAT(socket->get(ZEL_HANDSHAKE_TRANSCRIPT_TEXT), HasSubstr("<PQC_request>"));
        EXPECT_THAT(socket->get(ZEL_HANDSHAKE_TRANSCRIPT_TEXT), HasSubstr("<pqc_request>"));
    }

    const auto offers = extensionsOfHellos<TLSV13ClientHello>(pair->toServer);
    const auto answers = extensionsOfHellos<TLSV13ServerHello>(pair->toClient);
    // A two-byte length, then 1568 bytes of key.
    EXPECT_EQ(offers.at(0).find(PostQuantumKeyShare)->extension_data.size(), 2u + 1568);
    EXPECT_THAT(typesOf(answers.at(0)), ElementsAre(SupportedVersions, KeyShare, Cookie, PostQuantumKeyShare));
    EXPECT_THAT(typesOf(offers.at(1)), Contains(Cookie));
    // The public key is sent once. From here on the hellos list only ordinary extensions, and the
    // mode shows in the size of the shares: 60 bytes where X25519 has 32.
    EXPECT_THAT(typesOf(offers.at(1)), Not(Contains(PostQuantumKeyShare)));
    EXPECT_THAT(typesOf(answers.at(1)), ElementsAre(SupportedVersions, KeyShare));

    constexpr size_t kSealedSize = 12 + 32 + 16;
    const auto offer = offers[1].find(KeyShare)->as<TLSV13Extension_KeyShare_ClientHello>();
    const auto answer = answers[1].find(KeyShare)->as<TLSV13Extension_KeyShare_ServerHello>();
    EXPECT_EQ(offer.client_shares.at(0).key_exchange.size(), kSealedSize);
    EXPECT_EQ(answer.server_share.key_exchange.size(), kSealedSize);
}

TEST(PostQuantumNegotiation, OneSideAloneMakesAnOrdinaryConnectionWithOrWithoutARetry) {
    for (const bool onServer : {false, true}) {
        for (const bool retry : {false, true}) {
            SCOPED_TRACE(testing::Message() << "on server " << onServer << ", retry " << retry);
            Tls13Ends ends;
            (onServer ? ends.servers : ends.clients).set(ZEL_PQCDEMO_ENABLE);
            if (retry) ends.withRetry();
            const auto pair = ends.connected();
            for (Socket* socket : {&pair->client, &pair->server}) {
                EXPECT_FALSE(socket->get(ZEL_PQCDEMO_NEGOTIATED));
                EXPECT_FALSE(socket->get(ZEL_PQCDEMO_CERTFALLBACK));
            }
            EXPECT_EQ(pair->client.get(ZEL_PQCDEMO_FALLBACK), onServer);
            EXPECT_FALSE(pair->server.get(ZEL_PQCDEMO_FALLBACK));
            // The first answer is the retry request if there is one, and the ServerHello
            // otherwise. Both carry just these two extensions, without the cookie and ciphertext
            // that the mode's own retry adds.
            EXPECT_THAT(typesOf(extensionsOfHellos<TLSV13ServerHello>(pair->toClient).at(0)),
                        ElementsAre(SupportedVersions, KeyShare));
        }
    }
}

TEST(PostQuantumNegotiation, RefusesChangedHellos) {
    struct Case {
        const char* what;
        bool ofServer;
        int index;
        Change edit;
        // Picks the end whose status is checked, which need not be the one that received the
        // changed hello. The other end's status is left open.
        int Outcome::*victim;
        int status;
    };
    const auto client = &Outcome::client, server = &Outcome::server;
    // The replaced values are well formed, and only the size is wrong: "0001 aa" is a length of 1
    // and one byte, and "0005 001d 0001 aa" is 5 bytes of list with a group, a length of 1 and one
    // byte. A changed ciphertext reaches the client, but the error is expected at the server,
    // which then fails on the client's sealed share.
    const Case cases[] = {
        {"no public key", false, 0, removing(PostQuantumKeyShare), client, ZEL_ERROR_CRYPTO},
        {"two public keys", false, 0, doubling(PostQuantumKeyShare), server, ZEL_INVALID_STATE},
        {"a short public key", false, 0, setting(PostQuantumKeyShare, "0001 aa"), server, ZEL_ERROR_UNKNOWN_ERROR},
        {"no ciphertext", true, 0, removing(PostQuantumKeyShare), client, ZEL_ERROR_BAD_MESSAGE},
        {"two ciphertexts", true, 0, doubling(PostQuantumKeyShare), client, ZEL_INVALID_STATE},
        {"a short ciphertext", true, 0, setting(PostQuantumKeyShare, "0001 aa"), client, ZEL_ERROR_UNKNOWN_ERROR},
        {"another ciphertext", true, 0, flipping(PostQuantumKeyShare), server, ZEL_ERROR_CRYPTO},
        {"an unmarked cookie", true, 0, flipping(Cookie), client, ZEL_ERROR_BAD_MESSAGE},
        {"another client share", false, 1, flipping(KeyShare), server, ZEL_ERROR_CRYPTO},
        {"a short client share", false, 1, setting(KeyShare, "0005 001d 0001 aa"), server, ZEL_ERROR_CRYPTO},
        {"another server share", true, 1, flipping(KeyShare), client, ZEL_ERROR_CRYPTO},
    };
    Tls13Ends ends;
    ends.both(ZEL_PQCDEMO_ENABLE);
    for (const Case& c : cases) {
        // A new pair for each case keeps one case's hook out of the next.
        const auto pair = ends.pair();
        change(*pair, c.ofServer, c.index, c.edit);
        EXPECT_EQ(pair->handshake().*c.victim, c.status) << c.what;
    }
}

// The changes spoil the transcript, so all that shows is that the receiver sends its next flight.
TEST(PostQuantumNegotiation, GreaseAndShortCookiesPassOutsideTheMode) {
    for (const bool onServer : {false, true}) {
        Tls13Ends ends;
        ends.withRetry().both(ZEL_USE_IO_EVENTS_HANDSHAKE);
        (onServer ? ends.servers : ends.clients).set(ZEL_PQCDEMO_ENABLE);
        const auto pair = ends.pair();
        // In the mode, two of these extensions end in ZEL_INVALID_STATE. Here they have to be
        // ignored, even with a single byte that is too short for a length.
        change(*pair, false, 0, [](auto& list) { list.insert(list.begin(), 2, {PostQuantumKeyShare, {0}}); });
        change(*pair, true, 0, [](auto& list) { list.add(TLSV13Extension_Cookie{Bytes{1, 2, 3}}); });
        // The client's second turn is the proof: it has read the retry request with the odd cookie
        // and answered with another hello, which is decoded below.
        for (Socket* socket : {&pair->client, &pair->server, &pair->client}) {
            EXPECT_EQ(socket->init(), ZEL_EVENT_IO_WANT_READ);
            EXPECT_FALSE(socket->get(ZEL_PQCDEMO_NEGOTIATED));
        }
        const auto retried = extensionsOfHellos<TLSV13ClientHello>(pair->toServer).at(1);
        EXPECT_EQ(retried.find(Cookie)->extension_data, fromHex("0003 010203"));
        EXPECT_THAT(pair->client.get(ZEL_HANDSHAKE_TRANSCRIPT_TEXT), HasSubstr(" cookie 44\n"));
    }
}

TEST(PostQuantumNegotiation, AServerHelloWithoutTheMarkEndsTheMode) {
    Tls13Ends ends;
    const auto pair = ends.both(ZEL_PQCDEMO_ENABLE).pair();
    pair->toClient.onMessage = altering(HandshakeType::ServerHello, [](Bytes& body) {
        auto hello = decodeWire<TLSV13ServerHello>(body);
        // The retry request passes unchanged, so the client first enters the mode. Only the real
        // ServerHello loses its mark.
        if (hello.isHelloRetryRequest()) return;
        hello.random = makeHelloRandom(defaultAlgorithmFactory(), /*marked=*/false);
        body = encodeWire(hello);
    });
    EXPECT_NE(pair->handshake().client, ZEL_OK);
    // The server has already sent its hello and stays in the mode, so the ends now disagree and
    // the handshake cannot finish.
    EXPECT_TRUE(pair->server.get(ZEL_PQCDEMO_NEGOTIATED));
    EXPECT_FALSE(pair->client.get(ZEL_PQCDEMO_NEGOTIATED));
    EXPECT_FALSE(pair->client.get(ZEL_PQCDEMO_FALLBACK));
}

// One random value in 32768 has the mark. These changes spoil the transcript too.
TEST(PostQuantumNegotiation, AMarkByChanceDoesNotStartTheMode) {
    const HelloRandom marked = makeHelloRandom(defaultAlgorithmFactory(), /*marked=*/true);
    // In both kinds of hello the random value comes right after the version, so it can be
    // overwritten in the encoded body.
    const auto markRandom = [&](Bytes& hello) { std::ranges::copy(marked, hello.begin() + sizeof(ProtocolVersion)); };
    const auto expectOrdinary = [](std::initializer_list<Socket*> turns) {
        for (Socket* socket : turns) {
            EXPECT_EQ(socket->init(), ZEL_EVENT_IO_WANT_READ);
            EXPECT_FALSE(socket->get(ZEL_PQCDEMO_NEGOTIATED));
        }
    };

    Tls13Ends onServer;
    onServer.both(ZEL_USE_IO_EVENTS_HANDSHAKE).servers.set(ZEL_PQCDEMO_ENABLE);
    for (const bool grease : {false, true}) {
        SCOPED_TRACE(grease ? "a ClientHello with GREASE" : "a ClientHello");
        const auto pair = onServer.pair();
        pair->toServer.onMessage = altering(HandshakeType::ClientHello, [&](Bytes& body) {
            auto hello = decodeWire<TLSV13ClientHello>(body);
            // The mark alone must not start the mode, nor the mark beside an extension that holds
            // no key.
            if (grease) hello.extensions.push_back({PostQuantumKeyShare, {0}});
            // The assignment yields body itself, so the mark goes into the message that is sent on
            // and not into a temporary.
            markRandom(body = encodeWire(hello));
        });
        expectOrdinary({&pair->client, &pair->server});
    }

    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "a cookie" : "a ServerHello");
        Tls13Ends onClient;
        onClient.both(ZEL_USE_IO_EVENTS_HANDSHAKE).clients.set(ZEL_PQCDEMO_ENABLE);
        if (retry) onClient.withRetry();
        const auto pair = onClient.pair();
        expectOrdinary({&pair->client, &pair->server});
        // Comes after the server's turn, so its answer is already in the pipe and can be held
        // back. The client then sees only the hello injected below.
        pair->toClient.intercept();

        Bytes body = pair->toClient.message(HandshakeType::ServerHello);
        if (retry) {
            auto request = decodeWire<TLSV13ServerHello>(body);
            // The cookie has the mark, but no ciphertext comes with it, so the client has to treat
            // this as an ordinary retry.
            request.extensions.add(TLSV13Extension_Cookie{toBytes(marked)});
            body = encodeWire(request);
        } else {
            markRandom(body);
        }
        const Message hello{HandshakeType::ServerHello, body};
        pair->toClient.inject(Record{ContentType::Handshake, kLegacyVersion, hello.encode()}.encode());
        // Only one hello was injected, so the client still waits for the server, and that wait
        // shows that it took the hello without an error.
        expectOrdinary({&pair->client});
    }
}

}  // namespace
}  // namespace zel::test
