/*
 * Runs a handshake, data exchange and closure between two sockets in one thread, carrying their
 * bytes through in-memory inboxes. The tested end plays on the caller's stack while a live peer
 * plays in a fiber, and control changes hands when a read finds its inbox empty. A recorded peer
 * has no fiber; its items are fed to the tested end one at a time. `converse` publishes the
 * running stage in a global, through which the I/O callbacks and the free `tamper` and
 * `isScripted` reach it. The attribute readers at the end check that the memory a socket hands out
 * can be read.
 */
#include "fuzz/conversation.h"

#include <sanitizer/asan_interface.h>

#include <cerrno>
#include <deque>
#include <optional>

#include "api/attributes/attribute.h"
#include "fuzz/fiber.h"
#include "fuzz/stand_ins.h"
#include "fuzz/target.h"
#include "settings/env_handle.h"

namespace zel::fuzz {
namespace {

constexpr char kLetter = 'z';
constexpr size_t kDataLength = 40;
constexpr int kRounds = 3;
// Bounds the retries of one operation in `persist`, so that an input that keeps a call blocked for
// good still comes to an end.
constexpr int kMostCalls = 4000;
// Caps a stream read, not a datagram. With a large enough buffer, an item of 150 bytes arrives as
// 61, 61 and 28.
constexpr size_t kTrickle = 61;
/// So many times the clock jumps while both ends wait, before they find each other gone.
constexpr int kMostTimeOuts = 3;
// Added to the clock at each fruitless datagram wait that is let through. Three waits move it by
// 30,000 in all, and the fourth is refused.
constexpr int64_t kTimeOut = 10'000;

/// The state of the running conversation. Descriptors stand for roles.
class Stage {
public:
    Stage(const Conversation& conversation, Script& script) : plan_(conversation), script_(script) {
        if (!plan_.recordedPeer) {
            peer_.emplace([this] {
                // `pass` names the acting party only after a yield returns. The fiber's first
                // entry comes from no yield of its own, so it must name itself here.
                actAs(Party::Peer);
                play(other(plan_.tested));
            });
        }
    }

    Ending run() {
        play(plan_.tested);
        if (!peer_) {
            // With a recorded peer only the tested end has played, so the other entry of `ends_`
            // still holds its defaults and must not count.
            const End& tested = ends_[plan_.tested];
            return {tested.complete, tested.sessionKind == ZEL_SID_NOT_FIRST};
        }
        while (!peer_->isFinished()) pass();
        // The tested end is done by now, but the peer may still be suspended inside a read, so the
        // loop above lets it play to its end and close its socket before the results are read.
        // Whether the session resumed is the server's word.
        return {ends_[Client].complete && ends_[Server].complete, ends_[Server].sessionKind == ZEL_SID_NOT_FIRST};
    }

    bool isScripted(Layer layer) const {
        // Stored items are open to the script while the tested end runs, and the other layers
        // while the peer does. For example, `Wire` during a peer's write gives false == false, so
        // it is scripted; during the tested end's write it gives false == true, so it is not. With
        // a recorded peer the tested end is the only one running, which leaves just `Cached` and
        // `Opened`.
        const bool isStored = layer == Layer::Cached || layer == Layer::Opened;
        const bool isTested = !peer_ || !peer_->isRunning();
        // On the wire a script edits what the peer sends; a recorded peer is edited in the input itself.
        return isStored == isTested;
    }

    std::vector<Bytes> tamper(Layer layer, ByteView item) {
        return isScripted(layer) ? script_.apply(layer, item) : std::vector<Bytes>{toBytes(item)};
    }

    int read(Role role, MutableByteView buffer, bool isDatagram);
    int write(Role role, ByteView bytes, bool isDatagram);

private:
    struct End {
        zel_handle socket = nullptr;
        std::deque<Bytes> inbox;
        /// How much of the first item in the inbox has been read.
        size_t frontTaken = 0;
        // Stays `ZEL_NULL` until the handshake call has returned, and so counts as not resumed.
        int sessionKind = ZEL_NULL;
        bool usesEvents = false;
        // Shared by reads and stream writes, so the refusals alternate over both kinds of call
        // together.
        bool hesitated = false;
        bool complete = false;
    };

