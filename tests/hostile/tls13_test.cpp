#include "platform/base/text.h"
#include "support/tls13_ends.h"
#include "tls13/handshake/protocol_processor.h"

namespace zel::test {
namespace {

using namespace zelsslTLS13;
using Type = HandshakeType;
using Messages = std::vector<Message>;

enum class Victim { Client, Server };
enum class Packing { RecordEach, OneRecord };

template <class Body>
Message messageOf(const Body& body) {
    return {Body::kType, encodeWire(body)};
}

Bytes joined(const Messages& messages) {
    Bytes bytes;
    for (const Message& message : messages) append(bytes, message.encode());
    return bytes;
}

Bytes plainRecord(ContentType type, Bytes body) {
    return Record{type, kLegacyVersion, std::move(body)}.encode();
}

const Message kKeyUpdate = messageOf(TLSV13KeyUpdate{KeyUpdateRequest::Requested});
const Message kRetryRequest = [] {
    TLSV13HelloRetryRequest request;
    request.cipher_suite = 0x1301;
    return messageOf(request);
}();
const Messages kStrangers = {
    kKeyUpdate,
    kRetryRequest,
    {Type::MessageHash, Bytes(32)},
    {Type::EndOfEarlyData, {}},
    {Type::Finished, {}},
    messageOf(TLSV13Certificate{}),
    messageOf(TLSV13EncryptedExtensions{}),
    messageOf(TLSV13NewSessionTicket{.ticket_nonce = {1}, .ticket = {1}, .extensions = {}}),
};

/// A handshake with client authentication, stopped before the victim reads its peer's protected flight. The forger
/// knows the handshake keys, as any peer does, but not the private keys.
class Forger {
public:
    Forger(Tls13Ends& ends, Victim victim)
        : pair_(ends.pair(ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL)),
          victim_(victim == Victim::Client ? pair_->client : pair_->server),
          pipe_(victim == Victim::Client ? pair_->toClient : pair_->toServer) {
        EXPECT_EQ(pair_->client.init(), ZEL_EVENT_IO_WANT_READ);
        EXPECT_EQ(pair_->server.init(), ZEL_EVENT_IO_WANT_READ);
        if (victim == Victim::Server) {
            EXPECT_EQ(pair_->client.init(), ZEL_OK);
        }
        tls13ProtocolProcessor& server = processorOf(pair_->server);
        suite_ = &server.getCryptoProcessor().cipherSuite();
        secret_ = server.state().keySchedule->handshakeTraffic().of(victim == Victim::Client);
        openFlight();
        Messages before = splitMessages(server.state().transcript.messages());
        if (victim == Victim::Client) before.resize(2);
        transcript_ = joined(before);
    }

    /// Gives the victim these messages instead, with every Finished made right for what stands before it.
    int deliver(const Messages& messages, Packing packing) {
        std::vector<Bytes> contents;
        for (Message message : messages) {
            if (message.type == Type::Finished) {
                message.body = toBytes(tls13CryptoHKDFInstance(factory_, suite_->hash, secret_)
                                           .finishedMac(digestData(factory_, suite_->hash, transcript_)));
            }
            append(transcript_, message.encode());
            if (contents.empty() || packing == Packing::RecordEach) contents.emplace_back();
            append(contents.back(), message.encode());
        }
        return deliverRecords(contents);
    }

    int deliverRecords(const std::vector<Bytes>& contents, ContentType type = ContentType::Handshake) {
        for (const Bytes& content : contents) {
            Bytes record(kRecordHeaderLength + content.size() + 1 + sealer_.tagLength());
            sealer_.Encrypt(type, content, record);
            pipe_.inject(record);
        }
        return victim_.init();
    }

    Message& find(Type type) { return *std::ranges::find(flight, type, &Message::type); }
    Socket& victim() { return victim_; }
    Pipe& pipe() { return pipe_; }

    /// What the honest peer sent.
    Messages flight;

private:
    void openFlight() {
        tls13KRY opener(factory_, CipherDirection::Decrypt);
        tls13CryptoHKDFInstance expander(factory_, suite_->hash, {});
        opener.advanceKeys(KeyPhase::Handshake, *suite_, secret_, expander);
        sealer_.advanceKeys(KeyPhase::Handshake, *suite_, secret_, expander);
        Pipe unread;
        unread.write(pipe_.intercept());
        Bytes content;
        for (Record record : unread.records()) {
            if (record.type == ContentType::ApplicationData) {
                tls13Plaintext opened;
                ASSERT_TRUE(opener.Decrypt(record.type, record.body, 0, opened));
                append(content, opened.content);
            } else {
                pipe_.inject(record.encode());
            }
        }
        flight = splitMessages(content);
    }

