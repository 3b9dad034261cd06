/*
 * Connects two DTLS sockets in memory by giving each one read and write callbacks that work on
 * queues in place of a network. What one end writes is logged, passed through its filter and put
 * in the peer's inbox, from which the peer's next read takes it. A test drives both ends in turn
 * on one thread until neither can go on, and retransmission happens when the test moves a timer
 * into the past. The callbacks and the peer links hold plain pointers to the ends, so an end must
 * stay at its address once built.
 */
#include "dtls/network.h"

#include "platform/base/clock.h"

namespace zel::test {
namespace {

using namespace zelsslProtocolDissector;

constexpr int64_t kHour = 3'600'000;

int readDatagram(void*, int, void* buffer, int length, void* userData) {
    End& end = **static_cast<End**>(userData);
    if (end.inbox.empty()) return end.onEmpty();
    Bytes& datagram = end.inbox.front();
    const int count = std::min(length, static_cast<int>(datagram.size()));
    std::copy_n(datagram.begin(), count, static_cast<uint8_t*>(buffer));
    datagram.erase(datagram.begin(), datagram.begin() + count);
    // Without isStream, a short read loses the rest of the datagram: of 100 bytes, a read of 13
    // returns 13 and drops 87. With isStream, those 87 stay at the front for the next read.
    if (datagram.empty() || !end.isStream) end.inbox.pop_front();
    return count;
}

int writeDatagram(zel_handle socket, int, const void* buffer, int length, void* userData) {
    End& end = **static_cast<End**>(userData);
    EXPECT_EQ(socket, end.socket.handle);
    const int count = end.onWrite ? end.onWrite(length) : length;
    if (count <= 0) return count;
    const Bytes datagram = toBytes({static_cast<const uint8_t*>(buffer), static_cast<size_t>(count)});
    // Logged before the filter runs, so sent also holds what the network then loses or changes.
    // After a partial write it holds just the bytes that were taken.
    end.sent.push_back(datagram);
    for (const Bytes& delivered : end.filter ? end.filter(datagram) : Datagrams{datagram})
        end.peer->inbox.push_back(delivered);
    // The writer gets the full count even if the filter dropped the datagram, so a loss stays
    // invisible to it, as on a real network.
    return count;
}

bool isAlive(const End& end) {
    return end.status == ZEL_OK || isEvent(end.status);
}

bool hasWork(const End& end) {
    // An end in one of these two states can move only when something arrives. Any other event
    // needs another step even with an empty inbox.
    const bool waits = end.status == ZEL_OK || end.status == ZEL_EVENT_IO_WANT_READ;
    return isAlive(end) && (!end.inbox.empty() || !waits);
}

}  // namespace

End::End(Environment& environment) : socket(environment) {
    zel_dtls_io_callbacks callbacks{ZEL_DTLS_IO_VERSION, readDatagram, writeDatagram};
    End* const self = this;
    // The option's value is the pointer's own bytes, which is why the callbacks cast their user
    // data to End** and dereference twice.
    socket.set(ZEL_DTLS_IO_CALLBACK, &callbacks)
        .set(ZEL_USER_DATA, {reinterpret_cast<const char*>(&self), sizeof self});
}

DTLSHandle& End::connection() const {
    return dynamic_cast<DTLSHandle&>(*asSocket(socket)->d_sslHandle);
}

void End::step() {
    if (isEvent(status)) {
        // Pushes the deadline an hour ahead before each handshake step, so a slow run causes no
        // retransmission. After expireTimer this is skipped once, or the expired deadline would be
        // overwritten before init sees it. Before the first init there may be no handle yet.
        if (asSocket(socket)->d_sslHandle && !expired_) connection().timer.arm(monotonicMilliseconds() + kHour);
        expired_ = false;
        status = socket.init();
    }
    while (status == ZEL_OK) {
        const Received read = socket.read(kMaxPlaintextLength);
        // Leaves status at ZEL_OK, since an empty inbox is no failure. Any other result is kept in
        // status; if it is an event, the next step goes back to init.
        if (read.status == ZEL_WOULD_BLOCK) break;
        status = read.status;
        if (status == ZEL_OK) received.push_back(read.data);
    }
}

void End::expireTimer(bool countsAsFirst) {
    const int64_t longAgo = monotonicMilliseconds() - kHour;
    countsAsFirst ? connection().timer.restart(longAgo) : connection().timer.arm(longAgo);
    expired_ = true;
}

int End::plainAlert() const {
    const auto isAlert = [](const Bytes& datagram) {
        return recordOf(datagram).type == ContentType::Alert && recordOf(datagram).epoch == 0;
    };
    const auto last = std::find_if(sent.rbegin(), sent.rend(), isAlert);
    // An unprotected alert is two bytes, level and then description, so the datagram's last byte
    // is the description.
    return last == sent.rend() ? -1 : last->back();
}

Environments::Environments(Protocol version, int sessionType) {
    static const Identity clientIdentity = sharedRoot().issue({.subject = "CN=client"});
    clients.store(TestStore().addKey("client", clientIdentity)).only(version);
    servers.server().only(version).set(ZEL_SESSION_TYPE, sessionType);
    both(ZEL_USE_IO_EVENTS_HANDSHAKE);
}

Network::Network(Environment& clients, Environment& servers) : client(clients), server(servers) {
    client.peer = &server;
    server.peer = &client;
}

Outcome Network::settle() {
    // The ends must step before hasWork is asked: a new end waits to read with an empty inbox,
    // which counts as no work, and the handshake would never start.
    do {
        client.step();
        server.step();
    } while (hasWork(client) || hasWork(server));
    return {client.status, server.status};
}

Outcome Network::handshake() {
    constexpr int kMostTimeouts = 200;
    // settle runs inside the condition, so timers expire only once both ends are stuck but alive.
    // The count is checked first, which limits this to 200 calls of settle.
    for (int i = 0; i < kMostTimeouts && settle() != kSuccess && isAlive(client) && isAlive(server); ++i) {
        client.expireTimer();
        server.expireTimer();
    }
    return {client.status, server.status};
}

Datagrams Network::holdClientFlight() {
    Datagrams held;
    client.filter = [&](Bytes datagram) {
        // Each ClientHello must pass, or the server would have nothing to answer and the client
        // would never reach its next flight.
        if (carries(datagram, HandshakeType::ClientHello)) return Datagrams{datagram};
        held.push_back(datagram);
        return Datagrams();
    };
    settle();
    // The filter refers to the local held, so it must be gone before this returns.
    client.filter = nullptr;
    return held;
}

testing::AssertionResult Network::exchange() {
    for (End* end : {&client, &server}) {
        const int written = end->socket.write("ping");
        const Outcome outcome = settle();
        // Taking the data out leaves received empty for the next exchange. Anything left there
        // from earlier makes the comparison fail, so a test must clear it first.
        if (written != ZEL_OK || std::exchange(end->peer->received, {}) != std::vector<std::string>{"ping"})
            return testing::AssertionFailure() << "write gave " << zel_strerror(written) << ", " << outcome;
    }
    return testing::AssertionSuccess();
}

DTLSV10Record recordOf(const Bytes& datagram) {
    return decodeWire<DTLSV10Record>(datagram);
}

DTLSV10HandshakeFragment fragmentOf(const Bytes& datagram) {
    return decodeWire<DTLSV10HandshakeFragment>(recordOf(datagram).fragment);
}

bool carries(const Bytes& datagram, HandshakeType type) {
    const DTLSV10Record record = recordOf(datagram);
    // The epoch is checked before the fragment is decoded, because a protected fragment has no
    // readable handshake header.
    return record.type == ContentType::Handshake && record.epoch == 0 && fragmentOf(datagram).msg_type == type;
}

Bytes makeRecord(ContentType type, uint16_t epoch, uint64_t sequence, const Bytes& fragment) {
    return encodeWire(DTLSV10Record{type, traitsOf(Protocol::Dtls12).wire, epoch, sequence, fragment});
}

// Gives the handshake message alone; it needs makeRecord around it before it can go into an inbox.
Bytes makeMessage(HandshakeType type, uint16_t sequence, ByteView body) {
    return encodeWire(DTLSV10Handshake(type, sequence, body));
}

}  // namespace zel::test
