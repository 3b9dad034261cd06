#pragma once

#include <deque>
#include <functional>

#include "dtls/dtls_handle.h"
#include "support/connection_pair.h"

namespace zel::test {

using Datagrams = std::vector<Bytes>;

/// One end of an in-memory datagram network, and the path that leads away from it.
struct End {
    explicit End(Environment& environment);

    DTLSHandle& connection() const;
    /// Goes on with the handshake, or else reads all that has arrived.
    void step();
    /// Makes the retransmission timer run out, as it did for the first time or once more.
    void expireTimer(bool countsAsFirst = true);
    /// The description of the last alert that it sent without protection, or -1.
    int plainAlert() const;

    Socket socket;
    End* peer = nullptr;
    /// Of the handshake, and then of the first read that failed.
    int status = ZEL_EVENT_IO_WANT_READ;
    std::vector<std::string> received;

    std::deque<Bytes> inbox;
    Datagrams sent;
    /// What the peer gets in place of a datagram.
    std::function<Datagrams(Bytes)> filter;
    /// The write function's answer for so many bytes; a positive one is what it takes.
    std::function<int(int)> onWrite;
    /// The read function's answer when the inbox is empty.
    std::function<int()> onEmpty = [] { return ZEL_DTLS_IO_WOULD_BLOCK; };
    /// What a read does not ask for stays, and is not cut off.
    bool isStream = false;

private:
    bool expired_ = false;
};

/// Two DTLS environments with handshake events. The client has a key, too.
struct Environments {
    explicit Environments(Protocol version = Protocol::Dtls12, int sessionType = ZEL_SERVER_SESSION);

    template <class... Setting>
    Environments& both(Setting... setting) {
        clients.set(setting...);
        servers.set(setting...);
        return *this;
    }

    Environment clients;
    Environment servers;
};

/// A client and a server that run by turns. No timer runs out by itself, so no test waits for one.
struct Network {
    Network(Environment& clients, Environment& servers);
    explicit Network(Environments& environments) : Network(environments.clients, environments.servers) {}

    /// Runs until nothing is on its way.
    Outcome settle();
    /// The same, with time-outs, until both ends have finished or one has failed.
    Outcome handshake();
    /// Runs up to the client's key exchange, and gives that flight in place of delivering it.
    Datagrams holdClientFlight();
    testing::AssertionResult exchange();

    End client;
    End server;
};

zelsslProtocolDissector::DTLSV10Record recordOf(const Bytes& datagram);
zelsslProtocolDissector::DTLSV10HandshakeFragment fragmentOf(const Bytes& datagram);
/// Whether it starts with an unprotected fragment of such a message.
bool carries(const Bytes& datagram, HandshakeType type);

Bytes makeRecord(ContentType type, uint16_t epoch, uint64_t sequence, const Bytes& fragment);
Bytes makeMessage(HandshakeType type, uint16_t sequence, ByteView body);

}  // namespace zel::test
