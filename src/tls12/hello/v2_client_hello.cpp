// The hellos in SSL 2.0 format: the way into that version, and into the later ones (RFC 5246, appendix E.2).

#include "environment/context.h"
#include "ssl2/clear_messages.h"
#include "ssl2/handshake.h"
#include "tls12/engine/message_order.h"
#include "tls12/engine/protocol.h"
#include "tls12/engine/stream_state.h"
#include "tls12/hello/client_hello.h"
#include "tls12/hello/hello_support.h"

namespace zel {
namespace {

using namespace zelsslProtocolDissector;

// The challenge takes up the last half of the 32-byte client random.
constexpr size_t kChallengeLength = 16;
/// The message type, the version and three lengths.
constexpr size_t kFixedLength = 9;

// The mask is passed by value, so clearing a bit here does not touch the caller's.
bool offersSsl3OrLater(ProtocolMask enabled) {
    enabled.clear(Protocol::Ssl2);
    return !enabled.empty();
}

/// Reads the rest of a record whose first five bytes were taken for a header. Can be repeated after want-read.
Result ReadV2Msg(Transport& transport, Bytes& message) {
    ZEL_TRACE_FUNCTION("ReadV2Msg");
    // The first two bytes are the SSL 2.0 header, a length with the top bit set: 80 2E is 0x802E
    // less 0x8000, so 46 bytes. The other three of the five bytes already belong to the message.
    const uint64_t header = readBigEndian(transport.headerBytes().first(kSsl2HeaderLength));
    // Refuses a header without the top bit and also a length of zero; past this point the
    // subtraction cannot wrap.
    if (header <= kSsl2ShortHeaderBit) return Error::CoreInvalidV2Header;
    const size_t length = header - kSsl2ShortHeaderBit;
    const ByteView start = transport.headerBytes().subspan(kSsl2HeaderLength);
    if (length < start.size()) {
        ZEL_TRACE_INFO("v2 length too short");
        return Error::BadPeer;
    }

    // A repeated call does this again with the same result, since the header bytes stay in the
    // transport until the record is released after a full read.
    message.resize(length);
    copyBytes(start, message.begin());
    const Result read = transport.S_Read(MutableByteView(message).subspan(start.size()));
    if (read.ok()) {
        transport.releaseRecord(false);
    } else if (read != Error::WantRead) {
        ZEL_TRACE_INFO("Read length was not as expected");
    }
    return read;
}

// Turns the message into the fields of an ordinary ClientHello. The type byte is skipped, as
// ReceiveV2() has already looked at it.
std::optional<ClientHelloFields> parseV2ClientHello(ByteView message) {
    if (message.size() < kFixedLength) {
        ZEL_TRACE_INFO("Client hello msg too short");
        return std::nullopt;
    }
    ZEL_TRACE(kTraceMessages, "V2 Client Hello: ", hexdump("HEX", message));
    ClientHelloFields hello;
    uint16_t specsLength = 0, idLength = 0, challengeLength = 0;
    zelsslData in(message.subspan(1));
    in.decode(hello.version, specsLength, idLength, challengeLength);
    // The lengths must account for the message exactly: 9 bytes of specs, no session id and a
    // challenge of 16 make 9 + 9 + 0 + 16 = 34. The sum is done in size_t, so three 16-bit lengths
    // cannot overflow it. The limit on the challenge keeps the copy below inside the random.
    if (kFixedLength + specsLength + idLength + challengeLength != message.size() || specsLength == 0 ||
        challengeLength == 0 || idLength > kMaxSessionIdLength || challengeLength > hello.random.size()) {
        ZEL_TRACE_INFO("Client hello badly formated");
        return std::nullopt;
    }
    hello.v2CipherSpecs = in.readOpaque(specsLength);
    // The id has to be read even though it is not used, because that moves the reader on to the
    // challenge.
    if (!in.readOpaque(idLength).empty()) ZEL_TRACE_ERROR("Client trying to Resume with V2 is rejected silently");
    // The challenge is aligned to the end of the random: 16 bytes land in its last 16.
    copyBytes(in.remaining(), hello.random.end() - challengeLength);
    return hello;
}

/// The specs that stand for suites of SSL 3.0 and later, two bytes each.
Bytes laterSuites(ByteView specs) {
    // A spec whose first byte is zero carries a later suite in the other two: 00 00 2F gives 00
    // 2F, while 01 00 80 is an SSL 2.0 cipher and is dropped. An incomplete spec at the end is
    // ignored.
    Bytes suites;
    for (; specs.size() >= kV2CipherSpecLength; specs = specs.subspan(kV2CipherSpecLength))
        if (specs.front() == 0) append(suites, specs.subspan(1, kV2CipherSpecLength - 1));
    return suites;
}

/// Runs the rest of an SSL 2.0 handshake, which cannot be taken up again after any failure.
Result runV2Handshake(SSLHandle& handle, ByteView peerHello) {
    StreamState& stream = *handle.stream;
    stream.ssl2 = std::make_unique<Ssl2Records>(handle.transport, handle.isServer);
    // The challenge is copied and the offered session moved out of the stream, so the handshake
    // works on values of its own. Only the client side uses them.
    const Bytes challenge = toBytes(ByteView(handle.handshake->clientRandom).last(kChallengeLength));
    const std::unique_ptr<ZelSSLSession> offered = std::move(stream.offeredV2Session);
    const Result result = handle.isServer
                              ? V2ServerHandshake(handle, *stream.ssl2, peerHello)
                              : V2ClientHandshake(handle, *stream.ssl2, peerHello, challenge, offered.get());
    if (result.failed()) handle.markFailed();
    return result;
}

}  // namespace

Result SSLV3Protocol::SendV2ClientHello() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendV2ClientHello");
    const ProtocolMask enabled = handle.enabledProtocols;
    const Bytes configured = handle.settings().d_cipherSuite.getSSLV2StyleCipherSpec(enabled);
    // The session stays aside until the answer, for only an SSL 2.0 server may resume it.
    std::unique_ptr<ZelSSLSession>& offered = stream().offeredV2Session;
    if (enabled.has(Protocol::Ssl2)) offered = findCachedV2Session(handle);
    // This format cannot offer a session of a later version.
    if (!offered && offersSsl3OrLater(enabled) && findCachedSession(handle)) return SendClientHello(false);
    handle.startNewSession();
    rememberLocalCertificate(handle);

