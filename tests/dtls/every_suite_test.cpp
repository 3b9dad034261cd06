/*
 * Connects a client and a server once for each suite allowed in DTLS 1.0 and 1.2, and sends data
 * of three sizes each way. The environments are shared by the suites of a version, while each
 * suite gets a new Network whose two sockets offer nothing else.
 */
#include "dtls/network.h"
#include "negotiation/built_in_suites.h"

namespace zel::test {
namespace {

class EveryDtlsSuite : public testing::TestWithParam<Protocol> {};

TEST_P(EveryDtlsSuite, CarriesDataBothWays) {
    const Protocol version = GetParam();
    const Bytes psk(32, 0x5A);
    Environment clients, rsaServers, ecServers;
    clients.store(TestStore().trust(sharedRoot()).addPreSharedKey(psk));
    // ECDHE_ECDSA suites need a server with an elliptic curve key; the other suites run against
    // the RSA one.
    for (auto [servers, key] : {std::pair{&rsaServers, KeyKind::Rsa2048}, std::pair{&ecServers, KeyKind::P256}}) {
        servers->store(TestStore().addKey("server", sharedIdentity(key)).addDhParameters().addPreSharedKey(psk));
        // Without a session cache there is nothing to resume, so each suite goes through a full
        // handshake.
        servers->set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION).set(ZEL_V3_SIDCACHE_SIZE, 0);
    }
    for (Environment* environment : {&clients, &rsaServers, &ecServers})
        environment->only(version).set(ZEL_USE_IO_EVENTS_HANDSHAKE);
    const zel_buffer_id list = version == Protocol::Dtls10 ? ZEL_DTLSV10_CIPHER_SPECS_EX : ZEL_DTLSV12_CIPHER_SPECS_EX;

    for (const SuiteInfo* suite : allowedSuites(version)) {
        SCOPED_TRACE(suite->name);
        Network network(clients, suite->keyExchange == KeyExchange::EcdheEcdsa ? ecServers : rsaServers);
        for (End* end : {&network.client, &network.server}) end->socket.set(list, suite->name);
        const Outcome outcome = network.settle();
        EXPECT_EQ(outcome, kSuccess);
        // Moves on to the next suite, so one failure does not hide the results of the rest.
        if (outcome != kSuccess) continue;
        EXPECT_EQ(network.client.socket.suite(), suite->name);

        for (End* end : {&network.client, &network.server}) {
            // One byte, sixteen, and the largest write allowed, which depends on the suite and is
            // therefore read after the handshake.
            const std::vector<std::string> sent{"1", std::string(16, 'b'), std::string(end->socket.get(ZEL_MTU), 'f')};
            for (const std::string& data : sent) EXPECT_EQ(end->socket.write(data), ZEL_OK);
            EXPECT_EQ(network.settle(), kSuccess);
            EXPECT_EQ(end->peer->received, sent);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, EveryDtlsSuite, testing::Values(Protocol::Dtls10, Protocol::Dtls12),
                         [](const auto& version) { return std::string(nameOf(version.param)); });

}  // namespace
}  // namespace zel::test
