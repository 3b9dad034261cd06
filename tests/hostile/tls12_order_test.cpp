// Messages that are dropped, repeated, swapped or injected, up to TLS 1.2.

#include "connection/ssl_handle.h"
#include "support/rogue_peer.h"
#include "support/traced_calls.h"
#include "support/two_environments.h"

namespace zel::test {
namespace {

using enum HandshakeType;

// Plays whole handshakes between a client and a server, alters what travels between them, and
// checks that the receiving end refuses. The parameterised fixture first records a genuine
// handshake for one row of kShapes; its tests then replay that handshake once per record and
// direction, tampering around that one position. The tests after it take the default or a
// hand-made set-up and aim at a single rule, mostly with a message or record filter on one pipe. A
// refusal is judged by the status of the victim and, where it matters, by the alert it sent.
constexpr char kEcdhe[] = "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256";
constexpr int kUnexpectedMessage = toWire(Alert::UnexpectedMessage);

// Both ends get the same store and so the same 32-byte key. If the keys differed, the untampered
// runs in the fixture's constructor would already fail.
void usePreSharedKey(TwoEnvironments& ends, const char* suite) {
    const TestStore store = TestStore().addKey("key", sharedIdentity()).addPreSharedKey(Bytes(32, 7));
    ends.clients.store(store);
    ends.servers.store(store);
    ends.suite(suite);
}

// Both ends name the same protocol, so the extension is agreed and the client has a NextProtocol
// message to send. NextProtocolMustHaveBeenAgreed uses this too, and takes the agreement back on
// one side.
void useNextProtocol(TwoEnvironments& ends) {
    ends.clients.set(ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION, "http/1.1");
    ends.servers.set(ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION, "http/1.1");
}

void useTickets(TwoEnvironments& ends) {
    ends.setOnBoth(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
}

// One form of the handshake to sweep. The name becomes part of the test's name, so it must be
// unique and made of letters and digits. As `configure` is a plain function pointer, the lambdas
// in kShapes cannot capture anything.
struct Shape {
    const char* name;
    Protocol version;
    void (*configure)(TwoEnvironments&);
    // When set, run() completes a handshake beforehand and expects the one under test to resume
    // that session.
    bool resumed = false;
};

// The rows differ in which messages appear: client authentication adds CertificateRequest,
// Certificate and CertificateVerify, ECDHE adds ServerKeyExchange, and a resumed handshake leaves
// out the key exchange altogether. A new row is swept by all the EveryShape tests without further
// code.
const Shape kShapes[] = {
    {"Ssl3WithClientCertificate", Protocol::Ssl3, [](TwoEnvironments& ends) { ends.authenticateClients(); }},
    {"Rsa", Protocol::Tls10, [](TwoEnvironments&) {}},
    {"EcdheWithClientCertificate", Protocol::Tls12,
     [](TwoEnvironments& ends) { ends.suite(kEcdhe).authenticateClients(); }},
    {"EcdhePsk", Protocol::Tls12,
     [](TwoEnvironments& ends) { usePreSharedKey(ends, "TLS_ECDHE_PSK_WITH_AES_128_GCM_SHA256"); }},
    {"NewTicket", Protocol::Tls12, useTickets},
    {"NextProtocol", Protocol::Tls12, useNextProtocol},
    {"ResumedById", Protocol::Tls12, [](TwoEnvironments&) {}, true},
    {"ResumedByTicket", Protocol::Tls12, useTickets, true},
};

/// Has each handshake message travel in a record of its own.
void separateMessages(Pipe& pipe) {
    // The record filters below rely on this: if several messages shared a record, dropping that
    // record would lose them all, and an offset would no longer stand for one message.
    pipe.onMessage = [](Message message) { return std::vector{std::move(message)}; };
}

class EveryShape : public testing::TestWithParam<Shape> {
protected:
    // Records the untampered handshake, in two runs because run() filters one direction at a time.
    // sweep() takes its loop bounds from these records, so they must be complete before a test
    // body starts.
    EveryShape() : ends(GetParam().version) {
        GetParam().configure(ends);
        // With I/O events on, an end that lacks input returns a status such as
        // ZEL_EVENT_IO_WANT_READ, so a run with a dropped message can end in something other than
        // ZEL_OK. With the SSLv2 hello off, the client's first message is an ordinary handshake
        // record.
        ends.setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE).clients.set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE);
        for (const bool toServer : {false, true}) {
            const int status = run(toServer, [&](Record record) {
                genuine[toServer].push_back(record);
                return std::vector{record};
            });
            // If this fails, the sweeps below prove little, since a handshake that is broken
            // anyway would also count as refused.
            EXPECT_EQ(status, ZEL_OK);
        }
    }

