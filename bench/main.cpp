// Runs the same work through zelssl, libssl, GnuTLS and the bare cryptography, by turns, and prints the medians as a
// Markdown table.
//
//     zelssl-bench [ROW [ROUNDS]]     ROW picks the rows whose title holds that text
//     zelssl-bench --steps N ROW      runs N steps of each row through zelssl alone, untimed, for a profiler
//     zelssl-bench --bare-steps N ROW the same through the bare cryptography

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "bare_cryptography.h"
#include "library.h"

namespace zel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using test::KeyKind;

// The shortest time that a timed loop runs. A row that times three libraries and the bare
// cryptography this way takes about 4 * 9 * 0.3 = 10.8 seconds at nine rounds.
constexpr auto kRoundTime = std::chrono::milliseconds(300);
constexpr int kDefaultRounds = 9;
/// Four times what zelssl's certificate cache holds.
constexpr size_t kManyLeaves = 1024;

/// The transport of one thread. Its connections can share it, because each leaves it empty.
struct Loopback {
    Channel toServer;
    Channel toClient;
    // A wire is {in, out}, so the two sides name the channels in opposite order. The wires point
    // into this same object, so a copied or moved Loopback would still refer to the old one.
    Wire clientSide{&toClient, &toServer};
    Wire serverSide{&toServer, &toClient};
};

struct Connection {
    /// Completes the handshake, and has the server send a byte, behind which any ticket has arrived too.
    Connection(Library& library, Loopback& loopback, size_t identity = 0)
        : client(library.newClient(loopback.clientSide)), server(library.newServer(loopback.serverSide, identity)) {
        // The ends take turns, the client first, since the server has nothing to answer before the
        // client's hello. A finished end is not asked again, which matters because another call
        // could repeat what it does on completion, such as sending a ticket.
        for (bool clientDone = false, serverDone = false; !clientDone || !serverDone;) {
            clientDone = clientDone || client->handshake();
            serverDone = serverDone || server->handshake();
        }
        uint8_t byte[1] = {};
        server->write(byte);
        // Reading the byte also makes the client process whatever came before it, which leaves the
        // channel empty for the next connection.
        client->read(byte);
    }

    // Held by pointer, so a Connection can be moved into a vector while the ends stay where they
    // are.
    std::unique_ptr<End> client;
    std::unique_ptr<End> server;
};

/// Nonzero: each measurement runs this many steps, untimed.
size_t gFixedSteps = 0;

