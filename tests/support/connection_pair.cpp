/*
 * Drives a client and a server socket against each other in one process, by pointing their I/O
 * callbacks at two in-memory pipes, where the output of one end is the input of the other. One
 * mutex guards the pipes while tasks run, and `running_` decides what an empty pipe means to a
 * read: at zero a single thread steps both ends and the read gives EAGAIN, otherwise the read
 * sleeps until another task helps it on. A handshake picks its way from the environments, a
 * renegotiation uses threads, and an exchange stays on the caller's thread.
 */
#include "support/connection_pair.h"

#include <cerrno>
#include <cstring>
#include <thread>

namespace zel::test {
namespace {

bool isRetry(int status) {
    return isEvent(status) || status == ZEL_WOULD_BLOCK;
}

// A hook answers with an errno value, which the callback passes on behind a -1. No hook, or a 0,
// lets the call through.
bool refused(const std::function<int()>& hook) {
    const int error = hook ? hook() : 0;
    if (error != 0) errno = error;
    return error != 0;
}

bool usesHandshakeEvents(const Environment& environment) {
    return environment.get(ZEL_USE_IO_EVENTS_HANDSHAKE) == ZEL_TRUE;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << "client " << zel_strerror(outcome.client) << ", server " << zel_strerror(outcome.server);
}

ConnectionPair::ConnectionPair(Environment& clientEnvironment, Environment& serverEnvironment)
    : client(clientEnvironment),
      server(serverEnvironment),
      eventDriven_(usesHandshakeEvents(clientEnvironment) && usesHandshakeEvents(serverEnvironment)) {
    const auto attach = [](Socket& socket, End end) {
        zel_io_callbacks callbacks{read, write, nullptr, nullptr, nullptr};
        zel_dtls_io_callbacks datagrams{ZEL_DTLS_IO_VERSION, readDatagram, writeDatagram};
        socket.set(ZEL_IO_CALLBACK, &callbacks).set(ZEL_DTLS_IO_CALLBACK, &datagrams);
        // The End goes in as raw bytes with an explicit length, because its pointers may contain
        // zero bytes. The callbacks cast the user data back to an End.
        socket.set(ZEL_USER_DATA, {reinterpret_cast<const char*>(&end), sizeof end});
    };
    attach(client, {this, &toClient, &toServer});
    attach(server, {this, &toServer, &toClient});
}

// Needs `mutex_` held. With two tasks running and both waiting on empty, open pipes, nobody is
// left to write. A pipe with data or a closed one does not count as stalled, as its reader is
// about to go on.
bool ConnectionPair::stalled() const {
    return awaited_.size() == running_ &&
           std::ranges::all_of(awaited_, [](const Pipe* pipe) { return pipe->empty() && !pipe->closed; });
}

int ConnectionPair::read(int, void* buffer, int length, void* userData) {
    const auto [pair, in, out] = *static_cast<End*>(userData);
    std::unique_lock lock(pair->mutex_);
    // The hook runs under the lock, so it must not read or write through this pair itself.
    if (refused(in->beforeRead)) return -1;
    if (in->empty() && !in->closed) {
        if (pair->running_ == 0) {
            errno = EAGAIN;
            return -1;
        }
        pair->awaited_.push_back(in);
        // The last reader to arrive finds the stall in its first check and does not sleep. Once it
        // has left `awaited_` the counts differ again, so the other reader sleeps on until this
        // task writes or ends.
        pair->changed_.wait(lock, [pair = pair, in = in] { return !in->empty() || in->closed || pair->stalled(); });
        pair->awaited_.erase(std::ranges::find(pair->awaited_, in));
    }
    // Refused and would-block calls return before this, so `alternate` sees them as no progress.
    ++pair->activity_;
    return static_cast<int>(in->read({static_cast<uint8_t*>(buffer), static_cast<size_t>(length)}));
}

int ConnectionPair::write(int, const void* buffer, int length, void* userData) {
    const auto [pair, in, out] = *static_cast<End*>(userData);
    const std::lock_guard lock(pair->mutex_);
    if (refused(out->beforeWrite)) return -1;
    ++pair->activity_;
    // Waking before the data is in the pipe does no harm: the readers need the lock, which is held
    // until the write has returned.
    pair->changed_.notify_all();
    return static_cast<int>(out->write({static_cast<const uint8_t*>(buffer), static_cast<size_t>(length)}));
}

// A pipe that holds several datagrams gives them in one read, as several records in one datagram: DTLS takes that.
// Where a stream would end, the peer has gone: a connected UDP socket says so, after the ICMP answer, as refused. A
// read of 0 would be an empty datagram, which DTLS drops and reads on.
int ConnectionPair::readDatagram(void*, int fd, void* buffer, int length, void* userData) {
    const int count = read(fd, buffer, length, userData);
    if (count != 0) return count;
    errno = ECONNREFUSED;
    return -1;
}

int ConnectionPair::writeDatagram(zel_handle, int fd, const void* buffer, int length, void* userData) {
    return write(fd, buffer, length, userData);
}

void ConnectionPair::run(const std::vector<std::function<void()>>& tasks) {
    // Set before the first thread starts. Were it counted up per thread, an early reader would be
    // one waiting out of one running, and would take that for a stall.
    running_ = tasks.size();
    std::vector<std::jthread> threads;
    for (const auto& task : tasks) {
        threads.emplace_back([&] {
            task();
            const std::lock_guard lock(mutex_);
            // A finished task can write no more, so a reader still waiting has to check again
            // whether it is the last.
            --running_;
            changed_.notify_all();
        });
    }
}

Outcome ConnectionPair::alternate(const std::function<int()>& clientStep, const std::function<int()>& serverStep) {
    // A test's hooks may refuse several calls in a row, and a validation may be on its way.
    constexpr int kIdleTurns = 20;
    constexpr int kValidationTurns = 10000;
    Outcome outcome{ZEL_WOULD_BLOCK, ZEL_WOULD_BLOCK};
    for (int idle = 0; isRetry(outcome.client) || isRetry(outcome.server);) {
        const uint64_t before = activity_;
        if (isRetry(outcome.client)) outcome.client = clientStep();
        if (isRetry(outcome.server)) outcome.server = serverStep();
        // Only turns in a row without a pipe call count. Idle turn 21 ends the loop, or turn 10001
        // during a validation, which with the sleeps takes at least ten seconds; the last retry
        // status then stays in the outcome.
        idle = activity_ == before ? idle + 1 : 0;
        const bool validating = outcome.client == ZEL_EVENT_WANT_VALIDATE || outcome.server == ZEL_EVENT_WANT_VALIDATE;
        if (idle > (validating ? kValidationTurns : kIdleTurns)) break;
        if (validating) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return outcome;
}

Outcome ConnectionPair::handshake() {
    if (eventDriven_) return alternate([this] { return client.init(); }, [this] { return server.init(); });
    const auto complete = [](Socket& socket) {
        int status = socket.init();
        // Only events are repeated here. A would-block, such as a hook may cause, ends this side's
        // handshake and becomes its status.
        for (; isEvent(status); status = socket.init()) std::this_thread::yield();
        return status;
    };
    Outcome outcome;
    run({[&] { outcome.client = complete(client); }, [&] { outcome.server = complete(server); }});
    return outcome;
}

Outcome ConnectionPair::renegotiate(int operation) {
    Outcome outcome;
    run({[&] {
             outcome.client = client.misc(operation);
             // If the client's request fails it writes nothing and its task ends, which leaves the
             // server as the only, stalled reader, so its read returns too.
             if (outcome.client == ZEL_OK) client.write("done");
         },
         [&] { outcome.server = server.read().status; }});
    return outcome;
}

testing::AssertionResult ConnectionPair::exchange(std::string_view data) {
    for (auto [from, to] : {std::pair{&client, &server}, std::pair{&server, &client}}) {
        const char* direction = from == &client ? "to the server: " : "to the client: ";
        if (const int status = from->write(data); status != ZEL_OK) {
            return testing::AssertionFailure() << direction << "write gave " << zel_strerror(status);
        }
        // The write has already filled the pipe, so this read needs no second thread. Missing data
        // shows up as a failed status instead of a wait.
        const Received received = to->readExactly(data.size());
        if (received.status != ZEL_OK) {
            return testing::AssertionFailure() << direction << "read gave " << zel_strerror(received.status);
        }
        if (received.data != data) return testing::AssertionFailure() << direction << "the data changed";
    }
    return testing::AssertionSuccess();
}

}  // namespace zel::test