    /// Runs one handshake with a filter on the way to the victim, and gives the victim's status once it has also
    /// been sent data.
    int run(bool toServer, RecordFilter filter) {
        if (GetParam().resumed) {
            // Leaves a session behind for the pair below to resume. This is repeated for each run,
            // so no run depends on how the previous one ended.
            EXPECT_EQ(ResumingPair(ends).handshake(), kSuccess);
        }
        ConnectionPair pair(ends.clients, ends.servers);
        if (GetParam().resumed) pair.client.set(ZEL_PEER_ID, "server");
        Pipe& pipe = toServer ? pair.toServer : pair.toClient;
        separateMessages(pipe);
        pipe.onRecord = std::move(filter);
        const Outcome outcome = pair.handshake();
        // The filter goes as soon as the handshake is over, so the data sent below is neither
        // recorded in `genuine` nor tampered with.
        pipe.onRecord = [](Record record) { return std::vector{record}; };

        Socket& victim = toServer ? pair.server : pair.client;
        // Taken before the early return, so that a check can still read it after a refusal. An
        // alert that only the read below provokes is not in it.
        alert = victim.alertSent();
        // A good handshake status is not the end of it. If the last Finished is repeated, for
        // example, the first copy completes the handshake and the second is met only when the
        // victim reads.
        if (const int status = toServer ? outcome.server : outcome.client) return status;
        EXPECT_EQ(victim.resumed(), GetParam().resumed);
        (toServer ? pair.client : pair.server).write("data");
        return victim.read().status;
    }

    /// For each record of each direction, replaces it by what `tamper` gives and has `check` look at the victim.
    template <class Tamper, class Check>
    void sweep(Tamper tamper, Check check) {
        // Runs one new handshake per recorded record, so four records one way and three the other
        // make seven handshakes. `tamper` sees all records of the filtered direction, not just the
        // one under test.
        for (const bool toServer : {false, true}) {
            for (size_t index = 0; index < genuine[toServer].size(); ++index) {
                SCOPED_TRACE(testing::Message() << "record " << index << (toServer ? " to server" : " to client"));
                // `seen` belongs to this lambda, which is made anew for each run, so counting
                // starts at zero every time.
                const int status = run(toServer, [&, seen = size_t{0}](Record record) mutable {
                    const size_t position = seen++;
                    // The subtraction is unsigned and wraps for records ahead of the chosen one;
                    // the cast turns it back into a negative number. With index 3, position 1
                    // gives -2, position 3 gives 0 and position 4 gives 1.
                    return tamper(static_cast<ptrdiff_t>(position - index), std::move(record));
                });
                check(status, toServer, index);
            }
        }
    }