    HandshakeState& state = handshake();
    // This is a view into the client random, so filling it also leaves the challenge where
    // runV2Handshake() looks for it later.
    const MutableByteView challenge = MutableByteView(state.clientRandom).last(kChallengeLength);
    handle.context.factory().randomBytes(challenge);
    state.clientHelloVersion =
        offersSsl3OrLater(enabled) ? getHighestVersion(enabled, false) : traitsOf(Protocol::Ssl2).wire;

    Bytes specs;
    appendSignallingSuites(handle, specs, kV2CipherSpecLength);
    append(specs, configured);
    SSLV2ClientHello hello;
    hello.client_version = state.clientHelloVersion;
    hello.cipher_specs = decodeWire<SSLV2CipherSpecs>(specs);
    if (offered) hello.session_ID = offered->sessionID;
    hello.challenge = challenge;
    const Bytes message = encodeWire(hello);
    ZEL_TRACE(kTraceMessages, "V2 Client Hello Sent: ", hexdump("HEX", frameClearMessage(message)));

    // The transcript takes the message without its record header; the framed form above is for the
    // trace.
    state.transcript.append({}, message);
    // Set before sending, because ReceiveV2() goes by this flag to tell an answer to our hello
    // from a client's first message.
    stream().sentV2Hello = true;
    ChangeState(ConnectionState::Negotiate);
    return SendClearMsg(handle, message);
}

// Handles a record in SSL 2.0 format on either side. A client that sent such a hello accepts only
// an SSL 2.0 ServerHello; otherwise the message must be a ClientHello that opens the connection,
// which leads either into the SSL 2.0 handshake or, translated, into the later protocols.
Result SSLV3Protocol::ReceiveV2() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::ReceiveV2");
    const Result read = ReadV2Msg(handle.transport, stream().v2Record);
    // The partly read record stays in the stream for the next call. On a blocking handshake
    // want-read counts as a failure like the others.
    if (read == Error::WantRead && handle.isUsingNonBlockingHandshakes()) return read;
    if (read.failed()) return refuseV2Message();

    const Bytes message = std::exchange(stream().v2Record, {});
    zelsslData in(message);
    const auto type = in.read<Ssl2MessageType>();
    if (stream().sentV2Hello) {
        if (type != Ssl2MessageType::ServerHello || !handle.enabledProtocols.has(Protocol::Ssl2))
            return refuseV2Message();
        handle.protocolManager->setProtocol(traitsOf(Protocol::Ssl2).wire);
        return runV2Handshake(handle, message);
    }
    if (handle.ssl_State != ConnectionState::Initial || type != Ssl2MessageType::ClientHello) {
        ZEL_TRACE_INFO("Unexpected V2 Msg");
        return refuseV2Message();
    }
    // The version follows the type byte that was read above, so these two reads must keep their
    // order.
    handle.protocolManager->setProtocol(in.read<ProtocolVersion>());
    if (handle.speaks(Protocol::Ssl2)) return runV2Handshake(handle, message);

    std::optional<ClientHelloFields> hello = parseV2ClientHello(message);
    if (!hello) return Error::BadPeer;
    const Bytes suites = laterSuites(hello->v2CipherSpecs);
    // Both forms of the list are kept: chooseAmongKeys() reads the two-byte suites, and
    // findCommonSuite() searches the original specs.
    hello->suites = suites;
    stream().receivedV2Hello = true;
    handshake().transcript.append({}, message);
    // This hello is answered directly, so the step that follows a ClientHello is set by hand.
    handshake().expecting = stepFor(handle, HandshakeType::ClientHello)->next;
    return current().answerClientHello(*hello);
}

// Answers in a form the peer can read: a TLS alert when the settings leave out SSL 2.0, or else an
// SSL 2.0 error. The outcome of sending that error is dropped, since the connection is refused
// either way.
Result SSLV3Protocol::refuseV2Message() {
    if (!handle.settings().d_protocolMask.has(Protocol::Ssl2))
        return refuse(Alert::UnexpectedMessage, Error::BadMessage);
    static_cast<void>(SendError(handle, Ssl2Error::NoCipher));
    ZEL_TRACE_INFO("Unexpected message");
    return Error::BadMessage;
}

}  // namespace zel
