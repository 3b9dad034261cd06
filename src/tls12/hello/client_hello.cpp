// The client's hello.

#include <charconv>

#include "certificates/certificate_testers.h"
#include "environment/context.h"
#include "tls12/engine/protocol.h"
#include "tls12/extensions/hello_extensions.h"
#include "tls12/hello/client_hello.h"
#include "tls12/hello/hello_support.h"

namespace zel {
namespace {

using namespace zelsslProtocolDissector;

// Only a reservation, not a limit: a longer hello makes the buffer grow.
constexpr size_t kUsualHelloSize = 512;
/// The length in front of the list of suites.
constexpr size_t kSuiteListLengthSize = 2;

/// Leaves the connection with the session to resume, or with a new one that inherits nothing.
void settleOfferedSession(SSLHandle& handle) {
    ZelSSLSession& session = *handle.session;
    if (!session.isNew) {
        // A cached session is offered only while the local certificate is unchanged. After a
        // change its cache entry is deleted, and control falls through to a new session.
        if (!SSLLocalCertificateChangedTester(handle, session)) return;
        handle.context.sidCache().Delete(session);
    }
    handle.startNewSession();
    // Comes after startNewSession, because the digest is written into whatever handle.session is
    // at that moment.
    rememberLocalCertificate(handle);
}

/// For testing peers, a decimal number such as 303 can stand in for the version.
ProtocolVersion offeredVersion(const SSLHandle& handle) {
    constexpr int kMinorRange = 100;
    const std::string& text = handle.environment().d_testClientHelloVersionTolerance;
    int number = 0;
    const bool datagram = handle.protocol().traits().datagram;
    // 303 splits into 303 / 100 = 3 and 303 % 100 = 3, the version bytes of TLS 1.2; 301 gives 3
    // and 1, TLS 1.0. An empty or non-numeric text fails to parse, so the highest enabled version
    // is used, as it is for datagrams whatever the text says.
    if (!datagram && std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc())
        return {static_cast<uint8_t>(number / kMinorRange), static_cast<uint8_t>(number % kMinorRange)};
    return getHighestVersion(handle.enabledProtocols, datagram);
}

/// Appends the list of suites, its length in front.
void appendOfferedSuites(SSLHandle& handle, Bytes& hello) {
    const Bytes configured = handle.settings().d_cipherSuite.getSSLV3StyleCipherSpec(handle.enabledProtocols);
    const size_t start = hello.size();
    // Holds the place of the length, which fillInLength writes at `start` once the whole list is
    // known.
    hello.resize(start + kSuiteListLengthSize);
    appendSignallingSuites(handle, hello, kSuiteIdLength);
    const ZelSSLSession& session = *handle.session;
    // A server that resumes must answer with the session's own suite, and acceptSuite refuses a
    // different one. It is therefore offered even if the configuration no longer holds it, but not
    // twice if it does.
    if (!session.isNew && !CipherSuite::offerHas(configured, session.cipher()))
        appendBigEndian(hello, session.cipher(), kSuiteIdLength);
    append(hello, configured);
    fillInLength(hello, start);
}

/// Appends the list of compression methods, its length in front.
void appendOfferedCompression(const SSLHandle& handle, Bytes& hello) {
    const auto offer = [&hello](std::initializer_list<uint8_t> methods) {
        appendWire(hello, zelsslDissector_Vector<1, ByteView>(ByteView(methods.begin(), methods.size())));
    };
    // Resumption keeps the session's compression method, so that is the sole one offered.
    if (!handle.session->isNew) return offer({toWire(handle.session->compressionMethod)});
    // Deflate stands ahead of Null because the list is in order of preference. Null stays in the
    // list so that a server without Deflate can still agree.
    if (handle.environment().d_clientDeflate && !handle.provenSession().longTermSupport)
        return offer({toWire(CompressionMethod::Deflate), toWire(CompressionMethod::Null)});
    offer({toWire(CompressionMethod::Null)});
}

}  // namespace

bool findCachedSession(SSLHandle& handle) {
    // Find works on handle.session in place, so the look-up starts from a blank session.
    handle.startNewSession();
    // An application's cache may answer with a session of any version.
    const bool found = handle.context.sidCache().Find(*handle.session) &&
                       handle.session->majorVersion == kSsl3Generation &&
                       !handle.session->hasVersion(traitsOf(Protocol::Tls13).wire);
    if (found) {
        ZEL_TRACE_INFO("Session found in cache");
        // The rest of the client code tells an offered session from a new one by this flag: it
        // decides the suites, the compression methods and whether the server's answer can mean
        // resumption.
        handle.session->isNew = false;
    } else {
        // A hit of the wrong version has already filled the session, so it is replaced rather than
        // left half usable.
        handle.startNewSession();
    }
    return found;
}

void appendSignallingSuites(const SSLHandle& handle, Bytes& suites, size_t width) {
    const ZELSSLEnvHandle& environment = handle.environment();
    // The renegotiation value is for a connection that has not yet agreed on secure renegotiation;
    // once it has, a further hello leaves the value out.
    if (environment.d_extendedRenegotiationIndicationEnable && environment.d_extendedRenegotiationIndicationScsv &&
        !handle.agreed.secureRenegotiation) {
        appendBigEndian(suites, kRenegotiationInfoScsv, width);
    }
    if (environment.d_fallbackScsvClient) appendBigEndian(suites, kFallbackScsv, width);
}

// The session is settled before a byte is written, since the id, the suites and the compression
// methods are all read from it. Without `checkCache`, the session that the connection already
// holds goes through the same certificate test.
Result SSLV3Protocol::SendClientHello(bool checkCache) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendClientHello");
    if (checkCache) {
        ZEL_TRACE_INFO("Direct V3 hello check cache");
        if (!findCachedSession(handle)) ZEL_TRACE_INFO("Session NOT found in cache");
    }
    // A client may have no certificate at all. checkSuiteBKey would refuse that in the Suite B
    // modes, so it is called only when there is a key to judge.
    if (getLocalKeyKind(handle) != ServerKeyKind::Any) ZEL_TRY(checkSuiteBKey(handle));
    settleOfferedSession(handle);

    HandshakeState& state = handshake();
    handle.context.factory().randomBytes(state.clientRandom);
    state.clientHelloVersion = offeredVersion(handle);
    // Provisional: RcvServerHello clears this when the server picks a suite without ECDHE.
    state.eccInUse = handle.settings().d_cipherSuite.hasECCCipherSuite(handle.enabledProtocols);

    // The fields and the extensions go into one buffer, which usually has room enough from the start.
    Bytes body;
    body.reserve(kUsualHelloSize);
    appendWire(body, state.clientHelloVersion, state.clientRandom,
               zelsslDissector_Vector<1, ByteView>(handle.session->sessionID));
    appendOfferedSuites(handle, body);
    appendOfferedCompression(handle, body);
    appendRequestExtensions(handle, body, kHandshakeHeaderLength);
    traceHello<SSLV3ClientHello>("V3 Client Hello Sent: ", body);
    if (handle.settings().d_longTermSupport)
        ZEL_TRACE(kTraceMessages,
                  "SendClientHello: client_hello_hash_data: ", dumpMessage(HandshakeType::ClientHello, body));

    // The state is set ahead of the send, so the connection is already negotiating when the
    // message goes out.
    ChangeState(ConnectionState::Negotiate);
    return SendHandshake(HandshakeType::ClientHello, body);
}

}  // namespace zel