    TwoEnvironments ends;
    // Indexed by `toServer`: [0] holds the records to the client, [1] those to the server.
    std::vector<Record> genuine[2];
    // The alert that the victim of the latest run had sent by the end of its handshake. run()
    // overwrites it, so it must be read inside `check`.
    int alert = -1;
};

// Takes any failure, whether from the handshake or from the read after it. The unused parameters
// are there to fit the call in sweep().
void expectNoSuccess(int status, bool, size_t) {
    EXPECT_NE(status, ZEL_OK);
}

TEST_P(EveryShape, ADroppedMessageIsMissed) {
    // The parentheses matter: they choose the constructor that takes a count, so the vector holds
    // no copy at offset 0 and one copy elsewhere.
    sweep([](ptrdiff_t offset, Record record) { return std::vector(offset == 0 ? 0 : 1, record); }, expectNoSuccess);
}

TEST_P(EveryShape, ARepeatedMessageIsRefusedAtOnce) {
    sweep([](ptrdiff_t offset, Record record) { return std::vector(offset == 0 ? 2 : 1, record); },
          [&](int status, bool toServer, size_t index) {
              EXPECT_NE(status, ZEL_OK);
              // The order table must do it, not the Finished, which a real attacker would have made to fit.
              const auto& records = genuine[toServer];
              // Finds the first ChangeCipherSpec of the direction. Records after it are encrypted
              // under a running sequence number, so a second copy fails to decrypt and need not
              // lead to the same alert.
              const auto keyChange = std::ranges::find(records, ContentType::ChangeCipherSpec, &Record::type);
              // A second ClientHello can count as the client starting over, as
              // AClientMayStartOverOnce shows, so here only the failure is required and not the
              // alert.
              const bool isClientHello = toServer && index == 0;
              if (records.begin() + index <= keyChange && !isClientHello) {
                  EXPECT_EQ(alert, kUnexpectedMessage);
              }
          });
}

TEST_P(EveryShape, SwappedMessagesAreRefused) {
    // Lives outside the filter because it carries the record from one call to the next. With
    // records A B C and index 1, the victim receives A C B. At the last index nothing follows to
    // release it, so that run amounts to a drop, which must fail as well.
    Record held;
    sweep(
        [&](ptrdiff_t offset, Record record) {
            if (offset != 0) return offset == 1 ? std::vector{record, held} : std::vector{record};
            held = record;
            return std::vector<Record>();
        },
        expectNoSuccess);
}

TEST_P(EveryShape, AnInjectedMessageIsRefused) {
    // The made-up records carry the version of the handshake, so that the version is no reason to
    // refuse them.
    const ProtocolVersion version = traitsOf(GetParam().version).wire;
    std::vector<Record> foreign = {{ContentType::ChangeCipherSpec, version, {1}},
                                   {ContentType::ApplicationData, version, {'x'}}};
    for (const HandshakeType type :
         {ServerHello, NewSessionTicket, Certificate, ServerKeyExchange, CertificateRequest, ServerHelloDone,
          CertificateVerify, ClientKeyExchange, Finished, CertificateStatus, NextProtocol}) {
        // Twelve bytes is the length of a Finished in TLS 1.0 to 1.2. The other bodies are three
        // zero bytes.
        foreign.push_back({ContentType::Handshake, version, Message{type, Bytes(type == Finished ? 12 : 3)}.encode()});
    }
    for (const Record& injected : foreign) {
        SCOPED_TRACE(testing::PrintToString(injected.encode()));
        sweep(
            [&](ptrdiff_t offset, Record record) {
                // The extra record goes in front of the genuine one, which still follows, so
                // nothing is missing from the handshake and the injected record alone must make it
                // fail.
                return offset == 0 ? std::vector{injected, record} : std::vector{record};
            },
            expectNoSuccess);
    }
}

INSTANTIATE_TEST_SUITE_P(Tls12Order, EveryShape, testing::ValuesIn(kShapes),
                         [](const auto& info) { return info.param.name; });

// The three bytes are the length of the certificate list, here zero. A client may send this to say
// that it has no certificate; a server may not.
const Message kEmptyCertificate{Certificate, {0, 0, 0}};

// The lambda copies its arguments, so the filter may outlive this call.
MessageFilter followedBy(HandshakeType type, Message extra) {
    return [=](Message message) { return message.type == type ? std::vector{message, extra} : std::vector{message}; };
}

MessageFilter replacing(HandshakeType type, Message other) {
    return [=](Message message) { return std::vector{message.type == type ? other : message}; };
}

// The ECDHE suite makes ServerKeyExchange, which carries the server's signature, a required
// message. Without it, or without a certificate to check it against, the client must stop before
// it sends its own key exchange.
TEST(Tls12Order, AServerMustProveItsKey) {
    TwoEnvironments ends;
    ends.suite(kEcdhe);
    for (const MessageFilter& filter :
         {dropping(Certificate), dropping(ServerKeyExchange), replacing(Certificate, kEmptyCertificate)}) {
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toClient.onMessage = filter;
        EXPECT_EQ(pair.handshake().client, ZEL_ERROR_BAD_MESSAGE);
        EXPECT_EQ(pair.client.alertSent(), kUnexpectedMessage);
    }
}

TEST(Tls12Order, AClientMustProveItsKey) {
    TwoEnvironments ends;
    ends.authenticateClients(ZEL_SERVER_SESSION_WITH_CL_AUTH);
    // The third filter keeps all genuine messages and adds an empty Certificate after the real
    // one. It must not replace the certificate already received by none.
    for (const MessageFilter& filter :
         {dropping(CertificateVerify), dropping(Certificate), followedBy(Certificate, kEmptyCertificate)}) {
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toServer.onMessage = filter;
        EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_MESSAGE);
        EXPECT_EQ(pair.server.alertSent(), kUnexpectedMessage);
    }
}

