// The attributes that tell what a socket's handshake settled.

#include <algorithm>

#include "api/attributes/int_accessors.h"
#include "api/attributes/readout.h"
#include "certificates/identity_matching.h"
#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "environment/chain_entries.h"
#include "environment/context.h"
#include "tls13/record/transcript.h"
#include "wire/tls12/transcript.h"

namespace zel::attributes {
namespace {

struct VersionName {
    Protocol protocol;
    int value;
    std::string_view text;
};

constexpr VersionName kVersionNames[] = {
    {Protocol::Ssl2, ZEL_PROTOCOL_USED_SSLV2, "SSLV2"},       {Protocol::Ssl3, ZEL_PROTOCOL_USED_SSLV3, "SSLV3"},
    {Protocol::Tls10, ZEL_PROTOCOL_USED_TLSV1, "TLSV0"},      {Protocol::Tls11, ZEL_PROTOCOL_USED_TLSV11, "TLSV11"},
    {Protocol::Tls12, ZEL_PROTOCOL_USED_TLSV12, "TLSV12"},    {Protocol::Tls13, ZEL_PROTOCOL_USED_TLSV13, "TLSV13"},
    {Protocol::Dtls10, ZEL_PROTOCOL_USED_DTLSV10, "DTLSV10"}, {Protocol::Dtls12, ZEL_PROTOCOL_USED_DTLSV12, "DTLSV12"},
};

VersionName versionName(const Target& target) {
    for (const VersionName& name : kVersionNames) {
        if (target.connection().speaks(name.protocol)) return name;
    }
    return {{}, ZEL_NULL, "UNDEFINED"};
}

Reading<int> getProtocolUsed(const Target& target) {
    return versionName(target).value;
}

Reading<Buffer> getSecurityType(const Target& target) {
    return Buffer::copy(versionName(target).text);
}

std::string toShortHex(uint32_t value) {
    const std::string digits = toHex(value, 2 * sizeof value);
    return digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
}

/// Only the low byte, as in the days when that told suites apart.
Reading<Buffer> getCipherCode(const Target& target) {
    const uint32_t cipher = target.connection().agreed.negotiatedCipher;
    const std::string code = target.connection().speaks(Protocol::Ssl2) ? toShortHex(cipher & 0xFF) : toHex(cipher, 2);
    if (cipher & 0xFF00) ZEL_TRACE_INFO(code, " Warning, response overflow: ", toHex(cipher, cipher > 0xFFFF ? 6 : 4));
    return Buffer::copy(code);
}

Reading<Buffer> getCipherName(const Target& target) {
    const uint32_t cipher = target.connection().agreed.negotiatedCipher;
    if (target.connection().speaks(Protocol::Ssl2)) return Buffer::copy(toShortHex(cipher));
    std::string name = CipherSuite::getCipherSpecName(cipher).value_or("");
    for (char& c : name) c = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    return Buffer::copyUnlessEmpty(name);
}

template <Bytes HelloChoices::*Name>
Reading<Buffer> getApplicationProtocol(const Target& target) {
    return Buffer::copyUnlessEmpty(target.connection().agreed.*Name);
}

Reading<int> getRecordLimit(const Target& target) {
    if (target.socket->d_state != SocketState::Started) return Reading<int>::refused(ZEL_INVALID_STATE);
    return static_cast<int>(target.connection().protocol().recordPayloadLimit());
}

/// There is one stored alert, whichever way it went.
template <bool ZELSSLSocHandle::*HasPassed>
Reading<int> getAlert(const Target& target) {
    const ZELSSLSocHandle& socket = *target.socket;
    return socket.*HasPassed ? toWire(socket.d_alertDescription) << 8 | toWire(socket.d_alertLevel) : 0;
}

// The session

const ZelSSLSession& sessionOf(const Target& target) {
    static const ZelSSLSession kNoSession;
    return target.connection().session ? target.connection().provenSession() : kNoSession;
}

Reading<int> getSessionIsFirst(const Target& target) {
    if (!target.connection().session) return Reading<int>::refused(ZEL_INVALID_STATE);
    return sessionOf(target).isNew ? ZEL_SID_IS_FIRST : ZEL_SID_NOT_FIRST;
}

template <bool ZelSSLSessionRecord::*Feature>
Reading<int> getNegotiated(const Target& target) {
    return sessionOf(target).*Feature;
}

Reading<Buffer> getSessionId(const Target& target) {
    return Buffer::copyUnlessEmpty(sessionOf(target).getAltSessionIDBase64());
}

Reading<Buffer> getSessionPeerId(const Target& target) {
    return Buffer::copyUnlessEmpty(sessionOf(target).getSessionIDBase64());
}

Reading<Buffer> getServerName(const Target& target) {
    return Buffer::copyUnlessEmpty(sessionOf(target).serverName).withTerminator();
}

Reading<Buffer> getCompression(const Target& target) {
    return Buffer::copy(sessionOf(target).compressionMethod == CompressionMethod::Deflate ? "DEFLATE" : "NONE");
}

// The peer

Reading<Buffer> getPeerChain(const Target& target) {
    return Buffer::copyUnlessEmpty(target.connection().provenPeerChain());
}

Reading<Buffer> matchServerId(const Target& target) {
    ZEL_TRACE_FUNCTION("matchServerId");
    const ByteView chain = target.connection().provenPeerChain();
    if (chain.empty()) return Reading<Buffer>::refused(ZEL_CERTIFICATE_NOT_AVAILABLE);

    const auto& pins = *target.settings.d_hostPinnedChains;
    if (const auto pin = pins.find(std::string(asText(chain))); pin != pins.end()) return Buffer::copy(pin->second);

    const ByteView first = splitChainEntries(chain).front();
    if (first.empty()) return Reading<Buffer>::refused(ZEL_CERTIFICATE_NOT_AVAILABLE);
    const CertificatePtr certificate = Certificate::parse(target.connection().context.factory(), first);
    return Buffer::copy(findCarriedIdentity(*certificate, target.settings.d_hostUriRefIds));
}

// What TLS 1.3 chose

bool runsTls13(const SSLHandle& connection) {
    return connection.protocol().traits().protocol == Protocol::Tls13;
}

/// None, if the handshake has fallen back to an older version.
Tls13Choices choicesOf(const Target& target) {
    return runsTls13(target.connection()) ? target.connection().tls13Choices : Tls13Choices();
}

Reading<Buffer> getPeerGroups(const Target& target) {
    return Buffer::copy(choicesOf(target).peerGroups.getAPIBuffer());
}

Reading<Buffer> getGroupUsed(const Target& target) {
    return Buffer::copy(ZELTLSV13SupportedGroupsList::getNamedGroup(choicesOf(target).group));
}

template <uint16_t Tls13Choices::*Scheme>
Reading<Buffer> getSchemeUsed(const Target& target) {
    return Buffer::copy(ZELTLSV13SignatureSchemeList::getAPIBuffer(choicesOf(target).*Scheme));
}

// The transcript

/// That of the running handshake, or else of the last. TLS 1.3 keeps its own for authentication after the handshake.
Bytes transcriptOf(const SSLHandle& connection) {
    if (runsTls13(connection)) return connection.protocol().GetHandshakeTraffic();
    if (connection.enabledProtocols.hasDatagram()) return {};
    return connection.handshake ? toBytes(connection.handshake->transcript.bytes()) : connection.lastTranscript;
}

Reading<Buffer> getTranscript(const Target& target) {
    return Buffer::copyUnlessEmpty(transcriptOf(target.connection()));
}

int clearTranscript(const Target& target, std::string_view) {
    SSLHandle& connection = target.connection();
    if (connection.handshake && !connection.failed) return ZEL_INVALID_STATE;
    connection.lastTranscript = Bytes();
    AttributeReadout::of(*target.socket).release(ZEL_HANDSHAKE_TRANSCRIPT);
    return ZEL_OK;
}

Reading<Buffer> getTranscriptText(const Target& target) {
    using namespace zelsslProtocolDissector;
    const Bytes transcript = transcriptOf(target.connection());
    return Buffer::copy(runsTls13(target.connection())
                            ? displayTls13Transcript(transcript)
                            : display(decodeWire<SSLV3HandshakeTransscriptDissector>(transcript), 1));
}

int releaseTranscriptText(const Target& target, std::string_view) {
    AttributeReadout::of(*target.socket).release(ZEL_HANDSHAKE_TRANSCRIPT_TEXT);
    return ZEL_OK;
}

constexpr IntAttribute kNumbers[] = {
    {NAMED(ZEL_MTU), kConnection, {getRecordLimit}},
    {NAMED(ZEL_TLS_ALERT_VALUE), kSocket, {getAlert<&ZELSSLSocHandle::d_alertReceived>}},
    {NAMED(ZEL_TLS_ALERT_VALUE_RECEIVED), kSocket, {getAlert<&ZELSSLSocHandle::d_alertReceived>}},
    {NAMED(ZEL_TLS_ALERT_VALUE_SENT), kSocket, {getAlert<&ZELSSLSocHandle::d_alertSent>}},
};

constexpr IntAttribute kEnums[] = {
    {NAMED(ZEL_PROTOCOL_USED), kConnection, {getProtocolUsed}},
    {NAMED(ZEL_SID_FIRST), kConnection, {getSessionIsFirst}},
    {NAMED(ZEL_SSL_EXTN_ENCRYPTTHENMAC_NEGOTIATED), kConnection, {getNegotiated<&ZelSSLSession::encryptThenMAC>}},
    {NAMED(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_NEGOTIATED),
     kConnection,
     {getNegotiated<&ZelSSLSession::extendedMasterSecret>}},
    {NAMED(ZEL_SSL_EXTN_LONG_TERM_SUPPORT_NEGOTIATED), kConnection, {getNegotiated<&ZelSSLSession::longTermSupport>}},
    {NAMED(ZEL_PQCDEMO_NEGOTIATED), kSocket, {getField<&ZELSSLConnSettings::d_pqcDemoNegotiated>}},
    {NAMED(ZEL_PQCDEMO_FALLBACK), kSocket, {getField<&ZELSSLConnSettings::d_pqcDemoFallback>}},
    {NAMED(ZEL_PQCDEMO_CERTFALLBACK), kSocket, {getField<&ZELSSLConnSettings::d_pqcDemoCertFallback>}},
    {NAMED(ZEL_PQCDEMO_PQCCERTNEGOTIATED), kSocket, {getField<&ZELSSLConnSettings::d_pqcDemoPqcCertNegotiated>}},
};

constexpr BufferAttribute kBuffers[] = {
    {NAMED(ZEL_CONNECT_SEC_TYPE), kConnection, {getSecurityType}},
    {NAMED(ZEL_CONNECT_CIPHER_SPEC), kConnection, {getCipherCode}},
    {NAMED(ZEL_CONNECT_CIPHER_SPEC_EX), kConnection, {getCipherName}},
    {NAMED(ZEL_CONNECT_COMPRESSION), kConnection, {getCompression}},
    {NAMED(ZEL_SID_VALUE), kConnection, {getSessionId}},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_ID), kConnection, {getSessionPeerId}},
    {NAMED(ZEL_SSL_EXTN_SERVERNAME), kConnection, {getServerName}},
    {NAMED(ZEL_SSL_EXTN_SELECTED_ALPN_PROTOCOL), kConnection, {getApplicationProtocol<&HelloChoices::alpnProtocol>}},
    {NAMED(ZEL_SSL_EXTN_SELECTED_PROTOCOL), kConnection, {getApplicationProtocol<&HelloChoices::npnProtocol>}},
    {NAMED(ZEL_PEER_CERT_CHAIN), kConnection, {getPeerChain}},
    {NAMED(ZEL_HOST_MATCHED_ID), kConnection, {matchServerId}},
    {ZEL_TLS_EXTN_SUPPORTED_GROUPS_PEER, nullptr, kConnection, {getPeerGroups}},
    {NAMED(ZEL_TLS_EXTN_SUPPORTED_GROUP_USED), kConnection, {getGroupUsed}},
    {NAMED(ZEL_TLS_EXTN_SIG_SCHEME_USED), kConnection, {getSchemeUsed<&Tls13Choices::ownScheme>}},
    {NAMED(ZEL_TLS_EXTN_SIG_SCHEME_PEER_USED), kConnection, {getSchemeUsed<&Tls13Choices::peerScheme>}},
    {NAMED(ZEL_HANDSHAKE_TRANSCRIPT), kConnection | kSocketAnyTime | kQuietGet, {getTranscript, clearTranscript}},
    {NAMED(ZEL_HANDSHAKE_TRANSCRIPT_TEXT), kConnection | kSocketAnyTime, {getTranscriptText, releaseTranscriptText}},
};

}  // namespace

constexpr Table<IntAttribute> kConnectionNumbers = kNumbers;
constexpr Table<IntAttribute> kConnectionEnums = kEnums;
constexpr Table<BufferAttribute> kConnectionBuffers = kBuffers;

}  // namespace zel::attributes
