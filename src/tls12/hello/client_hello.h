#pragma once

#include <optional>

#include "connection/ssl_handle.h"
#include "tls12/extensions/hello_extensions.h"

// The ClientHello, in its own form and in that of SSL 2.0 (RFC 5246, appendix E.2).

namespace zel {

namespace zelsslProtocolDissector {
struct SSLV3ClientHelloFields;
}

/// What a ClientHello in its own form holds that its handler refuses, though it can be read.
enum class HelloFlaw { None, LongSessionId, ExtraData };

/// A received hello of either form. The views point into the message.
struct ClientHelloFields {
    ProtocolVersion version;
    HelloRandom random{};
    ByteView sessionId;
    /// Two bytes each.
    ByteView suites;
    /// SSL 2.0 form only: the suites as they were sent, three bytes each.
    ByteView v2CipherSpecs;
    ByteView compressionMethods;
    /// Decoded once; the block is empty if there are none.
    ReceivedExtensions extensions{ByteView()};
    HelloFlaw flaw = HelloFlaw::None;
};

/// Server: a ClientHello in its own form, decoded once for all that read it. Nothing if a field, or the extension
/// block's length, runs past the end; the extensions themselves are judged where they are walked.
std::optional<ClientHelloFields> decodeClientHello(ByteView body);
/// The same for the fields of a hello that is decoded already, which are followed by `trailing`.
ClientHelloFields toClientHelloFields(const zelsslProtocolDissector::SSLV3ClientHelloFields& fields, ByteView trailing);

/// Client: makes the cached session of this peer the connection's, or else a new one.
bool findCachedSession(SSLHandle& handle);
/// Client: appends the signalling values that open the list of suites, `width` bytes each.
void appendSignallingSuites(const SSLHandle& handle, Bytes& suites, size_t width);

/// Server: whether a client may start over with this hello, `second` as decoded (null if it does not decode). The first
/// one has fixed the version, the key and the curves, and no Finished will cover it. So that nobody on the path can
/// choose those by sending a hello ahead of the client's, the two must agree in version and extensions.
bool mayReplaceFirstHello(const SSLHandle& handle, ByteView body, const ClientHelloFields* second);
/// Server: gives the connection the session that the hello resumes, by id or by ticket, or else a new one. Nothing of
/// a session that is found but not resumed stays behind.
void settleServerSession(SSLHandle& handle, const ClientHelloFields& hello);
/// Server: settles the own key and the suite.
Result chooseKeyAndSuite(SSLHandle& handle, const ClientHelloFields& hello);

}  // namespace zel