// A client without a certificate must still say so, with an empty Certificate.
TEST(Tls12Order, AClientThatIsAskedForACertificateMustAnswer) {
    TwoEnvironments ends;
    // Only the type of the server's session changes, in place of authenticateClients(), so the
    // request goes to a client that was given no certificate for it.
    ends.servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
    ConnectionPair pair(ends.clients, ends.servers);
    pair.toServer.onMessage = dropping(Certificate);
    EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(pair.server.alertSent(), kUnexpectedMessage);
}

// In SSL 3.0 a client without a certificate says so with this warning. Here it follows a real
// Certificate, and CertificateVerify is dropped: a server that let the warning withdraw its demand
// would accept a certificate whose key was never proven. TLS 1.2 must not be swayed by it either.
TEST(Tls12Order, TheNoCertificateWarningDoesNotCancelCertificateVerify) {
    for (const Protocol version : {Protocol::Ssl3, Protocol::Tls12}) {
        TwoEnvironments ends(version);
        ends.authenticateClients();
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toServer.onMessage = dropping(CertificateVerify);
        pair.toServer.onRecord = [](Record record) {
            // The leading 1 is the alert level for a warning; a fatal alert would end the
            // connection by itself and prove nothing.
            const Record warning{ContentType::Alert, record.version, {1, toWire(Alert::NoCertificate)}};
            // Looks at the first message of the record only, which is enough because Certificate
            // opens the client's second flight.
            const bool isCertificate = record.type == ContentType::Handshake && record.body[0] == toWire(Certificate);
            return isCertificate ? std::vector{record, warning} : std::vector{record};
        };
        EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_MESSAGE);
        EXPECT_EQ(pair.server.alertSent(), kUnexpectedMessage);
    }
}

TEST(Tls12Order, ATicketMustHaveBeenAgreed) {
    TwoEnvironments ends;
    ConnectionPair pair(ends.clients, ends.servers);
    pair.toClient.onRecord = [](Record record) {
        // Six zero bytes are a well-formed ticket message, a lifetime of four bytes and an empty
        // ticket with a length of two. It goes just before ChangeCipherSpec, where a genuine one
        // would stand, so only the missing agreement is left as a reason to refuse.
        const Record ticket{ContentType::Handshake, record.version, Message{NewSessionTicket, Bytes(6)}.encode()};
        return record.type == ContentType::ChangeCipherSpec ? std::vector{ticket, record} : std::vector{record};
    };
    EXPECT_EQ(pair.handshake().client, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(pair.client.alertSent(), kUnexpectedMessage);
}

TEST(Tls12Order, AClientMayStartOverOnce) {
    TwoEnvironments ends(Protocol::Ssl3);
    ends.clients.set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE).set(ZEL_EXTENDED_RENEGOTIATION_INDICATION_ENABLE, ZEL_FALSE);
    ConnectionPair pair(ends.clients, ends.servers);
    // Sends the hello three times and drops whatever else the client says. The server answers the
    // first two in full, hence two ServerHelloDone messages, and refuses the third.
    pair.toServer.onMessage = [](Message message) { return std::vector(message.type == ClientHello ? 3 : 0, message); };
    EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(std::ranges::count(pair.toClient.messages(), ServerHelloDone, &Message::type), 2);
}