    static Role other(Role role) { return role == Client ? Server : Client; }
    bool trickles(Role role) const { return plan_.trickles && role == plan_.tested; }
    bool hesitates(Role role);
    static int wouldBlock(bool isDatagram);
    /// Lets the peer act until it waits for the end under test.
    void pass();
    void hearRecording(std::deque<Bytes>& inbox);

    void open(Role role);
    void play(Role role);
    bool exchangeData(Role role);
    bool send(Role role);
    bool receive(Role role);
    static bool persist(const std::function<int()>& call);

    // Plan and script are held by reference and must outlive the stage.
    const Conversation& plan_;
    Script& script_;
    /// Unless the peer is recorded.
    std::optional<Fiber> peer_;
    // Index of the next recorded item. It moves past empty items too, since each stands for one
    // fruitless read.
    size_t heard_ = 0;
    End ends_[2];
    // Counts for both ends together and is not reset when data arrives, so the limit holds for the
    // whole conversation.
    int timeOuts_ = 0;
};

// The callbacks ignore their data pointer and find the conversation here, so only one can run at a
// time.
Stage* stage = nullptr;

template <bool kIsDatagram>
int readCallback(int fd, void* buffer, int length, void*) {
    // The descriptor is the role that `open` stored under `ZEL_FD`, so it serves directly as an
    // index into `ends_`.
    return stage->read(static_cast<Role>(fd), {static_cast<uint8_t*>(buffer), static_cast<size_t>(length)},
                       kIsDatagram);
}

template <bool kIsDatagram>
int writeCallback(int fd, const void* buffer, int length, void*) {
    const ByteView bytes(static_cast<const uint8_t*>(buffer), static_cast<size_t>(length));
    return stage->write(static_cast<Role>(fd), bytes, kIsDatagram);
}

int Stage::wouldBlock(bool isDatagram) {
    // A stream's -1 says nothing by itself; the reason is in errno.
    errno = EAGAIN;
    return isDatagram ? ZEL_DTLS_IO_WOULD_BLOCK : -1;
}

/// Refuses every other call.
bool Stage::hesitates(Role role) {
    End& end = ends_[role];
    // The assignment is intended: the flag flips and its new value is the answer. It starts false,
    // so the first call is refused and the second goes through. The earlier conditions
    // short-circuit, so the flag stays put for an end that does not trickle or uses no events.
    return trickles(role) && end.usesEvents && (end.hesitated = !end.hesitated);
}

void Stage::pass() {
    peer_->yield();
    // Runs once control is back, on whichever side called. The other side has set its own party
    // meanwhile, so without this the caller would go on under the wrong one.
    actAs(peer_->isRunning() ? Party::Peer : Party::Tested);
}

/// The next item, unless the peer said nothing then.
void Stage::hearRecording(std::deque<Bytes>& inbox) {
    const Heard& recorded = *plan_.recordedPeer;
    // Setting the count to its limit makes the very next datagram wait the refused one, with no
    // further clock jumps. A stream just reads its end.
    if (heard_ >= recorded.size()) {
        // It has gone.
        timeOuts_ = kMostTimeOuts;
        return;
    }
    // An empty item leaves the inbox empty, so the read that asked for it ends its stream or times
    // out, just as it did when the recording was made.
    if (!recorded[heard_].empty()) inbox.push_back(recorded[heard_]);
    ++heard_;
}

int Stage::read(Role role, MutableByteView buffer, bool isDatagram) {
    if (hesitates(role)) return wouldBlock(isDatagram);
    End& end = ends_[role];
    std::deque<Bytes>& inbox = end.inbox;
    // A new item is taken only once the one before is used up, which keeps a recording in step
    // with the reads that it answers.
    if (!peer_ && inbox.empty()) hearRecording(inbox);
    if (peer_ && inbox.empty()) pass();
    // If the other end still has items to read, it gets one more turn before this read counts as
    // fruitless.
    if (peer_ && inbox.empty() && !ends_[other(role)].inbox.empty()) pass();
    if (inbox.empty()) {
        // Marks the fruitless read in the recording. Without the mark, a replay would deliver the
        // next item too early.
        if (plan_.recording && role == plan_.tested) plan_.recording->emplace_back();
        if (!isDatagram) return 0;
        // An empty datagram is merely dropped; a peer that has gone is a port that refuses, as UDP reports it.
        if (++timeOuts_ > kMostTimeOuts) {
            errno = ECONNREFUSED;
            return -1;
        }
        advanceClock(kTimeOut);
        // An end that uses events is told to come back later, while one without them sees its
        // blocking wait run out.
        return end.usesEvents ? ZEL_DTLS_IO_WOULD_BLOCK : ZEL_DTLS_IO_TIMED_OUT;
    }
    // What is read is passed over rather than erased, so that trickling a flight does not move the rest of it each
    // time.
    const ByteView front = ByteView(inbox.front()).subspan(end.frontTaken);
    const size_t count = std::min({buffer.size(), front.size(), trickles(role) && !isDatagram ? kTrickle : SIZE_MAX});
    std::copy_n(front.begin(), count, buffer.begin());
    end.frontTaken += count;
    if (count == front.size()) {
        inbox.pop_front();
        end.frontTaken = 0;
    }
    return static_cast<int>(count);
}

int Stage::write(Role role, ByteView bytes, bool isDatagram) {
    if (!isDatagram && hesitates(role)) return wouldBlock(isDatagram);
    // A recorded peer does not react, so the bytes are dropped but reported as sent.
    if (!peer_) return static_cast<int>(bytes.size());
    for (Bytes& item : tamper(Layer::Wire, bytes)) {
        // The recording takes the item as the script left it, and must copy it before the next
        // line moves it away.
        if (plan_.recording && role != plan_.tested) plan_.recording->push_back(item);
        ends_[other(role)].inbox.push_back(std::move(item));
    }
    // The writer is told that its own bytes went out in full, even if the script dropped, added or
    // resized items.
    return static_cast<int>(bytes.size());
}

void Stage::open(Role role) {
    End& end = ends_[role];
    check(zel_secure_soc_open(plan_.environments[role], &end.socket) == ZEL_OK, "a socket opens");
    plan_.prepare(end.socket, role);

    zel_io_callbacks stream{readCallback<false>, writeCallback<false>, nullptr, nullptr, nullptr};
    zel_dtls_io_callbacks datagrams{ZEL_DTLS_IO_VERSION,
                                    [](void*, int fd, void* buffer, int length, void* data) {
                                        return readCallback<true>(fd, buffer, length, data);
                                    },
                                    [](zel_handle, int fd, const void* buffer, int length, void* data) {
                                        return writeCallback<true>(fd, buffer, length, data);
                                    }};
    // Both kinds of callback are installed whatever the protocol, so one `open` serves streams and
    // datagrams.
    zel_attribute_set_callback(end.socket, ZEL_IO_CALLBACK, &stream);
    zel_attribute_set_callback(end.socket, ZEL_DTLS_IO_CALLBACK, &datagrams);
    zel_attribute_set_numeric_value(end.socket, ZEL_FD, role);

    int events = ZEL_FALSE;
    zel_attribute_get_enum(plan_.environments[role], ZEL_USE_IO_EVENTS_HANDSHAKE, &events);
    end.usesEvents = events == ZEL_TRUE;
}

bool Stage::persist(const std::function<int()>& call) {
    for (int calls = 0; calls < kMostCalls; ++calls) {
        const int status = call();
        // Relies on the event codes lying next to each other in number between these two.
        const bool isEvent = status >= ZEL_EVENT_IO_WANT_READ && status <= ZEL_EVENT_WANT_HANDSHAKE;
        if (!isEvent && status != ZEL_WOULD_BLOCK) return status == ZEL_OK;
    }
    return false;
}

bool Stage::send(Role role) {
    const std::string data(kDataLength, kLetter);
    int length = kDataLength;
    int count = 0;
    // With events a write takes its data even if it blocks, and one without data finishes it.
    return persist([&] {
        const int status = zel_secure_soc_write(ends_[role].socket, data.data(), length, &count);
        // The lambda holds `length` by reference, so the zero lasts for the retries that follow.
        // After any other event the length is still 40 and the same data is offered again.
        if (status == ZEL_EVENT_IO_WANT_WRITE) length = 0;
        return status;
    });
}

bool Stage::receive(Role role) {
    const zel_handle socket = ends_[role].socket;
    char buffer[kDataLength];
    int count = 0;
    if (trickles(role)) zel_secure_soc_peek(socket, buffer, 1, &count);
    // Data may come in pieces, such as 25 bytes and then 15. Each read starts again at the front
    // of the buffer, because the piece before has already been checked.
    for (int missing = kDataLength; missing > 0; missing -= count) {
        if (!persist([&] { return zel_secure_soc_read(socket, buffer, missing, &count); })) return false;
        check(count > 0 && count <= missing, "a read gives data, and no more than fits");
        // The content is not checked if the protocol is not tamper-proof, or if a live peer's
        // script reaches beyond the wire. With a recorded peer and a tamper-proof protocol, every
        // byte must be the letter.
        check(!plan_.isTamperProof || (peer_ && !script_.touchesOnly(Layer::Wire)) ||
                  std::count(buffer, buffer + count, kLetter) == count,
              "forged data is refused");
    }
    return true;
}

bool Stage::exchangeData(Role role) {
    for (int round = 0; round < kRounds; ++round) {
        // The client sends first and the server answers. If both began by receiving, each would
        // find its inbox empty, which a stream takes for its end.
        if (role == Server && !receive(role)) return false;
        // Comes in the second round, so data flows before and after it. The client acts before it
        // sends, the server between receiving and answering. The status is ignored; a failure
        // shows only if the data after it does not get through.
        if (round == 1 && plan_.operations[role] != 0) zel_secure_soc_misc(ends_[role].socket, plan_.operations[role]);
        if (!send(role) || (role == Client && !receive(role))) return false;
    }
    return true;
}

void Stage::play(Role role) {
    End& end = ends_[role];
    open(role);
    const bool connected = persist([&] { return zel_secure_soc_init(end.socket); });
    zel_attribute_get_enum(end.socket, ZEL_SID_FIRST, &end.sessionKind);
    end.complete = connected && exchangeData(role);
    // The attributes are read even after a failed handshake, and before the closure, while the
    // handle is still valid.
    if (role == plan_.tested && plan_.inspects == Readout::Everything) readAllAttributes(end.socket);
    if (role == plan_.tested && plan_.inspects == Readout::WhatThePeerChanged) readConnectionAttributes(end.socket);
    // A careless application goes on after a failure.
    zel_secure_soc_misc(end.socket, ZEL_MISC_SEND_CLOSE);
    receive(role);
    check(zel_secure_soc_close(&end.socket) == ZEL_OK, "a socket closes");
}

void touch(const char* data, int length) {
    // A null pointer passes with any length that is not negative. AddressSanitizer returns the
    // first poisoned address in the range, or null if there is none.
    check(length >= 0 && (!data || !__asan_region_is_poisoned(const_cast<char*>(data), length)),
          "what is handed out can be read");
}

void readBuffer(zel_handle handle, int id) {
    char room[64];
    // The getter receives the addresses of both pointer and length, so what is checked afterwards
    // is whatever they then name, be it this room or other memory.
    const char* value = room;
    int length = sizeof room;
    if (zel_attribute_get_buffer(handle, id, &value, &length) == ZEL_OK && id != ZEL_USER_ENVPTR) touch(value, length);
}

void readCertificatesAndLists(zel_handle handle) {
    for (const int id : {ZEL_PEER_CERT_INFO, ZEL_LOCAL_CERT_INFO}) {
        const cms_cert_data_elem_t* items = nullptr;
        int count = 0;
        if (zel_attribute_get_cert_info(handle, id, &items, &count) != ZEL_OK) continue;
        for (int i = 0; i < count; ++i) touch(items[i].data, items[i].length);
    }
    for (const int id : {ZEL_DATA_SUPPORTED_KEYS, ZEL_DATA_SERVER_ISSUERS}) {
        void* list = nullptr;
        zel_attribute_get_data(handle, id, &list);
    }
}

}  // namespace

Ending converse(const Conversation& conversation, Script& script) {
    Stage running(conversation, script);
    // Must be set before `run`, as the callbacks use the pointer without a null check, and cleared
    // before `running` goes out of scope.
    stage = &running;
    const Ending ending = running.run();
    stage = nullptr;
    actAs(Party::Tested);
    for (const zel_handle environment : conversation.environments) dropClosedSockets(environment);
    return ending;
}

void dropClosedSockets(zel_handle environment) {
    asEnvironment(environment)->d_closedSocQueue.clear();
}

void converseWithItself(zel_handle environment, const std::function<void(zel_handle, Role)>& prepare) {
    const auto prepareRole = [&](zel_handle socket, Role role) {
        const int type = role == Client ? ZEL_CLIENT_SESSION : ZEL_SERVER_SESSION_WITH_CL_AUTH;
        zel_attribute_set_enum(socket, ZEL_SESSION_TYPE, type);
        // Called after the session type is set, so the caller can still override it.
        prepare(socket, role);
    };
    Script script({});
    // The client is the tested end, so its socket is the one whose attributes are all read.
    converse({.environments = {environment, environment},
              .tested = Client,
              .prepare = prepareRole,
              .inspects = Readout::Everything},
             script);
}

bool isScripted(Layer layer) {
    return stage && stage->isScripted(layer);
}

std::vector<Bytes> tamper(Layer layer, ByteView item) {
    // Outside a conversation there is no stage, and the item passes unchanged.
    return stage ? stage->tamper(layer, item) : std::vector<Bytes>{toBytes(item)};
}

void readAllAttributes(zel_handle handle) {
    // Both bounds are included. A number in between that names no readable buffer just fails in
    // `readBuffer`, but a new attribute outside these ranges is missed until they are widened.
    constexpr std::pair<int, int> kBufferIds[] = {{ZEL_USER_DATA, ZEL_ALLOWED_TLSV13_CIPHERS},
                                                  {ZEL_TLS_EXTN_SIG_SCHEME, ZEL_LIBCURLNAME}};
    for (const auto& [first, last] : kBufferIds) {
        for (int id = first; id <= last; ++id) readBuffer(handle, id);
    }
    readCertificatesAndLists(handle);
}

void readConnectionAttributes(zel_handle socket) {
    // The ids come from the attribute tables themselves, so a row added to either is read here
    // without a change.
    for (const attributes::Table<attributes::BufferAttribute> rows :
         {attributes::kConnectionBuffers, attributes::kValidationBuffers}) {
        for (const attributes::BufferAttribute& row : rows) readBuffer(socket, row.id);
    }
    // A client's server name is kept as it came, and picks the server's key labels.
    for (const int id : {ZEL_UNEXPECTED_DATA, ZEL_SSL_EXTN_SERVERNAME_REQUEST, ZEL_KEYRING_LABEL_EX})
        readBuffer(socket, id);
    // The peer's hello picks the certificate and names the issuers.
    readCertificatesAndLists(socket);
}

}  // namespace zel::fuzz
