#include "platform/base/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/base/text.h"

namespace zel {
namespace {

class RotatingFile {
public:
    bool open(const std::string& path, bool append, uint64_t maxSize, uint64_t count) {
        close();
        path_ = path;
        count_ = count;
        if (!reopen(append ? O_APPEND : O_TRUNC)) return false;
        // A name such as /dev/stderr or /dev/null is not ours to move aside.
        struct stat status {};
        maxSize_ = lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? maxSize : 0;
        return true;
    }

    void close() {
        if (isOpen()) ::close(descriptor_);
        descriptor_ = -1;
    }

    bool isOpen() const { return descriptor_ >= 0; }

    void write(std::string_view text) {
        if (maxSize_ != 0 && size_ != 0 && size_ + text.size() > maxSize_) rotate();
        const ssize_t written = ::write(descriptor_, text.data(), text.size());
        if (written > 0) size_ += written;
    }

private:
    bool reopen(int mode) {
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, S_IRUSR | S_IWUSR);
        size_ = isOpen() ? std::max<off_t>(lseek(descriptor_, 0, SEEK_END), 0) : 0;
        return isOpen();
    }

    std::string name(uint64_t age) const { return age == 0 ? path_ : concat(path_, '.', age); }

    void rotate() {
        close();
        uint64_t oldest = 0;
        while (oldest + 1 < count_ && access(name(oldest).c_str(), F_OK) == 0) ++oldest;
        for (uint64_t age = oldest; age > 0; --age) std::rename(name(age - 1).c_str(), name(age).c_str());
        reopen(O_TRUNC);
    }

    std::string path_;
    int descriptor_ = -1;
    uint64_t size_ = 0;
    uint64_t maxSize_ = 0;
    uint64_t count_ = 0;
};

/// The hooks are shared, so that a record takes one out from under the lock without copying it.
struct TraceState {
    std::mutex mutex;
    RotatingFile file;
    /// Whether `file` is open, for a record to learn without the lock that it need not format a line.
    std::atomic<bool> hasFile = false;
    std::shared_ptr<const ZELTrace::Hook> hook;
    /// Counts the changes of `hook`, for a record to learn without the lock that its thread's copy is still current.
    std::atomic<uint64_t> hookVersion = 1;
    std::shared_ptr<const ZELTrace::FirstFailureHook> firstFailureHook;
    std::string lastFirstFailure;
    uint32_t levels = ZELTrace::kEverything;
};

// Never destroyed: other threads may still trace while the process exits. Initialised before any code runs, so a
// record finds it without a guard.
union EternalState {
    constexpr EternalState() : state() {}
    ~EternalState() {}  // NOLINT(modernize-use-equals-default): a default one would destroy `state`.
    TraceState state;
};
constinit EternalState eternal;

TraceState& state() {
    return eternal.state;
}

std::string formatLine(const TraceRecord& record) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%FT%T", &utc);
    char head[96];
    std::snprintf(head, sizeof head, "%s.%06ldZ %d %02X %08X ", date, now.tv_nsec / 1000, gettid(), record.component,
                  record.level);
    const std::string place = record.file ? concat(record.file, ':', record.line) : "-";
    return concat(head, place, ' ', record.text, '\n');
}

[[gnu::noinline]] void writeLine(TraceState& traced, const TraceRecord& record) {
    const std::lock_guard lock(traced.mutex);
    if (traced.file.isOpen()) traced.file.write(formatLine(record));
}

// A hook runs without the lock and may call back into the library; what it traces does not reach it again.
template <class Hook, class Argument>
[[gnu::noinline]] void callHook(TraceState& traced, std::shared_ptr<const Hook> TraceState::*member,
                                const Argument& argument) {
    thread_local bool running = false;
    if (running) return;
    std::unique_lock lock(traced.mutex);
    const std::shared_ptr<const Hook> hook = traced.*member;
    lock.unlock();
    if (!hook) return;
    running = true;
    try {
        (*hook)(argument);
    } catch (...) {  // Ignored: the application's own affair.
    }
    running = false;
}

/// A thread's own share of the record hook, taken afresh only when the hook has changed, so that a record neither locks
/// nor counts a reference. A hook that is replaced lives on until each thread that held it traces again or ends.
struct HookCopy {
    uint64_t version = 0;
    std::shared_ptr<const ZELTrace::Hook> hook;
    ~HookCopy();
};

/// Whether the thread is in its record hook, or past the end of its copy.
constinit thread_local bool hookBusy = false;
/// Set when the thread's copy is destroyed at its end: what it traces after that takes the hook under the lock.
constinit thread_local bool hookCopyGone = false;
thread_local HookCopy hookCopy;