// The first hello and one that starts the handshake over fail with texts of their own.
TEST(Tls12Order, AFailedHelloIsTracedWithTheTextOfItsTurn) {
    // Offset of the length of the suite list: 2 bytes of version, 32 of random and 1 for the
    // length of the session ID make 35. This holds only while the session ID is empty, as in a
    // client's first hello.
    constexpr size_t kSuites = sizeof(ProtocolVersion) + sizeof(HelloRandom) + 1;
    const auto offerNoKnownSuite = [](Message message) {
        const auto suites = message.body.begin() + kSuites + 2;
        // Overwrites the suites but keeps their length, so the hello still parses. With length
        // bytes 00 04, four bytes become FF, which makes two unknown suites.
        std::fill(suites, suites + (message.body[kSuites] << 8 | message.body[kSuites + 1]), 0xFF);
        return message;
    };
    const struct {
        bool startsOver;
        const char* text;
    } cases[] = {{false, "Error in RcvClientHello"}, {true, "RcvClientHello bad return."}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        TwoEnvironments ends(Protocol::Ssl3);
        ends.clients.set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE).set(ZEL_EXTENDED_RENEGOTIATION_INDICATION_ENABLE, ZEL_FALSE);
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toServer.onMessage = [&](Message message) {
            if (message.type != ClientHello) return std::vector{message};
            // The helper takes its message by value, so the first element stays genuine and only
            // the second is spoilt.
            return row.startsOver ? std::vector{message, offerNoKnownSuite(message)}
                                  : std::vector{offerNoKnownSuite(message)};
        };
        const std::string trace = traceFileOf([&] { EXPECT_NE(pair.handshake().server, ZEL_OK); });
        EXPECT_NE(trace.find(row.text), std::string::npos);
    }
}

