// An attacker on the wire of an SSL 2.0 connection.

#include "environment/context.h"
#include "ssl2/handshake_base.h"
#include "support/rogue_peer.h"
#include "support/two_environments.h"

namespace zel::test {
namespace {

using Change = std::function<Bytes(Bytes)>;

Bytes errorRecord(uint16_t code) {
    return frameClearMessage(encodeWire(Ssl2MessageType::Error, code));
}

Bytes joined(const Bytes& first, const Bytes& second) {
    return encodeWire(first, second);
}

/// Changes one record of a direction, counted from 0.
Change atRecord(size_t index, Change change) {
    return [=, seen = size_t{0}](Bytes record) mutable { return seen++ == index ? change(record) : record; };
}

Change replacedBy(Bytes other) {
    return [=](const Bytes&) { return other; };
}

/// Changes the message of a clear record, and mends the header.
Change editing(std::function<void(Bytes&)> edit) {
    return [=](const Bytes& record) {
        Bytes message(record.begin() + kSsl2HeaderLength, record.end());
        edit(message);
        return frameClearMessage(message);
    };
}

struct HostileSsl2 : testing::Test, TwoEnvironments {
    HostileSsl2() : TwoEnvironments(Protocol::Ssl2) {}
};

/// The message of the first record of a direction, which travels in the clear.
ByteView hello(const Pipe& direction) {
    const ByteView stream = direction.written();
    return stream.subspan(kSsl2HeaderLength, readBigEndian(stream.first(kSsl2HeaderLength)) - kSsl2ShortHeaderBit);
}

/// A hello ends with its variable fields, the last of which is the client's challenge or the server's connection id;
/// `lengthAt` is where the hello gives its length.
ByteView lastField(ByteView hello, size_t lengthAt) {
    return hello.last(readBigEndian(hello.subspan(lengthAt, sizeof(uint16_t))));
}
constexpr size_t kChallengeLengthAt = 7;
constexpr size_t kConnectionIdLengthAt = 9;

/// Turns the record of `index` that `writer` sends into one that holds no message at all, under the writer's own keys.
/// For RC4 with 128 bits, whose records have no padding and whose key stream runs on from record to record.
Change emptiedUnderKeys(ConnectionPair& pair, Socket& writer, size_t index) {
    const bool fromServer = &writer == &pair.server;
    // The client's master key travels in the clear too.
    const size_t firstProtected = fromServer ? 1 : 2;
    return [&pair, &writer, index, fromServer, firstProtected, seen = size_t{0},
            streamed = size_t{0}](Bytes record) mutable {
        const size_t at = seen++;
        if (at != index) {
            if (at >= firstProtected) streamed += record.size() - kSsl2HeaderLength;
            return record;
        }
        // Runs on the writer's thread while the reader waits for this record.
        const SSLHandle& handle = connectionOf(writer);
        const ZELKRYCompositeAlgorithmFactory& factory = handle.context.factory();
        Digest md5(factory, HashAlgorithm::Md5);
        // The first block of key material is what the client reads with, the second what it writes with.
        const uint8_t digit = fromServer ? '0' : '1';
        const DigestValue key = md5.compute({handle.session->masterSecret, ByteView(&digit, 1),
                                             lastField(hello(pair.toServer), kChallengeLengthAt),
                                             lastField(hello(pair.toClient), kConnectionIdLengthAt)});
        std::array<uint8_t, 4> sequence;
        writeBigEndian(sequence, at);
        // Both directions of RC4 are the same exclusive or.
        const auto crypt = [&](Bytes bytes) {
            Bytes stream(streamed);
            append(stream, bytes);
            Cipher(factory, CipherAlgorithm::Rc4, CipherDirection::Encrypt, key).process(stream);
            return Bytes(stream.begin() + streamed, stream.end());
        };
        const auto seal = [&](ByteView message) {
            return crypt(encodeWire(md5.compute({key, message, sequence}), message));
        };

        // What was written opens under the same key stream, MAC and sequence number.
        const Bytes body(record.begin() + kSsl2HeaderLength, record.end());
        const Bytes opened = crypt(body);
        EXPECT_EQ(seal(ByteView(opened).subspan(digestSize(HashAlgorithm::Md5))), body);
        return frameClearMessage(seal({}));
    };
}

struct Shape {
    const char* name;
    bool clientCertificate;
    bool resumed;
    size_t recordsToClient;
    size_t recordsToServer;
};

class EverySsl2Shape : public HostileSsl2, public testing::WithParamInterface<Shape> {
protected:
    EverySsl2Shape() {
        if (GetParam().clientCertificate) authenticateClients();
    }