HookCopy::~HookCopy() {
    hookCopyGone = true;
    hookBusy = true;
}

// Apart from the record's path, which then keeps no lock or share in its frame.
[[gnu::noinline]] void takeHook(TraceState& traced, HookCopy& copy) {
    std::shared_ptr<const ZELTrace::Hook> replaced;
    const std::lock_guard lock(traced.mutex);
    replaced = std::exchange(copy.hook, traced.hook);
    copy.version = traced.hookVersion.load(std::memory_order_relaxed);
    // The lock goes first, and then `replaced`, in case destroying it traces.
}

void callRecordHook(TraceState& traced, const TraceRecord& record) {
    if (hookBusy) [[unlikely]] {
        if (hookCopyGone) callHook(traced, &TraceState::hook, record);
        return;
    }
    HookCopy& copy = hookCopy;
    if (copy.version != traced.hookVersion.load(std::memory_order_acquire)) [[unlikely]]
        takeHook(traced, copy);
    if (!copy.hook) return;
    hookBusy = true;
    try {
        (*copy.hook)(record);
    } catch (...) {  // Ignored: the application's own affair.
    }
    hookBusy = false;
}

template <class Hook>
std::shared_ptr<const Hook> shared(Hook hook) {
    return hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
}

}  // namespace

void ZELTrace::publishFilter() {
    state().hasFile = state().file.isOpen();
    activeLevels_ = state().file.isOpen() || state().hook ? state().levels : 0;
}

bool ZELTrace::isOn() {
    const std::lock_guard lock(state().mutex);
    return state().file.isOpen() || state().hook;
}

void ZELTrace::write(const TraceRecord& record) noexcept {
    if (wants(record.component, record.level)) deliver(record);
}

void ZELTrace::writeWanted(const char* file, unsigned line, uint32_t component, uint32_t level,
                           std::string_view text) noexcept {
    deliver({file, line, component, level, text});
}

void ZELTrace::deliver(const TraceRecord& record) noexcept {
    // Callers judge a transport failure by errno, and tracing must not change a result.
    const int savedErrno = errno;
    try {
        TraceState& traced = state();
        callRecordHook(traced, record);
        if (traced.hasFile.load(std::memory_order_relaxed)) writeLine(traced, record);
    } catch (...) {  // Ignored: out of memory, the record is lost and the call goes on.
    }
    errno = savedErrno;
}

void ZELTrace::writeWLPQ(const TraceRecord& record) noexcept {
    constexpr size_t kFirstFailureLength = 256;
    try {
        std::string text =
            concat('<', record.component, "><", record.level, "> ", record.file, ':', record.line, ' ', record.text);
        text.resize(kFirstFailureLength);
        if (const std::lock_guard lock(state().mutex); state().firstFailureHook) state().lastFirstFailure = text;
        callHook(state(), &TraceState::firstFailureHook, text);
    } catch (...) {  // Ignored: as in write().
    }
    write(record);
}

std::string ZELTrace::lastFirstFailure() {
    const std::lock_guard lock(state().mutex);
    return state().lastFirstFailure;
}

bool ZELTrace::turnOn(uint32_t options, uint32_t components, uint32_t levels, const std::string& path,
                      uint64_t maxFileSize, uint64_t fileCount) {
    const std::lock_guard lock(state().mutex);
    const bool opened = state().file.open(path, (options & kAppend) != 0, maxFileSize, fileCount);
    if (opened) {
        components_ = components;
        state().levels = levels;
    }
    publishFilter();
    return opened;
}

bool ZELTrace::turnOnEnv(const char* variable) {
    // A set-user-id program must not let its caller choose a file to overwrite.
    const char* path = secure_getenv(variable);
    return path && turnOn(0, kEverything, kEverything, path, kDefaultFileSize, kDefaultFileCount);
}

void ZELTrace::turnOff() {
    const std::lock_guard lock(state().mutex);
    state().file.close();
    publishFilter();
}

void ZELTrace::setFilter(uint32_t components, uint32_t levels) {
    const std::lock_guard lock(state().mutex);
    components_ = components;
    state().levels = levels;
    publishFilter();
}

void ZELTrace::setHook(Hook hook) {
    std::shared_ptr<const Hook> replaced = shared(std::move(hook));
    const std::lock_guard lock(state().mutex);
    state().hook.swap(replaced);
    state().hookVersion.fetch_add(1, std::memory_order_release);
    publishFilter();
}

void ZELTrace::setFirstFailureHook(FirstFailureHook hook) {
    const std::lock_guard lock(state().mutex);
    state().firstFailureHook = shared(std::move(hook));
}

}  // namespace zel
