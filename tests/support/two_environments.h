#pragma once

#include "support/connection_pair.h"

namespace zel::test {

/// A client and a server environment of one version, to be configured further before the first connection.
struct TwoEnvironments {
    explicit TwoEnvironments(Protocol version = Protocol::Tls12) : version(version) {
        clients.client().only(version);
        servers.server().only(version);
    }

    TwoEnvironments& setOnBoth(zel_enum_id id, int value = ZEL_TRUE) {
        clients.set(id, value);
        servers.set(id, value);
        return *this;
    }
    TwoEnvironments& suite(std::string_view name) {
        clients.suites(version, name);
        servers.suites(version, name);
        return *this;
    }
    /// Gives the clients `clientIdentity()`, and the servers a session type that asks for it.
    TwoEnvironments& authenticateClients(int sessionType = ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL) {
        clients.store(TestStore().addKey("client", clientIdentity()));
        servers.set(ZEL_SESSION_TYPE, sessionType);
        return *this;
    }
    static const Identity& clientIdentity() {
        static const Identity identity = sharedRoot().issue({.subject = "CN=client"});
        return identity;
    }

    const Protocol version;
    Environment clients;
    Environment servers;
};

/// A connection whose client offers the session that an earlier one left.
struct ResumingPair : ConnectionPair {
    ResumingPair(Environment& clients, Environment& servers) : ConnectionPair(clients, servers) {
        client.set(ZEL_PEER_ID, "server");
    }
    explicit ResumingPair(TwoEnvironments& ends) : ResumingPair(ends.clients, ends.servers) {}
};

}  // namespace zel::test