    /// The victim's status once it has run a handshake through `filter`, and has also been sent data.
    int run(bool toServer, Change filter) {
        if (GetParam().resumed) {
            EXPECT_EQ(ResumingPair(*this).handshake(), kSuccess);
        }
        ConnectionPair pair(clients, servers);
        if (GetParam().resumed) pair.client.set(ZEL_PEER_ID, "server");
        (toServer ? pair.toServer : pair.toClient).onSsl2Record = std::move(filter);
        const Outcome outcome = pair.handshake();
        if (const int status = toServer ? outcome.server : outcome.client) return status;
        (toServer ? pair.client : pair.server).write("data");
        return (toServer ? pair.server : pair.client).read().status;
    }

    /// No filter that `makeFilter` gives for the index of a handshake record may leave the victim content.
    void sweep(const std::function<Change(size_t)>& makeFilter) {
        for (const bool toServer : {false, true}) {
            for (size_t i = 0; i < (toServer ? GetParam().recordsToServer : GetParam().recordsToClient); ++i) {
                const int status = run(toServer, makeFilter(i));
                EXPECT_TRUE(status != ZEL_OK && status != ZEL_WOULD_BLOCK && !isEvent(status))
                    << "record " << i << (toServer ? " to server: " : " to client: ") << status;
            }
        }
    }
    void sweepChange(const Change& change) {
        sweep([&](size_t index) { return atRecord(index, change); });
    }
};

TEST_P(EverySsl2Shape, ConnectsWhenLeftAlone) {
    for (const bool toServer : {false, true}) {
        size_t count = 0;
        EXPECT_EQ(run(toServer, [&](Bytes record) { return ++count, record; }), ZEL_OK);
        EXPECT_EQ(count, 1 + (toServer ? GetParam().recordsToServer : GetParam().recordsToClient));
    }
}

TEST_P(EverySsl2Shape, NoMessageCanBeDroppedRepeatedOrChanged) {
    sweepChange(replacedBy({}));
    sweepChange([](const Bytes& record) { return joined(record, record); });
    sweepChange([](Bytes record) { return record.back() ^= 1, record; });
}

TEST_P(EverySsl2Shape, NoTwoMessagesCanBeSwapped) {
    sweep([](size_t index) -> Change {
        return [index, seen = size_t{0}, held = Bytes()](Bytes record) mutable {
            if (seen++ != index) return joined(record, std::exchange(held, {}));
            held = record;
            return Bytes();
        };
    });
}

TEST_P(EverySsl2Shape, NoMessageCanBeInjected) {
    std::vector<Bytes> foreign = {{0x80, 0}, {0x40, 1, 0, 0}};
    for (const uint16_t code : {0, 2, 30, 150}) foreign.push_back(errorRecord(code));
    for (uint8_t type = 1; type <= toWire(Ssl2MessageType::ClientCertificate); ++type)
        foreign.push_back(frameClearMessage(Bytes(24, type)));
    for (const Bytes& injected : foreign) {
        SCOPED_TRACE(testing::PrintToString(injected));
        sweepChange([&](const Bytes& record) { return joined(injected, record); });
    }
}

INSTANTIATE_TEST_SUITE_P(Ssl2Order, EverySsl2Shape,
                         testing::Values(Shape{"Full", false, false, 3, 3},
                                         Shape{"ClientCertificate", true, false, 4, 4},
                                         Shape{"Resumed", true, true, 3, 2}),
                         [](const auto& info) { return info.param.name; });

TEST_F(HostileSsl2, AForgedErrorIsAlwaysAFailure) {
    for (const auto& [code, status] : {std::pair<uint16_t, int>{1, ZEL_ERROR_NO_CIPHERS},
                                       {4, ZEL_ERROR_BAD_CERTIFICATE},
                                       {6, ZEL_ERROR_UNSUPPORTED_CERTIFICATE_TYPE},
                                       {16, ZEL_ERROR_BAD_PEER},
                                       {0, ZEL_ERROR_BAD_PEER},
                                       {30, ZEL_ERROR_BAD_PEER},
                                       {150, ZEL_ERROR_BAD_PEER}}) {
        SCOPED_TRACE(code);
        ConnectionPair noClientFinished(clients, servers), noServerFinished(clients, servers), open(clients, servers);
        noClientFinished.toServer.onSsl2Record = atRecord(2, replacedBy(errorRecord(code)));
        EXPECT_EQ(noClientFinished.handshake().server, status);
        noServerFinished.toClient.onSsl2Record = atRecord(2, replacedBy(errorRecord(code)));
        EXPECT_EQ(noServerFinished.handshake().client, status);
        ASSERT_EQ(open.handshake(), kSuccess);
        open.toClient.inject(errorRecord(code));
        EXPECT_EQ(open.client.read().status, status);
    }
}

TEST_F(HostileSsl2, TheServerIsNoOracleOnItsKey) {
    const PublicKeyPtr key = sharedIdentity().parsed()->publicKey();
    // The server's status, and how much it said.
    const auto answerTo = [&](const char* kind, size_t clearKey, const Bytes& encryptedKey, size_t keyArgument) {
        ConnectionPair pair(clients, servers);
        pair.client.set(ZEL_V2_CIPHER_SPECS, kind);
        pair.toServer.onSsl2Record =
            atRecord(1, editing([&](Bytes& message) {
                         message.resize(4);
                         append(message, joinFields(Bytes(clearKey), encryptedKey, Bytes(keyArgument)));
                     }));
        const int status = pair.handshake().server;
        const bool sentError = sameBytes(ByteView(pair.toClient.written()).last(5), errorRecord(16));
        return std::tuple(status, sentError, pair.toClient.written().size());
    };

    const auto wellPadded = answerTo("2", 11, key->rsaEncrypt(Bytes(5, 1)), 0);
    EXPECT_FALSE(std::get<bool>(wellPadded));
    for (const Bytes& bad : {key->rsaEncrypt(Bytes(4, 1)), key->rsaEncrypt(Bytes(16, 1)),
                             key->rsaPublicRaw(Bytes(256, 1)), Bytes(256, 0xFF), Bytes()})
        EXPECT_EQ(answerTo("2", 11, bad, 0), wellPadded);

    const Bytes secret = key->rsaEncrypt(Bytes(16, 1));
    for (const auto& [status, sentError, length] :
         {answerTo("1", 15, secret, 0), answerTo("2", 12, secret, 0), answerTo("2", 0, secret, 0),
          answerTo("1", 0, secret, 8), answerTo("3", 0, secret, 7)}) {
        EXPECT_EQ(status, ZEL_ERROR_BAD_PEER);
        EXPECT_TRUE(sentError);
    }
}

TEST_F(HostileSsl2, AMalformedClientHelloGetsAnError) {
    const auto hello = [](size_t ciphers, size_t sessionId, size_t challenge) {
        return joined({1, 0, 2}, joinFields(Bytes(ciphers, 1), Bytes(sessionId), Bytes(challenge)));
    };
    Bytes cut = hello(3, 0, 16);
    cut.pop_back();
    for (const Bytes& message : {Bytes{1, 0, 2, 0, 3, 0, 0, 0}, hello(0, 0, 16), hello(3, 0, 0), hello(3, 33, 16), cut,
                                 joined(hello(3, 0, 16), {0})}) {
        ConnectionPair pair(clients, servers);
        pair.toServer.inject(frameClearMessage(message));
        EXPECT_EQ(pair.server.init(), ZEL_ERROR_BAD_PEER);
        EXPECT_EQ(pair.toClient.written(), errorRecord(16));
    }
}

TEST_F(HostileSsl2, AMalformedServerHelloIsRefused) {
    const std::pair<void (*)(Bytes&), int> cases[] = {
        {[](Bytes& hello) { hello.resize(11); }, ZEL_ERROR_BAD_PEER},
        {[](Bytes& hello) { hello[1] = 1; }, ZEL_ERROR_BAD_PEER},
        {[](Bytes& hello) { hello[2] = 2; }, ZEL_ERROR_UNSUPPORTED},
        {[](Bytes& hello) { hello[3] = 3; }, ZEL_ERROR_BAD_PEER},
        {[](Bytes& hello) { hello[5] = 0xFF; }, ZEL_ERROR_BAD_PEER},
        {[](Bytes& hello) { hello[9] = 0xFF; }, ZEL_ERROR_BAD_PEER},
        {[](Bytes& hello) { hello[11] = 0; }, ZEL_ERROR_BAD_CERT},
        {[](Bytes& hello) { hello[hello.size() - 19] = 5; }, ZEL_ERROR_NO_CIPHERS},
    };
    for (const auto& [edit, status] : cases) {
        ConnectionPair pair(clients, servers);
        pair.toClient.onSsl2Record = atRecord(0, editing(edit));
        EXPECT_EQ(pair.handshake().client, status);
    }
}

TEST_F(HostileSsl2, ASniffedSessionIdProvesNothing) {
    authenticateClients();
    ASSERT_EQ(ResumingPair(*this).handshake(), kSuccess);
    ResumingPair pair(*this);
    pair.toServer.onSsl2Record = atRecord(1, replacedBy(errorRecord(0)));
    EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_PEER);
    EXPECT_TRUE(pair.server.peerCertificate().empty());
}

TEST_F(HostileSsl2, ABadRecordEndsTheConnection) {
    const std::pair<Change, int> cases[] = {
        {[](Bytes record) { return record.back() ^= 1, record; }, ZEL_ERROR_BAD_MAC},
        {[](Bytes record) { return record[0] |= 0x40, record; }, ZEL_ERROR_UNSUPPORTED},
        {[](Bytes record) { return record[2] = 9, record; }, ZEL_ERROR_BAD_MESSAGE},
        {replacedBy(frameClearMessage(Bytes(17))), ZEL_ERROR_CRYPTO},
    };
    for (const auto& [change, status] : cases) {
        ConnectionPair pair(clients, servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        pair.toServer.onSsl2Record = atRecord(0, change);
        pair.client.write("one");
        pair.client.write("two");
        EXPECT_EQ(pair.server.read().status, status);
        EXPECT_EQ(pair.server.read().status, ZEL_INVALID_STATE);
    }
}

TEST_F(HostileSsl2, AnEmptyProtectedMessageIsTheSendersFault) {
    struct Case {
        const char* message;
        bool toServer;
        size_t index;  // of the sender's records
    };
    for (const auto& [message, toServer, index] :
         {Case{"CLIENT-FINISHED", true, 2}, Case{"SERVER-VERIFY", false, 1}, Case{"SERVER-FINISHED", false, 2}}) {
        SCOPED_TRACE(message);
        ConnectionPair pair(clients, servers);
        pair.client.set(ZEL_V2_CIPHER_SPECS, "1");
        const Pipe& answers = toServer ? pair.toClient : pair.toServer;
        size_t answeredBefore = 0;
        (toServer ? pair.toServer : pair.toClient).onSsl2Record =
            [&, index = index, empty = emptiedUnderKeys(pair, toServer ? pair.client : pair.server, index),
             seen = size_t{0}](Bytes record) mutable {
                if (seen++ == index) answeredBefore = answers.written().size();
                return empty(std::move(record));
            };
        const Outcome outcome = pair.handshake();
        EXPECT_EQ(toServer ? outcome.server : outcome.client, ZEL_ERROR_BAD_PEER);
        EXPECT_EQ(answers.written().size(), answeredBefore) << "no ERROR goes back";
    }
}

}  // namespace
}  // namespace zel::test