    std::unique_ptr<ConnectionPair> pair_;
    Socket& victim_;
    Pipe& pipe_;
    const ZELKRYCompositeAlgorithmFactory& factory_ = defaultAlgorithmFactory();
    const tls13CipherSuite* suite_;
    DigestValue secret_;
    tls13KRY sealer_{factory_, CipherDirection::Encrypt};
    Bytes transcript_;
};

class Tls13Hostile : public testing::Test, protected Tls13Ends {
protected:
    Tls13Hostile() { both(ZEL_USE_IO_EVENTS_HANDSHAKE).both(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE); }

    static void expectRefusal(Socket& socket, int status, int expectedStatus, std::optional<Alert> alert) {
        EXPECT_EQ(status, expectedStatus);
        EXPECT_EQ(socket.alertSent(), alert ? toWire(*alert) : -1);
        expectDead(socket);
    }

    static void expectDead(Socket& socket) {
        EXPECT_EQ(socket.write("secret"), ZEL_INVALID_STATE);
        EXPECT_EQ(socket.read().status, ZEL_INVALID_STATE);
    }
};

using Change = std::function<void(Messages&)>;

std::vector<std::pair<std::string, Change>> everyChange(size_t count, const Messages& strangers = kStrangers) {
    std::vector<std::pair<std::string, Change>> changes;
    for (size_t i = 0; i <= count; ++i) {
        for (const Message& stranger : strangers) {
            changes.emplace_back(concat("inject ", stranger.type, " at ", i),
                                 [=](Messages& flight) { flight.insert(flight.begin() + i, stranger); });
        }
        if (i == count) break;
        changes.emplace_back(concat("drop ", i), [=](Messages& flight) { flight.erase(flight.begin() + i); });
        changes.emplace_back(concat("repeat ", i),
                             [=](Messages& flight) { flight.insert(flight.begin() + i, Message(flight[i])); });
        if (i == 0) continue;
        changes.emplace_back(concat("swap ", i), [=](Messages& flight) { std::swap(flight[i - 1], flight[i]); });
    }
    return changes;
}

TEST_F(Tls13Hostile, NoChangedFlightIsAccepted) {
    // The resumed handshake has flights of its own.
    Tls13Ends resuming;
    resuming.both(ZEL_USE_IO_EVENTS_HANDSHAKE).both(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    resuming.connected(ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
    Tls13Ends* const plain = this;
    for (const auto& [victim, ends] : {std::pair{Victim::Client, plain},
                                       {Victim::Server, plain},
                                       {Victim::Client, &resuming},
                                       {Victim::Server, &resuming}}) {
        for (const Packing packing : {Packing::RecordEach, Packing::OneRecord}) {
            Forger control(*ends, victim);
            ASSERT_EQ(control.deliver(control.flight, packing), ZEL_OK);
            EXPECT_EQ(control.victim().resumed(), ends == &resuming);

            for (const auto& [name, change] : everyChange(control.flight.size())) {
                SCOPED_TRACE(
                    concat("victim ", victim, ", resumed ", ends == &resuming, ", packing ", packing, ": ", name));
                Forger forger(*ends, victim);
                Messages changed = forger.flight;
                change(changed);
                forger.pipe().closed = true;
                const int status = forger.deliver(changed, packing);
                // What follows a complete flight in a record of its own is no part of the handshake.
                const bool complete = changed.size() > forger.flight.size() && packing == Packing::RecordEach &&
                                      std::ranges::equal(std::span(changed).first(forger.flight.size()), forger.flight,
                                                         {}, &Message::type, &Message::type);
                EXPECT_EQ(status == ZEL_OK, complete);
                if (complete) {
                    EXPECT_EQ(forger.victim().read().status, ZEL_ERROR_CRYPTO);
                } else {
                    EXPECT_EQ(forger.victim().init(), ZEL_INVALID_STATE);
                }
                expectDead(forger.victim());
            }
        }
    }
}

TEST_F(Tls13Hostile, EachFaultInAFlightHasItsAlert) {
    struct Case {
        const char* name;
        std::function<void(Forger&)> change;
        int status;
        std::optional<Alert> alert;
    };
    const auto scheme = [](uint16_t code) {
        return [=](Forger& f) { writeBigEndian(std::span(f.find(Type::CertificateVerify).body).first(2), code); };
    };
    const auto certificate = [](std::function<void(TLSV13Certificate&)> change) {
        return [=](Forger& f) {
            auto message = decodeWire<TLSV13Certificate>(f.find(Type::Certificate).body);
            change(message);
            f.find(Type::Certificate) = messageOf(message);
        };
    };
    const Identity stranger = makeSelfSigned({.key = KeyKind::P256});
    const Case cases[] = {
        {"wrong signature", [](Forger& f) { f.find(Type::CertificateVerify).body.back() ^= 1; }, ZEL_ERROR_BAD_PEER,
         Alert::DecryptError},
        {"scheme of another curve", scheme(0x0603), ZEL_ERROR_BAD_MESSAGE, Alert::IllegalParameter},
        {"scheme of another key", scheme(0x0804), ZEL_ERROR_BAD_PEER, Alert::DecryptError},
        {"scheme not offered", scheme(0x0807), ZEL_ERROR_NO_CERTIFICATE, Alert::HandshakeFailure},
        {"scheme for certificates only", scheme(0x0401), ZEL_ERROR_CRYPTO, std::nullopt},
        {"no certificate", certificate([](auto& c) { c.certificate_list.clear(); }), ZEL_ERROR_NO_CERTIFICATE,
         Alert::BadCertificate},
        {"untrusted certificate", certificate([&](auto& c) {
             c.certificate_list = {{stranger.certificate, {}}};
         }),
         ZEL_ERROR_BAD_CERT, Alert::BadCertificate},
        {"endless chain", certificate([](auto& c) { c.certificate_list.resize(36); }), ZEL_ERROR_NO_CERTIFICATE,
         Alert::BadCertificate},
        {"truncated certificate", [](Forger& f) { f.find(Type::Certificate).body.pop_back(); }, ZEL_ERROR_UNKNOWN_ERROR,
         std::nullopt},
        {"no CertificateVerify", [](Forger& f) { f.flight.erase(f.flight.end() - 2); }, ZEL_ERROR_BAD_PEER,
         Alert::UnexpectedMessage},
        {"HelloRetryRequest", [](Forger& f) { f.flight.front() = kRetryRequest; }, ZEL_ERROR_BAD_MESSAGE,
         Alert::UnexpectedMessage},
        {"message_hash", [](Forger& f) { f.flight.front().type = Type::MessageHash; }, ZEL_ERROR_BAD_MESSAGE,
         Alert::UnexpectedMessage},
        {"surplus after Finished", [](Forger& f) { f.flight.insert(f.flight.end(), 40, kKeyUpdate); },
         ZEL_ERROR_BAD_MESSAGE, Alert::UnexpectedMessage},
    };
    for (const Victim victim : {Victim::Client, Victim::Server}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(concat("victim ", victim, ": ", c.name));
            Forger forger(*this, victim);
            c.change(forger);
            expectRefusal(forger.victim(), forger.deliver(forger.flight, Packing::OneRecord), c.status, c.alert);
        }
    }
}

TEST_F(Tls13Hostile, WrongFinishedAndAnotherConnectionsProofAreRefused) {
    for (const Victim victim : {Victim::Client, Victim::Server}) {
        Forger wrong(*this, victim);
        wrong.flight.back().body.front() ^= 1;
        expectRefusal(wrong.victim(), wrong.deliverRecords({joined(wrong.flight)}), ZEL_ERROR_BAD_MESSAGE,
                      Alert::DecryptError);

        Forger replay(*this, victim);
        expectRefusal(replay.victim(), replay.deliver(wrong.flight, Packing::RecordEach), ZEL_ERROR_BAD_PEER,
                      Alert::DecryptError);
    }
}

TEST_F(Tls13Hostile, FlightMayBeCutAnywhereButNothingMayCutIntoIt) {
    Forger cut(*this, Victim::Client);
    std::vector<Bytes> singleBytes;
    for (const uint8_t byte : joined(cut.flight)) singleBytes.push_back({byte});
    EXPECT_EQ(cut.deliverRecords(singleBytes), ZEL_OK);

    const Bytes half = {toWire(Type::Certificate), 0, 1};
    Forger interrupted(*this, Victim::Server);
    ASSERT_EQ(interrupted.deliverRecords({half}), ZEL_EVENT_IO_WANT_READ);
    interrupted.pipe().inject(plainRecord(ContentType::ChangeCipherSpec, {1}));
    expectRefusal(interrupted.victim(), interrupted.victim().init(), ZEL_ERROR_BAD_MESSAGE, Alert::UnexpectedMessage);

    for (const ContentType type : {ContentType::ApplicationData, ContentType::ChangeCipherSpec, ContentType{0}}) {
        Forger forger(*this, Victim::Server);
        expectRefusal(forger.victim(), forger.deliverRecords({{1}}, type), ZEL_ERROR_BAD_MESSAGE,
                      Alert::UnexpectedMessage);
    }
}

TEST_F(Tls13Hostile, NothingSharesARecordWithAHello) {
    withRetry();
    // The second hello of each side is the one that counts, and the first leads to the retry.
    for (const Victim victim : {Victim::Client, Victim::Server}) {
        for (const int hello : {1, 2}) {
            SCOPED_TRACE(concat("victim ", victim, ", hello ", hello));
            const auto pair = this->pair();
            const bool toClient = victim == Victim::Client;
            const Message rider =
                toClient ? messageOf(TLSV13EncryptedExtensions{}) : Message{Type::Finished, Bytes(32)};
            (toClient ? pair->toClient : pair->toServer).onRecord = [&, seen = 0](Record record) mutable {
                if (record.type == ContentType::Handshake && ++seen == hello) append(record.body, rider.encode());
                return std::vector{record};
            };
            const Outcome outcome = pair->handshake();
            expectRefusal(toClient ? pair->client : pair->server, toClient ? outcome.client : outcome.server,
                          ZEL_ERROR_BAD_MESSAGE, Alert::UnexpectedMessage);
        }
    }
}

TEST_F(Tls13Hostile, DroppedOrRepeatedHellosNeverConnect) {
    for (const bool retry : {false, true}) {
        for (const Type type : {Type::ClientHello, Type::ServerHello}) {
            for (const MessageFilter& filter : {dropping(type), repeating(type)}) {
                const auto pair = this->pair();
                pair->client.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE, retry);
                pair->toClient.onMessage = pair->toServer.onMessage = filter;
                const Outcome outcome = pair->handshake();
                EXPECT_NE(type == Type::ClientHello ? outcome.server : outcome.client, ZEL_OK);
            }
        }
    }
}

template <class Hello>
struct HelloCase {
    const char* name;
    /// Counted from 1. With `retry` the first is the HelloRetryRequest, or the hello that draws it.
    int which;
    bool retry;
    std::function<void(Hello&)> change;
    int status;
    std::optional<Alert> alert;

