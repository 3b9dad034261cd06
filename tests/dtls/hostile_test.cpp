// Forged, replayed and malformed datagrams.

#include <random>

#include "dtls/network.h"
#include "environment/context.h"
#include "platform/base/text.h"
#include "wire/dtls/hello.h"

namespace zel::test {
namespace {

using namespace zelsslProtocolDissector;
using enum HandshakeType;

// A server in this state has read all there was and wants more. Expecting it means that the input
// was dropped or kept without ending the handshake.
constexpr int kWaiting = ZEL_EVENT_IO_WANT_READ;
// Unlike kRequiring, this lets a client go on without a certificate.
constexpr int kAsking = ZEL_SERVER_SESSION_WITH_CL_AUTH;
constexpr int kRequiring = ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL;
/// Every message fits one datagram.
constexpr int kWideMtu = 9000;

Bytes plainHandshake(uint64_t sequence, const Bytes& fragments) {
    return makeRecord(ContentType::Handshake, 0, sequence, fragments);
}

// Nothing checks that the offset and body fit within `length`, so that tests can also build
// fragments that contradict themselves.
Bytes makeFragment(uint32_t length, uint16_t sequence, uint32_t offset, const Bytes& body,
                   HandshakeType type = ClientHello) {
    return encodeWire(DTLSV10HandshakeFragment{type, length, sequence, offset, body});
}

/// A letter of a script: the client's own (C)ertificate, (K)ey exchange, (V)erify, change of (S)pec and (F)inished, or
/// an (e)mpty Certificate or (v)erify, the (w)arning no_certificate, an unprotected (f)inished, a (h)ello or a bad
/// (s)pec change.
Bytes scripted(char letter, const Datagrams& flight, uint64_t record, uint16_t& message) {
    const auto forged = [&](HandshakeType type, ByteView body) {
        // Only forged messages use up a message number. The letters S, s, w and F leave `message`
        // as it was.
        return plainHandshake(record, makeMessage(type, message++, body));
    };
    const auto own = [&](HandshakeType type) {
        // The result is used unchecked, so a script may only name messages that the held flight
        // contains. The body is taken from a single fragment, which is why the MTU has to hold a
        // whole message.
        const auto found = std::ranges::find_if(flight, [&](const Bytes& datagram) { return carries(datagram, type); });
        return forged(type, fragmentOf(*found).body);
    };
    switch (letter) {
        case 'C': return own(Certificate);
        case 'K': return own(ClientKeyExchange);
        case 'V': return own(CertificateVerify);
        case 'S': return makeRecord(ContentType::ChangeCipherSpec, 0, record, {1});
        case 's': return makeRecord(ContentType::ChangeCipherSpec, 0, record, {1, 1});
        // The only letter sent exactly as the client protected it, so it keeps its own record
        // number and message number whatever came before it.
        case 'F': return flight.back();
        // Three zero bytes are the length of an empty certificate list.
        case 'e': return forged(Certificate, Bytes(3));
        case 'v': return forged(CertificateVerify, {});
        case 'w': return makeRecord(ContentType::Alert, 0, record, {1, 41});
        case 'f': return forged(Finished, Bytes(12));
        default: return forged(ClientHello, {});
    }
}

// The genuine Finished is message 5, after C, K and V as 2, 3 and 4. In "CKSF" message 4 is
// missing, so the server waits for it and does not fail. In "CwKSf" the forged Finished takes the
// number 4 itself, arrives where a CertificateVerify is due and ends the handshake. In "CKVsF" the
// malformed change is ignored, so the Finished of the next epoch cannot be read yet.
TEST(DtlsHostile, TheClientsFlightMustComeWholeAndInOrder) {
    const struct {
        int sessionType;
        std::string_view script;
        int status;
        // -1 stands for no alert; otherwise this is the alert's description, 10 for
        // unexpected_message and 40 for handshake_failure.
        int alert = -1;
    } cases[] = {
        {kRequiring, "CKVSF", ZEL_OK},
        {kRequiring, "CwKVSF", ZEL_OK},
        {kRequiring, "CKVsF", kWaiting},
        {kRequiring, "CKSF", kWaiting},
        {kRequiring, "CwKSF", kWaiting},
        {kRequiring, "CwKSf", ZEL_ERROR_BAD_MESSAGE, 10},
        {kRequiring, "CKwVSF", ZEL_OK},
        {kRequiring, "CKwK", ZEL_ERROR_BAD_MESSAGE, 10},
        {kRequiring, "CKVf", ZEL_ERROR_BAD_MESSAGE, 10},
        {kRequiring, "CKVSf", kWaiting},
        {kRequiring, "CKC", ZEL_ERROR_BAD_MESSAGE, 10},
        {kRequiring, "CKVC", ZEL_ERROR_BAD_MESSAGE, 10},
        {kRequiring, "CKv", ZEL_ERROR_UNKNOWN_ERROR},
        {kRequiring, "CC", ZEL_ERROR_BAD_MESSAGE, 10},
        {kRequiring, "CV", ZEL_ERROR_BAD_MESSAGE, 10},
        {kRequiring, "f", ZEL_ERROR_BAD_MESSAGE, 10},
        {kRequiring, "h", ZEL_INVALID_STATE},
        {kRequiring, "eK", ZEL_ERROR_BAD_CERT, 40},
        {kRequiring, "wK", ZEL_ERROR_BAD_CERT, 40},
        {kAsking, "K", ZEL_ERROR_BAD_MESSAGE, 10},
        {kAsking, "wK", kWaiting},
        {kAsking, "eKV", ZEL_ERROR_BAD_MESSAGE, 10},
        {ZEL_SERVER_SESSION, "e", ZEL_ERROR_BAD_MESSAGE, 10},
        {ZEL_SERVER_SESSION, "KK", ZEL_ERROR_BAD_MESSAGE, 10},
    };
    // One set of environments per session type serves all the rows of that type.
    std::map<int, Environments> environments;
    for (const int type : {kRequiring, kAsking, int{ZEL_SERVER_SESSION}})
        environments.try_emplace(type, Protocol::Dtls12, type).first->second.both(ZEL_DTLS_PMTU, kWideMtu);

    for (const auto& row : cases) {
        SCOPED_TRACE(row.script);
        Network network(environments.at(row.sessionType));
        const Datagrams flight = network.holdClientFlight();
        // The client's two hellos have taken record numbers 0 and 1 and message numbers 0 and 1.
        uint64_t record = 2;
        uint16_t message = 2;
        for (const char letter : row.script)
            network.server.inbox.push_back(scripted(letter, flight, record++, message));
        // A single step has to work through the whole script, since all of it is in the inbox
        // already.
        network.server.step();
        EXPECT_EQ(network.server.status, row.status);
        EXPECT_EQ(network.server.plainAlert(), row.alert);
    }
}

TEST(DtlsHostile, AClientRefusesAServerFlightThatIsOutOfShape) {
    const struct {
        HandshakeType replaced, by;
        int status;
        int alert = -1;
    } cases[] = {
        {HelloVerifyRequest, ServerHello, ZEL_ERROR_NO_CIPHERS},
        {ServerHello, Certificate, ZEL_ERROR_BAD_MESSAGE, 10},
        {Certificate, ServerHelloDone, ZEL_ERROR_BAD_MESSAGE, 10},
        {ServerHelloDone, Certificate, ZEL_ERROR_BAD_MESSAGE, 10},
        {ServerHelloDone, NewSessionTicket, ZEL_INVALID_STATE},
    };
    Environments environments;
    environments.both(ZEL_DTLS_PMTU, kWideMtu);
    for (const auto& row : cases) {
        Network network(environments);
        network.server.filter = [&](Bytes datagram) {
            // The byte behind the record header is the message type. Only that changes; the
            // length, message number and body stay those of the replaced message. This relies on
            // the message starting its datagram.
            if (carries(datagram, row.replaced)) datagram[DTLSV10Record::kHeaderLength] = toWire(row.by);
            return Datagrams{datagram};
        };
        EXPECT_EQ(network.settle().client, row.status);
        EXPECT_EQ(network.client.plainAlert(), row.alert);
    }
}

TEST(DtlsHostile, AnUntrustedChainIsRefusedEvenIfItsValidationWasPutOff) {
    Environments environments;
    // Gives the client a root other than the one behind the server's chain.
    environments.clients.client(makeRoot());
    for (const bool putOff : {false, true}) {
        Network network(environments);
        network.client.step();
        // Pretends that the server acknowledged a status request, which makes the client put off
        // the validation. The step before it is needed so that the handshake has begun and has
        // this state to alter.
        network.client.connection().handshake->agreed.statusRequest.acknowledged = putOff;
        // The two error codes show which path refused the chain: the check made at once or the one
        // made later.
        EXPECT_EQ(network.settle().client, putOff ? ZEL_ERROR_CERT_VALIDATION : ZEL_ERROR_BAD_CERT);
        EXPECT_EQ(network.client.plainAlert(), -1);
    }
}

TEST(DtlsHostile, ADsaKeyCannotAuthenticateAClient) {
    Environments environments(Protocol::Dtls12, kAsking);
    // Replaces the client's key with a DSA one. The client itself has to report the error, before
    // the server could judge a signature.
    environments.clients.store(TestStore().addKey("client", sharedIdentity(KeyKind::Dsa2048)));
    EXPECT_EQ(Network(environments).settle().client, ZEL_ERROR_CERTIFICATE_INVALIDSIGALG);
}

TEST(DtlsHostile, AnAuthenticButWrongFinishedEndsTheHandshake) {
    Environments environments;
    const struct {
        size_t size;
        int status, alert;
    } cases[] = {{11, ZEL_ERROR_UNKNOWN_ERROR, -1}, {12, ZEL_ERROR_BAD_PEER, 40}, {13, ZEL_ERROR_BAD_MESSAGE, -1}};
    for (const auto& [size, status, alert] : cases) {
        Network network(environments);
        const Datagrams flight = network.holdClientFlight();
        // Everything but the client's own Finished, which the one made below replaces.
        network.server.inbox.assign(flight.begin(), flight.end() - 1);
        DTLSHandle& client = network.client.connection();
        // At 12 bytes the length is right and the content, all zeros, is wrong. At 11 and 13 the
        // content starts with the genuine bytes, so that the length alone is at fault.
        Bytes verifyData = size == 12 ? Bytes() : client.clientVerifyData;
        verifyData.resize(size);
        // Written through the client's own record layer, so it decrypts properly and only its
        // content can be refused. The message number is 3, after two hellos and the
        // ClientKeyExchange, as this client sends no certificate.
        ASSERT_TRUE(
            client.writeRecord.WriteFragment(ContentType::Handshake, makeMessage(Finished, 3, verifyData)).ok());
        EXPECT_EQ(network.settle().server, status);
        EXPECT_EQ(network.server.plainAlert(), alert);
    }
}

TEST(DtlsHostile, OnlyTheRightCookieGetsAnAnswer) {
    // The first two changes spoil the cookie itself, and the others alter fields that it was
    // computed over.
    const std::function<void(DTLSV10ClientHello&)> changes[] = {
        [](auto& hello) { hello.cookie.clear(); },
        [](auto& hello) { hello.cookie.back() ^= 1; },
        [](auto& hello) { hello.random[0] ^= 1; },
        [](auto& hello) { hello.cipher_suites.pop_back(); },
    };
    Environments environments;
    Network network(environments);
    network.client.step();
    network.server.step();
    network.client.step();
    // Takes the second hello out of the inbox before the server sees it, so that the altered ones
    // can come first.
    const Bytes genuine = std::exchange(network.server.inbox, {}).front();

    // Each altered hello gets a new record number, as a repeated one would be dropped as a replay
    // before its cookie was looked at. The genuine hello still has the number 1, which is close
    // enough to 13 for the window to accept.
    uint64_t record = 10;
    for (const auto& change : changes) {
        auto hello = decodeWire<DTLSV10ClientHello>(fragmentOf(genuine).body);
        change(hello);
        network.server.inbox.push_back(plainHandshake(record++, makeMessage(ClientHello, 1, encodeWire(hello))));
        EXPECT_EQ(network.settle().server, kWaiting);
        // The one datagram is the HelloVerifyRequest, so an altered hello gets no reply at all.
        EXPECT_EQ(network.server.sent.size(), 1u);
    }
    // The altered hellos carried message number 1 as well. That the genuine one is still taken
    // shows that none of them moved the server on.
    network.server.inbox.push_back(genuine);
    EXPECT_EQ(network.settle(), kSuccess);

    // Nor does another message stand in for the hello.
    Network other(environments);
    other.client.step();
    other.server.step();
    other.client.step();
    // The Finished has the number of the awaited second hello, so it cannot be put aside as a
    // message for later.
    other.server.inbox = {plainHandshake(10, makeMessage(Finished, 1, Bytes(12)))};
    other.server.step();
    EXPECT_EQ(other.server.status, ZEL_ERROR_NO_CIPHERS);
}

// A hello that brings the right cookie is judged as a decode of the whole message and its handler judge it, whatever
// follows its compression methods, which the cookie does not cover.
TEST(DtlsHostile, WhatFollowsTheCookiesInputIsJudgedAsInAnyHello) {
    // Adds up the encoded fields that come before the extensions, which gives the offset of the
    // block's two-byte length.
    const auto blockAt = [](const Bytes& body) {
        const auto hello = decodeWire<DTLSV10ClientHello>(body);
        return wireLength(hello.client_version, hello.random, hello.session_id, hello.cookie, hello.cipher_suites,
                          hello.compression_methods);
    };
    constexpr int kNoAlert = -1;
    const struct {
        const char* name;
        std::function<void(Bytes&, size_t)> change;
        int status;
        int alert;
    } cases[] = {
        {"as sent", [](Bytes&, size_t) {}, ZEL_OK, kNoAlert},
        {"without extensions", [](Bytes& body, size_t at) { body.resize(at); }, ZEL_ERROR_BAD_PEER,
         toWire(Alert::HandshakeFailure)},
        {"with an empty block",
         [](Bytes& body, size_t at) {
             // Cuts the body where the block begins and puts a block of length 0 there.
             body.resize(at), append(body, Bytes{0, 0});
         },
         ZEL_ERROR_BAD_MESSAGE, toWire(Alert::DecodeError)},
        {"with one byte for a block", [](Bytes& body, size_t at) { body.resize(at), body.push_back(0); },
         ZEL_ERROR_UNKNOWN_ERROR, kNoAlert},
        {"with a byte after the block", [](Bytes& body, size_t) { body.push_back(0); }, ZEL_ERROR_BAD_PEER, kNoAlert},
        {"with an extension that runs past the block",
         [](Bytes& body, size_t at) {
             // Adds an extension header that announces 9 bytes and has none behind it. The block's
             // length grows by the 4 bytes of that header, so the block itself still ends where
             // the message does and only the extension is too long.
             append(body, Bytes{0xFA, 0xFA, 0, 9});
             writeBigEndian(MutableByteView(body).subspan(at, 2), readBigEndian(ByteView(body).subspan(at, 2)) + 4);
         },
         ZEL_ERROR_UNKNOWN_ERROR, kNoAlert},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Environments environments;
        Network network(environments);
        network.client.step();
        network.server.step();
        network.client.step();
        // Copies the body at once, since the datagram that it lies in is a temporary and is gone
        // after this statement.
        Bytes body = toBytes(fragmentOf(std::exchange(network.server.inbox, {}).front()).body);
        // The offset is worked out from the unchanged body, before `change` starts to cut it.
        row.change(body, blockAt(body));
        network.server.inbox.push_back(plainHandshake(10, makeMessage(ClientHello, 1, body)));
        EXPECT_EQ(network.settle().server, row.status);
        EXPECT_EQ(network.server.plainAlert(), row.alert);
    }
}

TEST(DtlsHostile, AFirstHelloThatBringsACookieIsAskedForAnother) {
    Environments environments;
    Network network(environments);
    network.client.step();
    auto hello = decodeWire<DTLSV10ClientHello>(fragmentOf(network.server.inbox.front()).body);
    // The server has issued no cookie yet, so this one cannot match. The hello must be handled
    // like any first hello, not refused.
    hello.cookie = Bytes(32, 7);
    network.server.inbox.front() = plainHandshake(0, makeMessage(ClientHello, 0, encodeWire(hello)));
    EXPECT_EQ(network.settle(), kSuccess);
}

// The times fit a secret that changes once more than 300 have passed: 1301 is 301 after 1000 and
// brings the first change, 1601 is only 300 after that, and 1602 brings the second, which forgets
// the secret behind the cookie. The checks depend on each other and have to stay in this order.
TEST(DtlsHostile, CookiesOutliveOneChangeOfSecret) {
    Environments environments;
    Network network(environments);
    network.server.step();
    CookieSecrets& secrets = network.server.connection().cookieSecrets;
    const Bytes input{1, 2, 3};
    const DigestValue cookie = secrets.makeCookie(input, 1000);
    const auto& factory = network.server.connection().context.factory();
    // A plain digest of the input, which anybody could compute, must not pass for a cookie.
    EXPECT_FALSE(secrets.verifyCookie(input, digestData(factory, HashAlgorithm::Sha256, input), 1000));
    EXPECT_TRUE(secrets.verifyCookie(input, cookie, 1301));
    EXPECT_TRUE(secrets.verifyCookie(input, cookie, 1601));
    EXPECT_FALSE(secrets.verifyCookie(input, cookie, 1602));
}

TEST(DtlsHostile, JunkBeforeTheHandshakeDoesNotStopIt) {
    constexpr uint64_t kHighest = (uint64_t{1} << 48) - 1;
    // The record header still announces 30 bytes, of which 29 are left.
    Bytes cutShort = plainHandshake(20, Bytes(30));
    cutShort.pop_back();
    // The records that claim epoch 1 take the highest numbers there are. If a record moved the
    // replay window before it was authenticated, every genuine record of that epoch would then
    // look too old. Those of epoch 0 stay within 64 of the genuine numbers for the same reason.
    // The second entry is a byte short of a record header.
    const Datagrams junk = {
        Bytes(),
        Bytes(12, 22),
        cutShort,
        makeRecord(ContentType{}, 0, 21, {1}),
        plainHandshake(22, {1, 2, 3}),
        plainHandshake(23, makeFragment(100, 0, 0, {})),
        plainHandshake(24, makeFragment(100, 0, 99, {1, 2})),
        makeRecord(ContentType::ApplicationData, 0, 25, {1}),
        makeRecord(ContentType::ChangeCipherSpec, 0, 26, {1}),
        makeRecord(ContentType::Handshake, 1, kHighest, Bytes(48)),
        makeRecord(ContentType::Handshake, 1, kHighest - 1, makeFragment(0xFFFFFF, 0, 0, {1})),
        makeRecord(ContentType::Heartbeat, 2, 0, {1}),
        makeRecord(ContentType::Alert, 0xFFFF, 0, {2, 40}),
    };
    for (const Protocol version : {Protocol::Dtls10, Protocol::Dtls12}) {
        Environments environments(version);
        Network network(environments);
        // Both ends meet the junk before any genuine datagram.
        for (End* end : {&network.client, &network.server}) end->inbox.assign(junk.begin(), junk.end());
        ASSERT_EQ(network.settle(), kSuccess);
        EXPECT_TRUE(network.exchange());
    }
}

TEST(DtlsHostile, JunkDoesNotKeepAWaitingServerAlive) {
    Environments environments;
    environments.servers.set(ZEL_USE_IO_EVENTS_HANDSHAKE, ZEL_FALSE);
    Network network(environments);
    End& server = network.server;
    uint64_t record = 0;
    int expiries = 0;
    server.onEmpty = [&]() -> int {
        // The record numbers keep rising, so the junk is not simply dropped as a replay and
        // reaches the later checks.
        const Datagrams junk = {Bytes(), Bytes(5, 22), plainHandshake(record++, makeFragment(9, 5, 0, {1})),
                                makeRecord(ContentType::Handshake, 1, record++, Bytes(40))};
        server.inbox.assign(junk.begin(), junk.end());
        // The inbox is full again each time the timer runs out. If junk counted as progress, the
        // wait would start over and the server would not give up.
        server.expireTimer(false);
        // The bound of 1000 only ends the test if the server fails to stop by itself.
        return ++expiries < 1000 ? ZEL_DTLS_IO_WOULD_BLOCK : ZEL_DTLS_IO_TIMED_OUT;
    };
    EXPECT_EQ(server.socket.init(), ZEL_ERROR_IO);
    EXPECT_LT(expiries, 30);
    EXPECT_TRUE(server.sent.empty());
}

TEST(DtlsHostile, SomeRecordsOfTheCurrentEpochEndAHandshake) {
    // Unlike the junk above, these belong to the epoch that the server is reading, and before any
    // keys are agreed nothing tells them from genuine ones. The first announces a message one byte
    // over 131,072. In the last, alert 20 is bad_record_mac, which the alert-specific option turns
    // into an error of its own.
    const std::pair<Bytes, int> cases[] = {
        {plainHandshake(0, makeFragment(131'073, 5, 0, {1})), ZEL_ERROR_BAD_MESSAGE},
        {plainHandshake(0, makeMessage(Finished, 0, Bytes(12))), ZEL_ERROR_NO_CIPHERS},
        {makeRecord(ContentType::Heartbeat, 0, 0, {1}), ZEL_ERROR_IO},
        {makeRecord(ContentType::Alert, 0, 0, {2, 20}), ZEL_ERROR_BAD_MAC},
    };
    Environments environments;
    environments.both(ZEL_ALERTSPECIFIC_ERROR);
    for (const auto& [datagram, status] : cases) {
        Network network(environments);
        network.server.inbox.push_back(datagram);
        network.server.step();
        EXPECT_EQ(network.server.status, status);
        // The server fails without sending anything, not even an alert.
        EXPECT_TRUE(network.server.sent.empty());
    }
}

TEST(DtlsHostile, NothingForgedOrReplayedTouchesAConnection) {
    Environments environments(Protocol::Dtls12, kRequiring);
    environments.both(ZEL_ENFORCE_GCM_RESTRICTION).clients.suites(Protocol::Dtls12, "TLS_RSA_WITH_AES_128_GCM_SHA256");
    Network network(environments);
    ASSERT_EQ(network.settle(), kSuccess);
    ASSERT_TRUE(network.exchange());
    const Bytes identity = network.server.socket.peerCertificate();
    const Bytes otherChain = encodeWire(zelsslDissector_Length3ByteVector(sharedIdentity().chainEntries()));

    for (End* end : {&network.client, &network.server}) {
        // Starts with a replay of everything that the peer has sent so far.
        end->inbox.assign(end->peer->sent.begin(), end->peer->sent.end());
        // Numbers from 2^32 upwards lie far beyond those in use, so the window cannot refuse them
        // as old and it is left to authentication to do so.
        uint64_t number = uint64_t{1} << 32;
        // The previous epoch, the current one and the next. With six content types and five
        // fragments this makes 90 records for each end.
        for (const uint16_t epoch : {0, 1, 2}) {
            for (uint8_t type = 20; type <= 25; ++type) {
                for (const Bytes& fragment :
                     {Bytes{1}, Bytes{2, 40}, makeFragment(0xFFFFFF, 6, 0, {1}), makeMessage(Finished, 5, Bytes(12)),
                      makeMessage(Certificate, 6, otherChain)})
                    end->inbox.push_back(makeRecord(ContentType{type}, epoch, number++, fragment));
            }
        }
    }
    const size_t written = network.server.sent.size();
    EXPECT_EQ(network.settle(), kSuccess);
    // Any reply, an alert or a repeated final flight, would show up as another datagram.
    EXPECT_EQ(network.server.sent.size(), written);
    EXPECT_EQ(network.server.socket.peerCertificate(), identity);

    // Nor does a spoiled record hide the one behind it in the same datagram.
    network.client.filter = [](Bytes datagram) {
        Bytes both = datagram;
        // The spoiled copy has the same record number as the genuine record behind it. If a failed
        // check marked the number as seen, the genuine one would be dropped as a replay.
        both.back() ^= 1;
        append(both, datagram);
        return Datagrams{both};
    };
    EXPECT_TRUE(network.exchange());

    // Even the peer itself cannot start over.
    network.client.filter = nullptr;
    // This time the chain is properly protected by the client, so it passes authentication and has
    // to be turned away by the state of the connection.
    const Bytes certificate = makeMessage(Certificate, 6, otherChain);
    ASSERT_TRUE(network.client.connection().writeRecord.WriteFragment(ContentType::Handshake, certificate).ok());
    EXPECT_TRUE(network.exchange());
    EXPECT_EQ(network.server.socket.peerCertificate(), identity);
}

TEST(DtlsHostile, ACbcRecordThatIsNotWholeBlocksIsDropped) {
    Environments environments(Protocol::Dtls10);
    Network network(environments);
    ASSERT_EQ(network.settle(), kSuccess);
    const size_t written = network.server.sent.size();
    // The first is made of whole blocks but is not authentic; the second is a byte short of 64.
    // Each read has to drop one of them and report that there is nothing to return.
    network.server.inbox = {makeRecord(ContentType::ApplicationData, 1, 5, Bytes(64)),
                            makeRecord(ContentType::ApplicationData, 1, 6, Bytes(63))};
    EXPECT_EQ(network.server.socket.read().status, ZEL_WOULD_BLOCK);
    EXPECT_EQ(network.server.socket.read().status, ZEL_WOULD_BLOCK);
    EXPECT_EQ(network.server.sent.size(), written);
    EXPECT_TRUE(network.exchange());
}

/// Anybody who can reach the port can send these, made from the record that the peer sends next, whose number they
/// take. Not one is authentic.
struct ForgedRecord {
    const char* name;
    // The record's fragment is a view into the genuine datagram, so a function that wants other
    // bytes has to build them, and returns an encoding of its own.
    std::function<Bytes(DTLSV10Record next)> forge;
    /// Its length says more than it has, or more than a datagram takes, so that nothing can follow it in one.
    bool endsDatagram = false;
};

/// The next record's header, with its epoch moved on by so much, over these bytes.
std::function<Bytes(DTLSV10Record)> over(Bytes fragment, std::optional<ContentType> type = {}, int epochs = 0) {
    return [=](DTLSV10Record next) {
        next.type = type.value_or(next.type);
        // The cast lets the sum wrap at 16 bits. From epoch 1, -1 gives 0 and 0xFFFE gives 0xFFFF.
        next.epoch = static_cast<uint16_t>(next.epoch + epochs);
        // The view refers to the copy held by this closure, which is why the record is encoded
        // before returning.
        next.fragment = fragment;
        return encodeWire(next);
    };
}

// The plain lengths lie around those that matter to a CBC or MAC check: 16 is one block, 20 a
// SHA-1 MAC, and 37 both and a byte. The first row is a repetition: forging() has the genuine
// record arrive three times, and it must be read once.
const ForgedRecord kForgedRecords[] = {
    {"the genuine record again", [](DTLSV10Record next) { return encodeWire(next); }},
    {"not whole blocks", over(Bytes(63))},
    {"the genuine record cut by a byte",
     [](DTLSV10Record next) {
         // Encoding writes the shorter length into the header, so the record is well formed and
         // only authentication can tell.
         next.fragment = next.fragment.first(next.fragment.size() - 1);
         return encodeWire(next);
     }},
    {"the genuine record and a byte",
     [](DTLSV10Record next) {
         Bytes longer = toBytes(next.fragment);
         longer.push_back(0);
         next.fragment = longer;
         return encodeWire(next);
     }},
    {"an empty datagram", [](DTLSV10Record) { return Bytes(); }, true},
    {"empty", over({})},
    {"one byte", over(Bytes(1))},
    {"one block", over(Bytes(16))},
    {"as long as a MAC", over(Bytes(20))},
    {"a block, a MAC and a byte", over(Bytes(37))},
    {"whole blocks", over(Bytes(64))},
    {"as long as a record can be", over(Bytes(kMaxPlaintextLength + kMaxCiphertextExpansion)), true},
    {"longer than any record", over(Bytes(kMaxPlaintextLength + kMaxCiphertextExpansion + 16)), true},
    {"ending early",
     [](DTLSV10Record next) {
         // The header announces 100 bytes, but 60 less the 13 of the header leaves 47.
         Bytes record = over(Bytes(100))(next);
         record.resize(60);
         return record;
     },
     true},
    {"the genuine body of another type",
     [](DTLSV10Record next) {
         next.type = next.type == ContentType::Handshake ? ContentType::ApplicationData : ContentType::Handshake;
         return encodeWire(next);
     }},
    {"the genuine body of another version",
     [](DTLSV10Record next) {
         // Turns 0xFF into 0xFD and back, which swaps DTLS 1.0 and 1.2.
         next.version.minor ^= 2;
         return encodeWire(next);
     }},
    {"the genuine body under the next number",
     [](DTLSV10Record next) {
         // Takes the number of the record after the next. It must not be marked as seen, or that
         // record would be lost when it comes.
         next.sequence_number = next.sequence_number + 1;
         return encodeWire(next);
     }},
    {"an unprotected fatal alert", over({2, 40}, ContentType::Alert)},
    {"an unprotected close_notify", over({1, 0}, ContentType::Alert)},
    {"an unprotected ChangeCipherSpec", over({1}, ContentType::ChangeCipherSpec)},
    {"an unprotected HelloRequest", over(makeMessage(HelloRequest, 0, {}), ContentType::Handshake)},
    {"an unprotected ClientHello", over(makeMessage(ClientHello, 0, Bytes(40)), ContentType::Handshake)},
    {"an unprotected fragment of too long a message", over(makeFragment(0xFFFFFF, 1, 0, {1}), ContentType::Handshake)},
    {"a heartbeat", over({1, 0, 1, 0}, ContentType::Heartbeat)},
    {"of an unknown type", over(Bytes(64), ContentType{99})},
    {"of the previous epoch", over(Bytes(63), {}, -1)},
    {"a fatal alert of the previous epoch", over({2, 40}, ContentType::Alert, -1)},
    {"of the next epoch", over(Bytes(63), {}, 1)},
    {"a fragment of too long a message in the next epoch",
     over(makeFragment(0xFFFFFF, 1, 0, {1}), ContentType::Handshake, 1)},
    {"of an epoch far ahead", over(Bytes(64), {}, 0xFFFE)},
};

/// Puts forged records before the first datagram that is protected: the forged one alone, and then in front of the
/// genuine one in the same datagram.
std::function<Datagrams(Bytes)> forging(const ForgedRecord& row) {
    // The row is held by reference and has to outlive the filter, as those of the table do. `done`
    // makes each filter act once.
    return [&row, done = false](Bytes datagram) mutable {
        // Datagrams of epoch 0 pass untouched and do not use up the filter's one turn.
        if (done || recordOf(datagram).epoch == 0) return Datagrams{datagram};
        done = true;
        const Bytes forged = row.forge(recordOf(datagram));
        Bytes both = forged;
        append(both, datagram);
        // A record that takes up the rest of its datagram would swallow the genuine one behind it,
        // so there the two travel apart.
        return row.endsDatagram ? Datagrams{forged, datagram} : Datagrams{forged, both};
    };
}

struct ProtectedBy {
    Protocol version;
    const char* suite;
    bool encryptThenMac = false;
};

/// A connection under each kind of protection, and a table of records forged for it.
class DtlsForgedRecord : public testing::TestWithParam<ProtectedBy> {
protected:
    DtlsForgedRecord() : environments_(GetParam().version) {
        const auto& [version, suite, encryptThenMac] = GetParam();
        // The flag goes straight into the option, so a row without encrypt-then-MAC switches it
        // off explicitly.
        environments_.clients.suites(version, suite).set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE, encryptThenMac);
        environments_.servers.suites(version, suite);
    }

    // Without this check a row could settle on another suite or MAC order and pass without testing
    // what it names.
    testing::AssertionResult isProtectedAsMeant(Network& network) const {
        Socket& client = network.client.socket;
        if (client.suite() != GetParam().suite) return testing::AssertionFailure() << "suite " << client.suite();
        if (client.get(ZEL_SSL_EXTN_ENCRYPTTHENMAC_NEGOTIATED) != GetParam().encryptThenMac)
            return testing::AssertionFailure() << "encrypt-then-MAC is not as meant";
        return testing::AssertionSuccess();
    }

    Environments environments_;
};

TEST_P(DtlsForgedRecord, IsDroppedAndTheConnectionGoesOn) {
    Network network(environments_);
    ASSERT_EQ(network.settle(), kSuccess);
    ASSERT_TRUE(isProtectedAsMeant(network));
    for (const ForgedRecord& row : kForgedRecords) {
        SCOPED_TRACE(row.name);
        const size_t written[] = {network.client.sent.size(), network.server.sent.size()};
        // A new filter for each row, since the previous one has done its work and would let
        // everything through.
        for (End* end : {&network.client, &network.server}) end->filter = forging(row);
        EXPECT_TRUE(network.exchange());
        // No alert, nor anything else, in answer
        EXPECT_EQ(network.client.sent.size(), written[0] + 1);
        EXPECT_EQ(network.server.sent.size(), written[1] + 1);
        EXPECT_EQ(network.settle(), kSuccess);
    }
    // Nor do they stop a renegotiation, in the old epoch or the new, where every row comes before every datagram; and
    // those forged for the next epoch spoil nothing when it comes.
    for (End* end : {&network.client, &network.server}) {
        end->filter = [](Bytes datagram) {
            Datagrams all;
            // Each forged record gets a datagram of its own here, so `endsDatagram` does not
            // matter.
            for (const ForgedRecord& row : kForgedRecords) all.push_back(row.forge(recordOf(datagram)));
            all.push_back(datagram);
            return all;
        };
    }
    network.client.status = network.client.socket.misc(ZEL_MISC_REFRESH_KEYS);
    EXPECT_EQ(network.settle(), kSuccess);
    for (End* end : {&network.client, &network.server}) {
        // The first handshake led to epoch 1 and the renegotiation to epoch 2. This shows that a
        // renegotiation took place and that settle() did not succeed merely because nothing had
        // happened.
        EXPECT_EQ(end->connection().readRecord.epoch(), 2);
        end->filter = nullptr;
    }
    EXPECT_TRUE(network.exchange());
}

TEST_P(DtlsForgedRecord, IsDroppedBeforeTheFinishedAndTheHandshakeGoesOn) {
    for (const ForgedRecord& row : kForgedRecords) {
        SCOPED_TRACE(row.name);
        Network network(environments_);
        // The first protected datagram of a handshake is the one with the Finished, so that is
        // where the filter acts.
        for (End* end : {&network.client, &network.server}) end->filter = forging(row);
        EXPECT_EQ(network.settle(), kSuccess);
        for (End* end : {&network.client, &network.server}) end->filter = nullptr;
        EXPECT_TRUE(network.exchange());
    }
}

// What comes under the peer's keys is the peer's, and ends the connection as ever.
TEST_P(DtlsForgedRecord, WhatThePeerItselfSendsStillCounts) {
    const struct {
        const char* name;
        ContentType type;
        Bytes fragment;
        int status;
    } cases[] = {
        {"a heartbeat", ContentType::Heartbeat, {1, 0, 1, 0}, ZEL_ERROR_IO},
        {"an unknown type", ContentType{99}, {1}, ZEL_ERROR_IO},
        {"a fragment of too long a message", ContentType::Handshake, makeFragment(0xFFFFFF, 1, 0, {1}),
         ZEL_ERROR_BAD_MESSAGE},
        {"a fatal alert", ContentType::Alert, {2, toWire(Alert::HandshakeFailure)}, ZEL_ERROR_SOCKET_CLOSED},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Network network(environments_);
        ASSERT_EQ(network.settle(), kSuccess);
        ASSERT_TRUE(network.client.connection().writeRecord.WriteFragment(row.type, row.fragment).ok());
        network.server.step();
        EXPECT_EQ(network.server.status, row.status);
    }
}

INSTANTIATE_TEST_SUITE_P(, DtlsForgedRecord,
                         testing::Values(ProtectedBy{Protocol::Dtls10, "TLS_RSA_WITH_AES_128_CBC_SHA"},
                                         ProtectedBy{Protocol::Dtls10, "TLS_RSA_WITH_3DES_EDE_CBC_SHA"},
                                         ProtectedBy{Protocol::Dtls10, "TLS_RSA_WITH_NULL_SHA"},
                                         ProtectedBy{Protocol::Dtls12, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA"},
                                         ProtectedBy{Protocol::Dtls12, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA", true},
                                         ProtectedBy{Protocol::Dtls12, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384", true},
                                         ProtectedBy{Protocol::Dtls12, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
                                         ProtectedBy{Protocol::Dtls12, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"}),
                         [](const auto& row) {
                             // The suffix keeps apart the two rows that share a version and a
                             // suite, as test names have to be unique. Underscores are removed
                             // because googletest reserves them in names.
                             std::string name = concat(nameOf(row.param.version), row.param.suite,
                                                       row.param.encryptThenMac ? "EncryptThenMac" : "");
                             std::erase(name, '_');
                             return name;
                         });

TEST(DtlsHostile, NoChangedByteOfAFlightGoesUnnoticed) {
    Environments environments(Protocol::Dtls12, kRequiring);
    std::mt19937 random(1);
    for (int round = 0; round < 60; ++round) {
        Network network(environments);
        End& end = round % 2 ? network.client : network.server;
        // From 2 to 6, compared with the number of datagrams that the end has sent.
        const size_t victim = 2 + random() % 5;
        bool mustFail = false;
        end.filter = [&](Bytes datagram) {
            if (end.sent.size() != victim) return Datagrams{datagram};
            // Half of the changes hit the two headers, where they may also pass for a loss.
            constexpr size_t kHeaders = DTLSV10Record::kHeaderLength + DTLSV10HandshakeFragment::kHeaderLength;
            // Rounds 0 and 1 of every four stay within the 25 bytes of headers and rounds 2 and 3
            // may hit any byte, so both ends, which alternate, get both kinds.
            const size_t offset = random() % (round % 4 < 2 ? std::min(kHeaders, datagram.size()) : datagram.size());
            mustFail = offset >= kHeaders;
            // The mask is between 1 and 255 and so always changes the byte.
            datagram[offset] ^= static_cast<uint8_t>(1 + random() % 255);
            return Datagrams{datagram};
        };
        const Outcome outcome = network.settle();
        // A changed body must keep both ends from success. For a changed header, or if the chosen
        // datagram was not reached, either outcome is allowed.
        EXPECT_FALSE(mustFail && (outcome.client == ZEL_OK || outcome.server == ZEL_OK)) << round;
    }
}

TEST(DtlsHostile, AFloodLeavesLittleBehind) {
    Environments environments;
    Network network(environments);
    // Message numbers run from 1 to 1000. Number 0, for which the server waits, is missing, so
    // nothing can be completed and dropped from the windows on that account.
    for (uint16_t i = 0; i < 1000; ++i) {
        for (const uint16_t epoch : {0, 1})
            network.server.inbox.push_back(
                makeRecord(ContentType::Handshake, epoch, i, makeFragment(9, i + 1, 0, {1})));
    }
    network.server.step();
    ASSERT_EQ(network.server.status, kWaiting);
    // Of the 2000 datagrams each window keeps 64 records, however many more arrive.
    EXPECT_EQ(network.server.connection().handshakeWindow.records().size(), 64u);
    EXPECT_EQ(network.server.connection().recordWindow.records().size(), 64u);
}

TEST(DtlsReassembly, ChainsOnlyFittingFragmentsAtExactOffsets) {
    struct Piece {
        uint32_t offset, size, length = 30;
        HandshakeType type = ClientHello;
    };
    // A piece counts only if it starts exactly where the chain so far ends: after 0 to 10, one at
    // 5 does not help although it reaches 30. In the last row the first three pieces hold 10 + 29
    // + 28 = 67 bytes, more than twice 30, so the first is forgotten and the piece at 10 has
    // nothing to follow. The third row stays below 60 with 55 and completes.
    const struct {
        const char* name;
        std::vector<Piece> pieces;
        bool completes;
    } cases[] = {
        {"any order, repeated", {{20, 10}, {0, 10}, {0, 10}, {10, 10}}, true},
        {"overlapping", {{0, 10}, {5, 25}}, false},
        {"overlapping, then exact", {{0, 10}, {5, 25}, {10, 20}}, true},
        {"past the end", {{0, 10}, {10, 21}}, false},
        {"another length", {{0, 10}, {10, 20, 31}}, false},
        {"another type", {{0, 10}, {10, 20, 30, Finished}}, false},
        {"forgotten over twice the length", {{0, 10}, {1, 29}, {2, 28}, {10, 20}}, false},
    };
    for (const auto& row : cases) {
        zelDTLSSlidingWindow window;
        DTLSV10HandshakeReadProcessor processor;
        uint64_t record = 0;
        for (const Piece& piece : row.pieces) {
            // Looks before each piece is added, so the message may become complete with the last
            // piece only.
            EXPECT_FALSE(processor.collect(window)) << row.name;
            // Each record also holds the whole of the next message.
            Bytes fragments = makeFragment(piece.length, 0, piece.offset, Bytes(piece.size), piece.type);
            append(fragments, makeMessage(ServerHelloDone, 1, {}));
            window.putRecord(record++, fragments);
        }
        EXPECT_EQ(processor.collect(window).has_value(), row.completes) << row.name;
        // Moves on to message 1 even if message 0 is incomplete. Each record carried message 1
        // whole behind its fragment, so it has to be found in either case.
        processor.advance();
        EXPECT_TRUE(processor.collect(window)) << row.name;
    }
}

TEST(DtlsReplayWindow, AcceptsEachOfTheLatestNumbersOnce) {
    // The large steps check that numbers are compared in full. In their low 32 bits 4 * kFar is 0
    // and 2 * kFar + 1 is 1, so a 32-bit comparison would take the older number for the newer.
    constexpr uint64_t kFar = uint64_t{1} << 31;
    // The window covers the highest number and the 63 below it. After 100 that is 37 to 100, so 37
    // is new and 36 too old; after 164 it is 101 to 164, so 101 is new and 100 too old.
    const std::pair<uint64_t, bool> steps[] = {
        {0, true},    {0, false},         {64, true},   {0, false},  {100, true},      {100, false},
        {37, true},   {37, false},        {36, false},  {64, false}, {164, true},      {101, true},
        {100, false}, {kFar + 200, true}, {199, false}, {0, false},  {4 * kFar, true}, {2 * kFar + 1, false},
    };
    zelsslSlidingWindow window;
    for (const auto& [number, isNew] : steps) EXPECT_EQ(window.update(number), isNew) << number;
}

}  // namespace
}  // namespace zel::test