// A forged hello reaches the server first, then the client's own, which makes the server start
// over. A genuine hello that does not agree with the one already answered must end the handshake,
// or the forged one could steer it to an older version or a weaker suite.
TEST(Tls12Order, AHelloSentAheadOfTheClientsDowngradesNothing) {
    constexpr size_t kFixedFields = sizeof(ProtocolVersion) + sizeof(HelloRandom) + 1;
    const struct {
        // Edits the body in place. The last row cuts after the compression methods: with two
        // suites that is 35 + 2 + 4 + 2 = 43 bytes. It reads only the low byte of the suites'
        // length, so the list must stay below 256 bytes.
        void (*forge)(Bytes&);
        int status;
    } cases[] = {
        {[](Bytes&) {}, ZEL_OK},
        {[](Bytes& hello) { hello[1] = traitsOf(Protocol::Tls10).wire.minor; }, ZEL_ERROR_BAD_MESSAGE},
        // Without extensions it names no curves.
        {[](Bytes& hello) { hello.resize(kFixedFields + 2 + hello[kFixedFields + 1] + 2); }, ZEL_ERROR_BAD_MESSAGE},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        TwoEnvironments ends;
        for (Environment* end : {&ends.clients, &ends.servers})
            end->versions(ProtocolMask::of(Protocol::Tls10, Protocol::Tls12));
        // The RSA suite gives the server something to choose when the forged hello rules out ECDHE
        // with GCM. Without it, that hello would fail at once and the second one would never be
        // tried.
        ends.suite(std::string(kEcdhe) + ",TLS_RSA_WITH_AES_128_CBC_SHA").setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE);
        ends.clients.set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE).set(ZEL_EXTENDED_RENEGOTIATION_INDICATION_ENABLE, ZEL_FALSE);
        ends.servers.set(ZEL_TLS_EXTN_SUPPORTEDVERSION_SERVER_ENABLE, ZEL_FALSE);
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.client.init(), ZEL_EVENT_IO_WANT_READ);
        pair.toServer.intercept();

        const Message genuine{ClientHello, pair.toServer.message(ClientHello)};
        Message forged = genuine;
        row.forge(forged.body);
        const ProtocolVersion version{forged.body[0], forged.body[1]};
        pair.toServer.inject(Record{ContentType::Handshake, version, forged.encode()}.encode());
        // Wanting to read means that the server took the forged hello, answered it and now waits
        // for the client.
        ASSERT_EQ(pair.server.init(), ZEL_EVENT_IO_WANT_READ);
        // Keeps the answer to the forged hello from the client, which must see only the answer to
        // its own.
        pair.toClient.intercept();
        pair.toServer.inject(Record{ContentType::Handshake, version, genuine.encode()}.encode());

        // For the unchanged hello, success also shows that the server began its transcript anew:
        // the client knows of one hello and one answer, and the Finished messages cover the
        // transcript.
        EXPECT_EQ(pair.handshake().server, row.status);
        if (row.status == ZEL_OK) {
            EXPECT_EQ(pair.client.suite(), kEcdhe);
        }
    }
}

// Appends the bare header of a Finished, which announces 12 bytes, to the record of the
// ClientKeyExchange. ChangeCipherSpec then arrives in the middle of that message; if it were
// allowed, the header would have come in the clear and the body under the new keys.
TEST(Tls12Order, KeysDoNotChangeInsideAMessage) {
    TwoEnvironments ends;
    ConnectionPair pair(ends.clients, ends.servers);
    pair.toServer.onRecord = [](Record record) {
        if (record.type == ContentType::Handshake && record.body[0] == toWire(ClientKeyExchange))
            append(record.body, Bytes{toWire(Finished), 0, 0, 12});
        return std::vector{record};
    };
    EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(pair.server.alertSent(), toWire(Alert::HandshakeFailure));
}

TEST(Tls12Order, NextProtocolMustHaveBeenAgreed) {
    TwoEnvironments ends;
    useNextProtocol(ends);
    // I/O events let the two init() calls below return while they wait for the peer, which allows
    // the step in between.
    ConnectionPair pair(ends.setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE).clients, ends.servers);
    pair.client.init();
    pair.server.init();
    // Clears the flag after the server has answered, so the client still believes in the agreement
    // and sends its NextProtocol to a server that no longer expects it.
    connectionOf(pair.server).agreed.npnNegotiated = false;
    EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(pair.server.alertSent(), kUnexpectedMessage);
}

TEST(Tls12Order, AnEstablishedConnectionTakesOnlyTheRequestOfThePeersRole) {
    TwoEnvironments ends;
    // HelloRequest is for servers to send and ClientHello for clients, so both are tried in the
    // wrong direction, next to messages that belong only inside a handshake. A new pair is made
    // for each, since a refusal ends the connection.
    for (const auto& [toServer, type] : {std::pair{true, HelloRequest},
                                         {true, Finished},
                                         {true, Certificate},
                                         {false, ClientHello},
                                         {false, ServerHello},
                                         {false, NewSessionTicket}}) {
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        Socket& victim = toServer ? pair.server : pair.client;
        // The body is empty, so the message type is what the victim has to go by.
        sendRogue(toServer ? pair.client : pair.server, {type, {}});
        EXPECT_EQ(victim.read().status, ZEL_ERROR_BAD_MESSAGE);
        EXPECT_EQ(victim.alertSent(), kUnexpectedMessage);
    }
}

}  // namespace
}  // namespace zel::test