    MessageFilter filter() const {
        return altering(Hello::kType, [this, seen = 0](Bytes& body) mutable {
            if (++seen != which) return;
            auto hello = decodeWire<Hello>(body);
            change(hello);
            body = encodeWire(hello);
        });
    }
};

TEST_F(Tls13Hostile, ClientJudgesTheServersHellos) {
    clients.suites(Protocol::Tls13, concat(kAes128, ',', kAes256));
    servers.suites(Protocol::Tls13, kAes128);
    const auto sentinel = [](uint8_t last) {
        return [=](TLSV13ServerHello& hello) {
            std::ranges::copy(std::string("DOWNGRD") + static_cast<char>(last), hello.random.end() - 8);
            hello.extensions.clear();
        };
    };
    const auto version = [](auto& hello) { hello.legacy_version.minor = 4; };
    constexpr int kBadMessage = ZEL_ERROR_BAD_MESSAGE;
    const HelloCase<TLSV13ServerHello> cases[] = {
        {"downgrade to 1.2", 1, false, sentinel(1), kBadMessage, Alert::IllegalParameter},
        {"downgrade to 1.1", 1, false, sentinel(0), kBadMessage, Alert::IllegalParameter},
        {"echo", 1, false, [](auto& h) { h.legacy_session_id_echo.clear(); }, kBadMessage, Alert::IllegalParameter},
        {"suite", 1, false, [](auto& h) { h.cipher_suite = 0x1303; }, kBadMessage, Alert::IllegalParameter},
        {"compression", 1, false, [](auto& h) { h.legacy_compression_method = 1; }, kBadMessage,
         Alert::IllegalParameter},
        {"version", 1, false, version, ZEL_ERROR_BAD_PEER, Alert::HandshakeFailure},
        {"version of a retry", 1, true, version, kBadMessage, Alert::IllegalParameter},
        {"suite after a retry", 2, true, [](auto& h) { h.cipher_suite = 0x1302; }, kBadMessage,
         Alert::IllegalParameter},
        {"second retry", 2, true, [](auto& h) { h.random = kHelloRetryRequestRandom; }, ZEL_ERROR_BAD_PEER,
         Alert::UnexpectedMessage},
        {"zero key share", 1, false,
         [](auto& h) { std::ranges::fill(std::span(h.extensions.back().extension_data).last(32), 0); }, kBadMessage,
         Alert::IllegalParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pair = this->pair();
        pair->client.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE, c.retry);
        pair->toClient.onMessage = c.filter();
        expectRefusal(pair->client, pair->handshake().client, c.status, c.alert);
    }
}

TEST_F(Tls13Hostile, ServerJudgesTheClientsHellos) {
    const HelloCase<TLSV13ClientHello> cases[] = {
        {"suites", 1, false, [](auto& h) { h.cipher_suites = {0xC02F}; }, ZEL_ERROR_NO_CIPHERS,
         Alert::HandshakeFailure},
        {"compression", 1, false, [](auto& h) { h.legacy_compression_methods.push_back(1); }, ZEL_ERROR_BAD_MESSAGE,
         Alert::IllegalParameter},
        {"version", 1, false, [](auto& h) { h.legacy_version.minor = 1; }, ZEL_ERROR_BAD_PEER, Alert::HandshakeFailure},
        {"new random", 2, true, [](auto& h) { h.random[0] ^= 1; }, ZEL_ERROR_BAD_PEER, std::nullopt},
        {"new id", 2, true, [](auto& h) { h.legacy_session_id.clear(); }, ZEL_ERROR_BAD_PEER, std::nullopt},
        {"new suites", 2, true, [](auto& h) { h.cipher_suites = {0x1303}; }, ZEL_ERROR_NO_CIPHERS,
         Alert::HandshakeFailure},
        {"fallback after a retry", 2, true, [](auto& h) { h.extensions.clear(); }, ZEL_ERROR_BAD_PEER,
         Alert::UnexpectedMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pair = this->pair();
        pair->client.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE, c.retry);
        pair->toServer.onMessage = c.filter();
        expectRefusal(pair->server, pair->handshake().server, c.status, c.alert);
    }
}

TEST_F(Tls13Hostile, ServerJudgesItsFirstRecords) {
    const auto inRecords = [](ByteView stream) {
        Bytes records;
        for (size_t at = 0; at < stream.size(); at += kMaxPlaintextLength) {
            const ByteView part = stream.subspan(at, std::min(kMaxPlaintextLength, stream.size() - at));
            append(records, plainRecord(ContentType::Handshake, toBytes(part)));
        }
        return records;
    };
    TLSV13ClientHello hugeOldHello;
    hugeOldHello.cipher_suites.resize(32767);
    const std::tuple<const char*, Bytes, int, std::optional<Alert>> cases[] = {
        {"unknown type", plainRecord(ContentType::Heartbeat, {1}), ZEL_ERROR_BAD_MESSAGE, Alert::DecodeError},
        {"data", plainRecord(ContentType::ApplicationData, {1}), ZEL_ERROR_BAD_MESSAGE, Alert::UnexpectedMessage},
        {"bad ChangeCipherSpec", plainRecord(ContentType::ChangeCipherSpec, {2}), ZEL_ERROR_BAD_MESSAGE,
         Alert::UnexpectedMessage},
        {"long alert", plainRecord(ContentType::Alert, {2, 40, 0}), ZEL_ERROR_BAD_MESSAGE, Alert::DecodeError},
        {"warning", plainRecord(ContentType::Alert, {1, 90}), ZEL_ERROR_SOCKET_CLOSED, std::nullopt},
        {"long record", plainRecord(ContentType::Handshake, Bytes(16636)), ZEL_INVALID_STATE, std::nullopt},
        {"long message", inRecords(Message{Type::ClientHello, Bytes(200000)}.encode()), ZEL_ERROR_BAD_MESSAGE,
         Alert::DecodeError},
        {"long hello to hand on", inRecords(encodeHandshake(hugeOldHello)), ZEL_ERROR_BAD_MESSAGE, Alert::DecodeError},
    };
    for (const auto& [name, bytes, status, alert] : cases) {
        SCOPED_TRACE(name);
        const auto pair = this->pair();
        pair->toServer.inject(bytes);
        expectRefusal(pair->server, pair->server.init(), status, alert);
    }
}

TEST_F(Tls13Hostile, StrayMessagesAfterTheHandshakeEndTheConnection) {
    const Message& ticket = kStrangers.back();
    const Message certificate = messageOf(TLSV13Certificate{});
    const std::tuple<const char*, Victim, Messages, Alert> cases[] = {
        {"HelloRetryRequest", Victim::Client, {kRetryRequest}, Alert::UnexpectedMessage},
        {"HelloRetryRequest", Victim::Server, {kRetryRequest}, Alert::UnexpectedMessage},
        {"ticket", Victim::Server, {ticket}, Alert::UnexpectedMessage},
        {"certificate", Victim::Client, {certificate}, Alert::UnexpectedMessage},
        {"unasked certificate", Victim::Server, {certificate}, Alert::UnexpectedMessage},
        {"message behind a key update", Victim::Client, {kKeyUpdate, ticket}, Alert::UnexpectedMessage},
        {"unknown key update", Victim::Server, {{Type::KeyUpdate, {2}}}, Alert::IllegalParameter},
    };
    for (const auto& [name, victim, messages, alert] : cases) {
        SCOPED_TRACE(name);
        const auto pair = connected();
        Socket& target = victim == Victim::Client ? pair->client : pair->server;
        Socket& peer = victim == Victim::Client ? pair->server : pair->client;
        sendRecord(peer, ContentType::Handshake, joined(messages));
        expectRefusal(target, target.read().status, ZEL_ERROR_BAD_MESSAGE, alert);
        EXPECT_EQ(peer.read().status, ZEL_ERROR_SOCKET_CLOSED);
        EXPECT_EQ(peer.alertReceived(), toWire(alert));
    }
}

// RFC 8446, section 4: a message that does not parse ends the connection with decode_error.
TEST_F(Tls13Hostile, MalformedMessagesAfterTheHandshakeDrawDecodeError) {
    clients.set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    const std::tuple<const char*, Victim, Message> cases[] = {
        {"empty key update", Victim::Server, {Type::KeyUpdate, {}}},
        {"empty key update", Victim::Client, {Type::KeyUpdate, {}}},
        {"empty ticket", Victim::Client, {Type::NewSessionTicket, {}}},
        {"cut ticket", Victim::Client, {Type::NewSessionTicket, {0, 0, 0, 1, 0, 0, 0, 2, 1}}},
    };
    for (const auto& [name, victim, message] : cases) {
        SCOPED_TRACE(name);
        const auto pair = connected();
        Socket& target = victim == Victim::Client ? pair->client : pair->server;
        Socket& peer = victim == Victim::Client ? pair->server : pair->client;
        sendRecord(peer, ContentType::Handshake, message.encode());
        expectRefusal(target, target.read().status, ZEL_ERROR_BAD_MESSAGE, Alert::DecodeError);
        EXPECT_EQ(peer.read().status, ZEL_ERROR_SOCKET_CLOSED);
        EXPECT_EQ(peer.alertReceived(), toWire(Alert::DecodeError));
    }
}

TEST_F(Tls13Hostile, RecordsThatAreNotTheSendersEndTheConnection) {
    const auto replaced = [](Record other) { return [=](const Record&) { return std::vector{other}; }; };
    const std::tuple<const char*, RecordFilter, int, Alert> cases[] = {
        {"changed", [](Record r) { return r.body[0] ^= 1, std::vector{r}; }, ZEL_ERROR_CRYPTO, Alert::BadRecordMac},
        {"shorter than a tag", [](Record r) { return r.body.resize(3), std::vector{r}; }, ZEL_ERROR_CRYPTO,
         Alert::BadRecordMac},
        {"plain close_notify", replaced({ContentType::Alert, kLegacyVersion, {1, 0}}), ZEL_ERROR_CRYPTO,
         Alert::BadRecordMac},
        {"ChangeCipherSpec", replaced({ContentType::ChangeCipherSpec, kLegacyVersion, {1}}), ZEL_ERROR_BAD_MESSAGE,
         Alert::UnexpectedMessage},
    };
    for (const auto& [name, filter, status, alert] : cases) {
        SCOPED_TRACE(name);
        const auto pair = connected();
        pair->toServer.onRecord = filter;
        EXPECT_EQ(pair->client.write("data"), ZEL_OK);
        expectRefusal(pair->server, pair->server.read().status, status, alert);
        EXPECT_EQ(pair->client.read().status, ZEL_ERROR_SOCKET_CLOSED);
        EXPECT_EQ(pair->client.alertReceived(), toWire(alert));
    }
}

TEST_F(Tls13Hostile, ChangedRecordOfTheHandshakeDrawsBadRecordMac) {
    for (const Victim victim : {Victim::Client, Victim::Server}) {
        SCOPED_TRACE(concat("victim ", victim));
        const auto pair = this->pair();
        const bool toClient = victim == Victim::Client;
        (toClient ? pair->toClient : pair->toServer).onRecord = [](Record record) {
            if (record.type == ContentType::ApplicationData) record.body.back() ^= 1;
            return std::vector{record};
        };
        const Outcome outcome = pair->handshake();
        expectRefusal(toClient ? pair->client : pair->server, toClient ? outcome.client : outcome.server,
                      ZEL_ERROR_CRYPTO, Alert::BadRecordMac);
    }
}

TEST_F(Tls13Hostile, LateCertificateCountsOnlyOnceProved) {
    const auto answer = [](ConnectionPair& pair, uint8_t contextChange, size_t cut = 0) {
        EXPECT_EQ(pair.server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
        const Message request = splitMessages(asBytes(pair.server.get(ZEL_HANDSHAKE_TRANSCRIPT))).back();
        TLSV13Certificate certificate{decodeWire<TLSV13CertificateRequest>(request.body).certificate_request_context,
                                      {{clientIdentity().certificate, {}}}};
        certificate.certificate_request_context.back() ^= contextChange;
        Bytes body = encodeWire(certificate);
        body.resize(body.size() - cut);
        sendRecord(pair.client, ContentType::Handshake, Message{Type::Certificate, body}.encode());
    };
    const auto unmatched = connected();
    answer(*unmatched, 1);
    expectRefusal(unmatched->server, unmatched->server.read().status, ZEL_ERROR_BAD_MESSAGE, Alert::IllegalParameter);
    // A message that does not parse raises no alert of its own, yet the client must hear of the failure.
    const auto malformed = connected();
    answer(*malformed, 0, 1);
    expectRefusal(malformed->server, malformed->server.read().status, ZEL_ERROR_BAD_MESSAGE, Alert::UnexpectedMessage);

    const std::pair<ContentType, Bytes> evasions[] = {
        {ContentType::ApplicationData, {'x'}},
        {ContentType::Handshake, Message{Type::Finished, Bytes(32)}.encode()},
    };
    for (const auto& [type, content] : evasions) {
        const auto pair = connected();
        answer(*pair, 0);
        EXPECT_EQ(pair->server.read().status, ZEL_EVENT_IO_WANT_READ);
        EXPECT_EQ(pair->server.peerCertificate(), Bytes());
        sendRecord(pair->client, type, content);
        expectRefusal(pair->server, pair->server.read().status, ZEL_ERROR_BAD_MESSAGE, Alert::UnexpectedMessage);
    }
}

TEST_F(Tls13Hostile, NoChangedLateAuthenticationIsAccepted) {
    // A client may update its keys between exchanges, so only what it can never send goes in.
    Messages strangers(kStrangers.begin() + 1, kStrangers.end());
    strangers.push_back(messageOf(TLSV13CertificateRequest{}));
    const ZELKRYCompositeAlgorithmFactory& factory = defaultAlgorithmFactory();
    auto changes = everyChange(3, strangers);
    changes.emplace_back("none", [](Messages&) {});
    for (const Packing packing : {Packing::RecordEach, Packing::OneRecord}) {
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(concat("packing ", packing, ": ", name));
            const auto pair = connected();
            ASSERT_EQ(pair->server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
            tls13ProtocolProcessor& client = processorOf(pair->client);
            tls13KRY& writeState = client.getCryptoProcessor().writeState();
            const uint64_t sequence = writeState.sequence();
            static_cast<void>(pair->client.read());
            // The honest answer is taken away, and the forger sends the changed one under the client's keys.
            ASSERT_FALSE(pair->toServer.intercept().empty());
            Messages answer = splitMessages(asBytes(pair->client.get(ZEL_HANDSHAKE_TRANSCRIPT)));
            answer.erase(answer.begin(), answer.end() - 3);
            ASSERT_EQ(answer.back().type, Type::Finished);
            writeState.setSequence(sequence);

            Messages changed = answer;
            change(changed);
            const HashAlgorithm hash = client.getCryptoProcessor().cipherSuite().hash;
            Bytes transcript = client.history().handshake();
            append(transcript, splitMessages(asBytes(pair->server.get(ZEL_HANDSHAKE_TRANSCRIPT))).back().encode());
            std::vector<Bytes> records;
            for (Message& message : changed) {
                if (message.type == Type::Finished) {
                    message.body = toBytes(tls13CryptoHKDFInstance(factory, hash, writeState.trafficSecret())
                                               .finishedMac(digestData(factory, hash, transcript)));
                }
                append(transcript, message.encode());
                if (records.empty() || packing == Packing::RecordEach) records.emplace_back();
                append(records.back(), message.encode());
            }
            for (const Bytes& record : records) sendRecord(pair->client, ContentType::Handshake, record);

            const int status = pair->server.read().status;
            const auto begins = [&](const Messages& messages) {
                const size_t count = std::min(messages.size(), changed.size());
                return std::ranges::equal(std::span(changed).first(count), std::span(messages).first(count), {},
                                          &Message::type, &Message::type);
            };
            if (changed.size() == answer.size() && begins(answer)) {
                EXPECT_EQ(status, ZEL_EVENT_IO_WANT_READ);
                EXPECT_EQ(pair->server.peerCertificate(), clientIdentity().certificate);
                EXPECT_TRUE(pair->exchange());
            } else if (changed.size() < answer.size() && begins(answer)) {
                // Part of the answer is missing, so it is still awaited.
                EXPECT_EQ(status, ZEL_EVENT_IO_WANT_READ);
                EXPECT_EQ(pair->server.peerCertificate(), Bytes());
            } else {
                EXPECT_TRUE(status != ZEL_OK && !isEvent(status)) << status;
                EXPECT_EQ(pair->server.peerCertificate(), Bytes());
                expectDead(pair->server);
            }
        }
    }
}

TEST_F(Tls13Hostile, ServerThatNeverReadsCannotPileUpAnswersToItsRequests) {
    const auto pair = connected();
    ASSERT_EQ(pair->server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
    const Bytes request = splitMessages(asBytes(pair->server.get(ZEL_HANDSHAKE_TRANSCRIPT))).back().encode();
    const auto askOften = [&] {
        for (int i = 0; i < 40; ++i) sendRecord(pair->server, ContentType::Handshake, request);
        return pair->client.read().status;
    };
    EXPECT_EQ(askOften(), ZEL_EVENT_IO_WANT_READ);
    pair->toServer.beforeWrite = [] { return EAGAIN; };
    expectRefusal(pair->client, askOften(), ZEL_ERROR_BAD_MESSAGE, Alert::UnexpectedMessage);
}

TEST_F(Tls13Hostile, PeerThatNeverReadsGetsOneAnswerToItsKeyUpdates) {
    const auto pair = connected();
    const size_t recordsBefore = pair->toClient.records().size();
    pair->toClient.beforeWrite = [] { return EAGAIN; };
    for (int i = 0; i < 100; ++i) EXPECT_EQ(pair->client.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
    EXPECT_EQ(pair->client.write("data"), ZEL_OK);
    EXPECT_EQ(pair->server.read().data, "data");
    EXPECT_EQ(pair->server.read().status, ZEL_EVENT_IO_WANT_WRITE);

    pair->toClient.beforeWrite = nullptr;
    EXPECT_EQ(pair->server.read().status, ZEL_EVENT_IO_WANT_READ);
    EXPECT_EQ(pair->toClient.records().size(), recordsBefore + 1);
    EXPECT_TRUE(pair->exchange());
}

}  // namespace
}  // namespace zel::test
