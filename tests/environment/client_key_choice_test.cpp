/*
 * Tests how a client picks its certificate through ZEL_CLIENT_CERT_CALLBACK when a server asks for
 * one. The library accepts a plain function, so askTheTest() passes each call on to the global
 * choose, which a test must set before its handshake. Inside the callback, listed() reads what the
 * server and the key store offer, and use() makes the choice by setting the label. The tests then
 * look at the result of the handshake and at the certificate that the server received.
 */
#include <gmock/gmock.h>

#include "support/connection_pair.h"

namespace zel::test {
namespace {

using testing::ElementsAre;

std::function<int(zel_handle)> choose;

int askTheTest(zel_handle socket) {
    return choose(socket);
}

// Walks a linked list and copies its texts, so the result does not depend on how long the library
// keeps the nodes. A null head gives an empty vector.
std::vector<std::string> listed(zel_handle socket, zel_data_id id) {
    void* data = nullptr;
    EXPECT_EQ(zel_attribute_get_data(socket, id, &data), ZEL_OK);
    std::vector<std::string> texts;
    for (auto* node = static_cast<const zel_string_list*>(data); node; node = node->next)
        texts.emplace_back(node->text);
    return texts;
}

int use(zel_handle socket, const char* label) {
    return zel_attribute_set_buffer(socket, ZEL_KEYRING_LABEL, label, 0);
}

class ClientKeyChoice : public testing::TestWithParam<Protocol> {
protected:
    // The body uses first, which is ready because members are initialised before the constructor's
    // body runs. "stranger" is the one key marked as default and comes from a root of its own, so
    // a certificate seen by the server as first must have been chosen by the callback.
    ClientKeyChoice() {
        TestStore store;
        store.addKey("stranger", makeRoot().issue()).addKey("first", first, false).addKey("cn=hidden", first, false);
        store.addKey("group##1", first, false)
            .addKey("expired", sharedRoot().issue({.notAfter = -std::chrono::minutes(1)}), false);
        clients.store(store).only(GetParam()).set(ZEL_CLIENT_CERT_CALLBACK, askTheTest);
        servers.server().only(GetParam()).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
    }

    const Identity first = sharedRoot().issue({.subject = "CN=first"});
    Environment clients;
    Environment servers;
};

TEST_P(ClientKeyChoice, TheCallbackSeesTheServersIssuersAndPicksAKey) {
    choose = [](zel_handle socket) {
        EXPECT_THAT(listed(socket, ZEL_DATA_SERVER_ISSUERS),
                    ElementsAre(sharedRoot().parsed()->subject().toString(), "CN=localhost"));
        // The list is not filtered by validity, as the expired key is in it. "group##1" appears as
        // "group##", and "cn=hidden" is left out.
        EXPECT_THAT(listed(socket, ZEL_DATA_SUPPORTED_KEYS), testing::IsSupersetOf({"expired", "group##", "first"}));
        EXPECT_THAT(listed(socket, ZEL_DATA_SUPPORTED_KEYS), testing::Not(testing::Contains("cn=hidden")));
        return use(socket, "first");
    };
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    EXPECT_EQ(pair.server.peerCertificate(), first.certificate);
}

TEST_P(ClientKeyChoice, TheCallbackMayDeclineOrRefuse) {
    // Declining, or naming an unknown label, lets the handshake go on without a client
    // certificate. An expired key, another status or an exception ends it. The exception has to be
    // caught by the library: if it came through the handshake, it would end the test.
    const std::pair<std::function<int(zel_handle)>, bool> cases[] = {
        {[](zel_handle) { return ZEL_ERROR_NO_CERTIFICATE; }, true},
        {[](zel_handle socket) { return use(socket, "unknown"); }, true},
        {[](zel_handle socket) { return use(socket, "expired"); }, false},
        {[](zel_handle) { return 1; }, false},
        {[](zel_handle) -> int { throw std::runtime_error("no"); }, false},
    };
    for (const auto& [callback, connects] : cases) {
        choose = callback;
        ConnectionPair pair(clients, servers);
        EXPECT_EQ(pair.handshake().client == ZEL_OK, connects);
        EXPECT_TRUE(pair.server.peerCertificate().empty());
        EXPECT_EQ(use(pair.client, "first"), ZEL_INVALID_STATE) << "the label is open only within the callback";
    }
}

// These clients set no callback, so the library decides alone. It finds the key unfit to offer and
// sends no certificate, which the server accepts.
TEST_P(ClientKeyChoice, AKeyWithoutAChainIsNotOffered) {
    Environment orphans;
    orphans.store(TestStore().trust(sharedRoot()).addKeyAlone("orphan", makeRoot().issue())).only(GetParam());
    ConnectionPair pair(orphans, servers);
    EXPECT_EQ(pair.handshake(), kSuccess);
    EXPECT_TRUE(pair.server.peerCertificate().empty());
}

INSTANTIATE_TEST_SUITE_P(, ClientKeyChoice, testing::Values(Protocol::Tls12, Protocol::Tls13),
                         [](const auto& info) { return nameOf(info.param); });

TEST(ServerIssuers, ANameThatRunsPastTheListIsRefused) {
    choose = [](zel_handle) {
        ADD_FAILURE() << "the callback was called";
        return ZEL_OK;
    };
    // Both lists open with a correct total length. In the first, of 4 bytes, the name claims 9
    // where 2 are left. In the second, of 5 bytes, a name of 2 fits but is followed by a single
    // byte, too few for the next length.
    for (const Bytes& names : {Bytes{0, 4, 0, 9, 0x30, 0}, Bytes{0, 5, 0, 2, 0x30, 0, 0}}) {
        Environment clients, servers;
        clients.client().only(Protocol::Tls12).set(ZEL_CLIENT_CERT_CALLBACK, askTheTest);
        servers.server().only(Protocol::Tls12).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
        ConnectionPair pair(clients, servers);
        // Replaces the message on its way to the client. The names have to be rejected before the
        // callback is called, as it would otherwise be shown a broken list.
        pair.toClient.onMessage = altering(HandshakeType::CertificateRequest, [&](Bytes& body) {
            body = {1, 1, 0, 2, 4, 1};  // RSA certificates, signed with SHA-256
            append(body, names);
        });
        EXPECT_EQ(pair.handshake().client, ZEL_ERROR_UNKNOWN_ERROR);
    }
}

}  // namespace
}  // namespace zel::test