/// How often a second `step` can be run.
template <class Step>
double rateOf(Step step, int stepsBetweenClockReadings = 1) {
    if (gFixedSteps != 0) {
        // Under callgrind --collect-atstart=no, only the steps are counted.
        CALLGRIND_TOGGLE_COLLECT;
        for (size_t i = 0; i < gFixedSteps; ++i) step();
        CALLGRIND_TOGGLE_COLLECT;
        // A plain count and not a rate; the fixed-step mode discards it.
        return static_cast<double>(gFixedSteps);
    }
    const auto start = Clock::now();
    size_t count = 0;
    // The clock is read once per batch, so that reading it weighs little against very short steps.
    // The last batch may overrun the round time, which is why the rate below divides by the time
    // that really passed.
    for (; Clock::now() - start < kRoundTime; count += stepsBetweenClockReadings) {
        for (int i = 0; i < stepsBetweenClockReadings; ++i) step();
    }
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

double fullHandshakes(Library& library) {
    Loopback loopback;
    // The temporary dies at the end of each step, so creating and destroying both ends is part of
    // what is measured.
    return rateOf([&] { Connection(library, loopback); });
}

/// The rate of `handshake(identity)` over each of the servers' identities once, so that nothing kept of an earlier
/// handshake helps; with fixed steps the identities take turns.
template <typename Handshake>
double rateOverIdentities(Handshake handshake) {
    if (gFixedSteps != 0) {
        size_t identity = 0;
        // Identity 1023 is followed by 0 again, so any number of steps stays within the servers
        // that exist.
        return rateOf([&] { handshake(identity++ % kManyLeaves); });
    }
    const auto start = Clock::now();
    // One pass, whatever time it takes. In a later round a leaf comes back only after the 1023
    // others have been used.
    for (size_t identity = 0; identity < kManyLeaves; ++identity) handshake(identity);
    return kManyLeaves / std::chrono::duration<double>(Clock::now() - start).count();
}

// Needs a library set up with kManyLeaves servers, because the identities run up to 1023.
double handshakesWithChangingLeaf(Library& library) {
    Loopback loopback;
    return rateOverIdentities([&](size_t identity) { Connection(library, loopback, identity); });
}

double handshakesOnEightThreads(Library& library) {
    std::future<double> rates[8];
    // The policy forces a real thread for each call. The threads share the library, but each has a
    // Loopback of its own inside fullHandshakes.
    for (auto& rate : rates) rate = std::async(std::launch::async, fullHandshakes, std::ref(library));
    double sum = 0;
    // Waits for the thread, and rethrows here what it threw.
    for (auto& rate : rates) sum += rate.get();
    return sum;
}

double resumedHandshakes(Library& library) {
    Loopback loopback;
    // A first connection supplies the session to resume. It is kept in the library object, so it
    // survives this temporary.
    Connection(library, loopback).client->keepSession();
    return rateOf([&] {
        const Connection connection(library, loopback);
        // Without this check a silent fall back to full handshakes would be reported as the speed
        // of resumption.
        require(connection.client->resumed(), "a session was not resumed");
        // Each step hands its own session to the next one, so in TLS 1.3 every handshake can offer
        // a fresh ticket.
        connection.client->keepSession();
    });
}

double writesOf(size_t size, Library& library) {
    Loopback loopback;
    // Made before the clock starts, so the handshake is not counted.
    const Connection connection(library, loopback);
    const Bytes data(size, 'x');
    Bytes received(size);
    const auto transfer = [&] {
        connection.client->write(data);
        // A read may give less than was asked for, so the rest shrinks until the whole write has
        // arrived.
        for (MutableByteView rest = received; !rest.empty();) rest = rest.subspan(connection.server->read(rest));
    };
    const double rate = rateOf(transfer, 100);
    // Compares the last transfer only, outside the timed loop, so the comparison costs the figure
    // nothing.
    require(received == data, "the data changed");
    return rate;
}

double bulkMegabytes(Library& library) {
    // Writes per second times bytes per write, in decimal megabytes: 100,000 writes of 16,384
    // bytes give 1638.4 MB/s.
    return writesOf(kMaxPlaintextLength, library) * kMaxPlaintextLength / 1e6;
}

double thousandsOfSmallRecords(Library& library) {
    return writesOf(64, library) / 1e3;
}

double bareFullHandshakes(BareCryptography& bare) {
    return rateOf([&] { bare.fullHandshake(); });
}

double bareHandshakesWithChangingLeaf(BareCryptography& bare) {
    return rateOverIdentities([&](size_t identity) { bare.fullHandshake(identity); });
}

// Resumption with a key exchange needs no certificate and no signature, so the agreement alone is
// its counterpart.
double bareKeyExchanges(BareCryptography& bare) {
    return rateOf([&] { bare.keyExchange(); });
}

double bareBulkMegabytes(BareCryptography& bare) {
    return rateOf([&] { bare.sealAndOpen(kMaxPlaintextLength); }, 100) * kMaxPlaintextLength / 1e6;
}

double bareThousandsOfSmallRecords(BareCryptography& bare) {
    return rateOf([&] { bare.sealAndOpen(64); }, 100) / 1e3;
}

template <size_t Connections>
double bytesPerIdleEnd(Library& library) {
    Loopback loopback;
    std::vector<Connection> connections;
    // Reserved in advance, so that growth of the vector is not counted as memory of the ends.
    connections.reserve(Connections + 1);
    // One connection comes before the first reading, so that what a library allocates once, on
    // first use, is left out.
    connections.emplace_back(library, loopback);
    const size_t before = mallinfo2().uordblks;
    while (connections.size() <= Connections) connections.emplace_back(library, loopback);
    // Exactly Connections pairs were added since the first reading: with 100, the vector went from
    // 1 to 101, and the growth is divided by 200 ends.
    return static_cast<double>(mallinfo2().uordblks - before) / (2 * Connections);
}

struct Row {
    const char* title;
    const char* unit;
    // A plain function pointer, which keeps the table constexpr. It takes only a library, so a
    // connection count has to be a template argument.
    double (*measure)(Library&);
    /// The same work's bare cryptography, where it has any to speak of.
    double (*bare)(BareCryptography&);
    Protocol version;
    bool resumption = false;
    // Must cover each identity that the measurement asks for.
    size_t leaves = 1;
    /// A size, which does not vary and should be small; the others are rates.
    bool isSize = false;
};

constexpr Row kRows[] = {
    {"full handshake, TLS 1.3, X25519, P-256 certificate", "/s", fullHandshakes, bareFullHandshakes, Protocol::Tls13},
    {"full handshake, TLS 1.2, ECDHE P-256, RSA-2048", "/s", fullHandshakes, bareFullHandshakes, Protocol::Tls12},
    {"full handshake, TLS 1.3, a different leaf each time", "/s", handshakesWithChangingLeaf,
     bareHandshakesWithChangingLeaf, Protocol::Tls13, false, kManyLeaves},
    {"resumed handshake, TLS 1.3 with key exchange", "/s", resumedHandshakes, bareKeyExchanges, Protocol::Tls13, true},
    {"resumed handshake, TLS 1.2", "/s", resumedHandshakes, nullptr, Protocol::Tls12, true},
    {"bulk data in 16 KiB writes, TLS 1.2", "MB/s", bulkMegabytes, bareBulkMegabytes, Protocol::Tls12},
    {"bulk data in 16 KiB writes, TLS 1.3", "MB/s", bulkMegabytes, bareBulkMegabytes, Protocol::Tls13},
    {"64-byte records, TLS 1.2", "1000/s", thousandsOfSmallRecords, bareThousandsOfSmallRecords, Protocol::Tls12},
    {"64-byte records, TLS 1.3", "1000/s", thousandsOfSmallRecords, bareThousandsOfSmallRecords, Protocol::Tls13},
    {"full handshakes, TLS 1.3, 8 threads", "/s", handshakesOnEightThreads, nullptr, Protocol::Tls13},
    {"heap per idle end, TLS 1.3, 100 connections", "bytes", bytesPerIdleEnd<100>, nullptr, Protocol::Tls13, false, 1,
     true},
    {"heap per idle end, TLS 1.3, 10,000 connections", "bytes", bytesPerIdleEnd<10'000>, nullptr, Protocol::Tls13,
     false, 1, true},
};

// The root and the leaves use the same kind of key, the one whose signature algorithm the
// libraries are configured for in that version.
Setup setupFor(const Row& row) {
    const KeyKind key = row.version == Protocol::Tls13 ? KeyKind::P256 : KeyKind::Rsa2048;
    Setup setup{row.version, row.resumption, test::makeRoot({.key = key}), {}};
    while (setup.servers.size() < row.leaves) setup.servers.push_back(setup.root.issue({.key = key}));
    return setup;
}

// Takes a copy because it sorts. The list must not be empty; of an even number it gives the upper
// middle value, so {1, 2, 3, 4} gives 3.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

void runFixedSteps(const Row& row, bool bareCryptography) {
    const Setup setup = setupFor(row);
    if (bareCryptography) {
        // A row without bare work is passed over, and prints nothing.
        if (!row.bare) return;
        BareCryptography bare(setup);
        row.bare(bare);
    } else {
        row.measure(*makeZelssl(setup));
    }
    std::printf("%s: %zu steps\n", row.title, gFixedSteps);
}

void run(const Row& row, int rounds) {
    const Setup setup = setupFor(row);
    // The order is fixed: the figures below are picked by index, and the columns follow it.
    const std::unique_ptr<Library> libraries[] = {makeZelssl(setup), makeLibssl(setup), makeGnutls(setup)};
    BareCryptography bare(setup);
    std::vector<double> figures[std::size(libraries)];
    std::vector<double> bareFigures;
    for (int round = 0; round < (row.isSize ? 1 : rounds); ++round) {
        // The libraries alternate within each round, so a slow spell of the machine touches all of
        // them and not just one.
        for (size_t i = 0; i < std::size(libraries); ++i) figures[i].push_back(row.measure(*libraries[i]));
        if (row.bare) bareFigures.push_back(row.bare(bare));
    }
    const double ours = median(figures[0]);
    const double libssl = median(figures[1]);
    const double gnutls = median(figures[2]);
    // The better peer is the smaller for a size and the faster for a rate. With 1200 against 1000
    // and 800 the ratio is 1.20; for sizes a ratio below 1 is the good one.
    const double better = row.isSize ? std::min(libssl, gnutls) : std::max(libssl, gnutls);
    char bareColumns[64] = "- | -";
    if (row.bare) {
        const double bareFigure = median(bareFigures);
        std::snprintf(bareColumns, sizeof bareColumns, "%.0f | %.2f", bareFigure, ours / bareFigure);
    }
    std::printf("| %s | %s | %.0f | %.0f | %.0f | %.2f | %s |\n", row.title, row.unit, ours, libssl, gnutls,
                ours / better, bareColumns);
    // Shows each row as soon as it is done, even when the output goes to a file or a pipe.
    std::fflush(stdout);
}

}  // namespace
}  // namespace zel::bench

int main(int argc, char** argv) try {
    using namespace zel::bench;
    // The step modes need exactly three arguments; with any other number the first one is taken as
    // a row filter.
    const std::string_view mode = argc == 4 ? argv[1] : "";
    if (mode == "--steps" || mode == "--bare-steps") {
        // Text that is not a number counts as 0 and is raised to 1, because 0 would mean timed
        // measurement.
        gFixedSteps = std::max(1, std::atoi(argv[2]));
        for (const Row& row : kRows) {
            // Sizes are left out, since their measurement has no steps to repeat.
            if (!row.isSize && std::string_view(row.title).find(argv[3]) != std::string_view::npos)
                runFixedSteps(row, mode == "--bare-steps");
        }
        return 0;
    }
    const std::string_view filter = argc > 1 ? argv[1] : "";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
    std::puts(
        "| work | unit | zelssl | libssl | GnuTLS | against the better peer | bare cryptography | against the bare |\n"
        "|---|---|--:|--:|--:|--:|--:|--:|");
    for (const Row& row : kRows) {
        if (std::string_view(row.title).find(filter) != std::string_view::npos) run(row, rounds);
    }
    return 0;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
}
