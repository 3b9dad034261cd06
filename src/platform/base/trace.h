#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zel {

/// One trace record. Exit records have no file and line 0.
struct TraceRecord {
    const char* file;
    unsigned line;
    uint32_t component;
    uint32_t level;
    std::string_view text;
};

/// The process-wide trace: readable text in a rotating file, or records handed to a hook. Safe on any thread.
class ZELTrace {
public:
    static constexpr uint32_t kEverything = 0xFFFFFFFF;
    static constexpr uint64_t kDefaultFileSize = 25 * 1024 * 1024;
    static constexpr uint64_t kDefaultFileCount = 2;
    /// Option bit: add to an existing file, where the default is to start it afresh.
    static constexpr uint32_t kAppend = 1;

    using Hook = std::function<void(const TraceRecord&)>;
    using FirstFailureHook = std::function<void(const std::string& text)>;

    /// With the trace off this is one load and one test, made in place at each of the library's many call sites.
    [[gnu::always_inline]] static bool wants(uint32_t component, uint32_t level) noexcept {
        return (activeLevels_.load(std::memory_order_relaxed) & level) != 0 &&
               (components_.load(std::memory_order_relaxed) & component) != 0;
    }
    static bool isOn();
    static void write(const TraceRecord& record) noexcept;
    /// Writes a record that `wants` has already let through.
    static void writeWanted(const char* file, unsigned line, uint32_t component, uint32_t level,
                            std::string_view text) noexcept;

    /// Starts writing to `path`, which only its owner may read. A file that reaches `maxFileSize` bytes (0: never)
    /// moves to "path.1", and so on, keeping `fileCount` files in all. False if the file cannot be opened.
    static bool turnOn(uint32_t options, uint32_t components, uint32_t levels, const std::string& path,
                       uint64_t maxFileSize, uint64_t fileCount);
    /// Traces everything to the file that the environment variable names, if it names one.
    static bool turnOnEnv(const char* variable);
    /// Closes the file. A hook stays.
    static void turnOff();
    static void setFilter(uint32_t components, uint32_t levels);

    /// Hands the records that pass the filter to `hook` too; an empty one removes it. The trace is on while it has a
    /// file or a hook.
    static void setHook(Hook hook);

    /// First-failure mode is on while it has a hook, whether or not the trace is.
    static void setFirstFailureHook(FirstFailureHook hook);
    /// Reports an unexpected failure to the first-failure hook, and then writes it as an ordinary record.
    static void writeWLPQ(const TraceRecord& record) noexcept;
    /// The text that the first-failure hook was last given.
    static std::string lastFirstFailure();

private:
    static void publishFilter();
    static void deliver(const TraceRecord& record) noexcept;

    static inline std::atomic<uint32_t> activeLevels_ = 0;
    static inline std::atomic<uint32_t> components_ = kEverything;
};

}  // namespace zel
