#pragma once

#include "support/connection_pair.h"

namespace zel {
class tls13ProtocolProcessor;
}

namespace zel::test {

inline constexpr char kX25519[] = "ZEL_TLS_SUPPORTED_GROUP_ECDHE_X25519";
inline constexpr char kP256[] = "ZEL_TLS_SUPPORTED_GROUP_ECDHE_SECP256R1";
inline constexpr char kAes128[] = "TLS_AES_128_GCM_SHA256";
inline constexpr char kAes256[] = "TLS_AES_256_GCM_SHA384";

/// A client and a server environment for TLS 1.3 alone, each with a key under the shared root.
struct Tls13Ends {
    explicit Tls13Ends(const Identity& serverIdentity = sharedIdentity(KeyKind::P256));

    /// Sets a switch in both.
    Tls13Ends& both(zel_enum_id id, int value = ZEL_TRUE);
    /// The server will not take the client's first key share.
    Tls13Ends& withRetry();

    /// A pair whose client caches its sessions.
    std::unique_ptr<ConnectionPair> pair(int serverType = ZEL_SERVER_SESSION);
    /// The same, with its handshake made and its tickets read.
    std::unique_ptr<ConnectionPair> connected(int serverType = ZEL_SERVER_SESSION);

    static const Identity& clientIdentity() { return sharedIdentity(KeyKind::P384); }

    Environment clients;
    Environment servers;
};

/// The inside of a TLS 1.3 socket, for tests that play a peer who holds the keys.
tls13ProtocolProcessor& processorOf(Socket& socket);
/// Sends any content under the socket's current keys, in one record if it fits.
void sendRecord(Socket& socket, ContentType type, ByteView content);

/// Splits a run of whole handshake messages.
std::vector<Message> splitMessages(ByteView bytes);
/// The types of the messages in the socket's `ZEL_HANDSHAKE_TRANSCRIPT`.
std::vector<HandshakeType> transcriptTypes(Socket& socket);

}  // namespace zel::test
