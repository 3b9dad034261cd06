/*
 * Configures both ends for TLS 1.3, makes connection pairs from them, and reaches into a socket's
 * protocol processor to send records or into its transcript to list messages. Settings go to the
 * environments first; `pair` then builds the sockets, and `connected` adds a handshake and an
 * exchange of data.
 */
#include "support/tls13_ends.h"

#include "tls13/tls13_protocol.h"

namespace zel::test {

Tls13Ends::Tls13Ends(const Identity& serverIdentity) {
    clients.store(TestStore().addKey("client", clientIdentity())).set(ZEL_KEYRING_LABEL, "client");
    clients.only(Protocol::Tls13);
    servers.server(serverIdentity).only(Protocol::Tls13);
}

Tls13Ends& Tls13Ends::both(zel_enum_id id, int value) {
    clients.set(id, value);
    servers.set(id, value);
    return *this;
}

Tls13Ends& Tls13Ends::withRetry() {
    servers.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, kP256);
    return *this;
}

std::unique_ptr<ConnectionPair> Tls13Ends::pair(int serverType) {
    auto pair = std::make_unique<ConnectionPair>(clients, servers);
    pair->client.set(ZEL_PEER_ID, "server");
    pair->server.set(ZEL_SESSION_TYPE, serverType);
    return pair;
}

std::unique_ptr<ConnectionPair> Tls13Ends::connected(int serverType) {
    // `this->` is needed because the new variable already hides the method of the same name in its
    // own initializer.
    auto pair = this->pair(serverType);
    EXPECT_EQ(pair->handshake(), kSuccess);
    EXPECT_TRUE(pair->exchange());
    return pair;
}

tls13ProtocolProcessor& processorOf(Socket& socket) {
    // The cast is to a reference, so a socket whose protocol is not the TLS 1.3 one throws
    // `std::bad_cast` instead of giving a null pointer.
    return dynamic_cast<TLSV13Protocol&>(asSocket(socket)->d_sslHandle->protocol()).protocolProcessor();
}

void sendRecord(Socket& socket, ContentType type, ByteView content) {
    tls13RecordProcessor& records = processorOf(socket).getRecordProcessor();
    records.queuedWrite(type, content);
    EXPECT_TRUE(records.flush().ok());
}

std::vector<Message> splitMessages(ByteView bytes) {
    std::vector<Message> messages;
    for (const auto& message : decodeWire<zelsslTLS13::TLSV13HandshakeDissector>(bytes)) {
        messages.push_back({message.msg_type, toBytes(message.body)});
    }
    return messages;
}

std::vector<HandshakeType> transcriptTypes(Socket& socket) {
    std::vector<HandshakeType> types;
    for (const Message& message : splitMessages(asBytes(socket.get(ZEL_HANDSHAKE_TRANSCRIPT)))) {
        types.push_back(message.type);
    }
    return types;
}

}  // namespace zel::test
