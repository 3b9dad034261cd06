#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/base/text.h"
#include "platform/base/trace.h"

namespace zel {

constexpr uint32_t kTraceComponent = 0x40;
/// The validation queue, its workers and the status cache trace as a component of their own.
constexpr uint32_t kValidationTraceComponent = 0x10;

constexpr uint32_t kTraceInfo = 0x1;
constexpr uint32_t kTraceError = 0x2;
constexpr uint32_t kTraceMessages = 0x10;
constexpr uint32_t kTraceExit = 0x40000000;
constexpr uint32_t kTraceEntry = 0x80000000;

inline bool tracing(uint32_t level) noexcept {
    return ZELTrace::wants(kTraceComponent, level);
}

/// The text of a record made of pieces, written in place where it is short, so that most records allocate nothing.
class TraceLine {
public:
    static constexpr size_t kHeld = 256;

    template <class... Texts>
    explicit TraceLine(const Texts&... texts) {
        if constexpr ((std::is_convertible_v<const Texts&, std::string_view> && ...)) {
            if (const size_t size = (std::string_view(texts).size() + ... + 0); size <= kHeld) {
                char* end = held_;
                ((end = append(end, texts)), ...);
                text_ = {held_, size};
                return;
            }
        }
        long_ = concatenation::join(texts...);
        text_ = long_;
    }
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;

    operator std::string_view() const { return text_; }

private:
    static char* append(char* end, std::string_view text) {
        if (!text.empty()) std::memcpy(end, text.data(), text.size());
        return end + text.size();
    }

    char held_[kHeld];
    std::string long_;
    std::string_view text_;
};

template <class... Pieces>
TraceLine traceLine(const Pieces&... pieces) {
    return TraceLine(concatenation::textOf(pieces)...);
}

/// The text of a record made of pieces (see `concat`). A single text is passed on as it is: a view of one that
/// outlives the record, or the temporary itself, so that the commonest records copy nothing.
template <class Piece>
decltype(auto) traceText(Piece&& piece) {
    using Text = std::remove_cvref_t<Piece>;
    if constexpr (!std::is_convertible_v<const Text&, std::string_view>) {
        return traceLine(piece);
    } else if constexpr (std::is_lvalue_reference_v<Piece> || std::is_pointer_v<Text>) {
        return std::string_view(piece);
    } else {
        return Text(std::forward<Piece>(piece));
    }
}

template <class... Pieces>
requires(sizeof...(Pieces) != 1) TraceLine traceText(const Pieces&... pieces) {
    return traceLine(pieces...);
}

/// A value as sixteen hexadecimal digits, written where it is held: a piece of a record.
class HexValue {
public:
    explicit HexValue(uint64_t value) { writeHex(value, digits_); }
    explicit HexValue(const void* address) : HexValue(reinterpret_cast<uintptr_t>(address)) {}
    operator std::string_view() const { return {digits_, sizeof digits_}; }

private:
    char digits_[16];
};

/// Writes the text that `makeText` builds. Tracing never changes a result, so a failure to build it is dropped.
template <class MakeText>
[[gnu::cold, gnu::noinline]] void writeTrace(const char* file, unsigned line, uint32_t component, uint32_t level,
                                             const MakeText& makeText) noexcept {
    try {
        ZELTrace::writeWanted(file, line, component, level, makeText());
    } catch (...) {  // Ignored: the text could not be built, and tracing never changes a result.
    }
}

/// Writes a function's entry record now and its exit record on every way out. With the trace off it costs a test at
/// each end, in place.
class ZELFunctionTrace {
public:
    /// A literal name's length is known here; any other name is measured by each record.
    template <size_t Size>
    [[gnu::always_inline]] ZELFunctionTrace(const char* file, unsigned line, const char (&name)[Size],
                                            uint32_t component = kTraceComponent) noexcept
        : ZELFunctionTrace(file, line, name, Size - 1, component) {}
    template <std::same_as<const char*> Name>
    [[gnu::always_inline]] ZELFunctionTrace(const char* file, unsigned line, Name name,
                                            uint32_t component = kTraceComponent) noexcept
        : ZELFunctionTrace(file, line, name, kUnmeasured, component) {}
    [[gnu::always_inline]] ZELFunctionTrace(const char* file, unsigned line, std::string_view name,
                                            uint32_t component = kTraceComponent) noexcept
        : ZELFunctionTrace(file, line, name.data(), static_cast<uint32_t>(name.size()), component) {}
    [[gnu::always_inline]] ~ZELFunctionTrace() {
        if (ZELTrace::wants(component_, kTraceExit)) [[unlikely]]
            write(nullptr, 0, kTraceExit, name_, length_, component_);
    }
    ZELFunctionTrace(const ZELFunctionTrace&) = delete;
    ZELFunctionTrace& operator=(const ZELFunctionTrace&) = delete;

private:
    static constexpr uint32_t kUnmeasured = UINT32_MAX;

    [[gnu::always_inline]] ZELFunctionTrace(const char* file, unsigned line, const char* name, uint32_t length,
                                            uint32_t component) noexcept
        : name_(name), length_(length), component_(component) {
        if (ZELTrace::wants(component_, kTraceEntry)) [[unlikely]]
            write(file, line, kTraceEntry, name_, length_, component_);
    }

    // Given what it writes rather than the object, so that the object never has to be in memory: with the trace off
    // it is then no more than the two tests.
    [[gnu::cold]] static void write(const char* file, unsigned line, uint32_t level, const char* name, uint32_t length,
                                    uint32_t component) noexcept;

    const char* name_;
    uint32_t length_;
    uint32_t component_;
};

/// Writes both records of a function that traces nothing else and cannot fail, at once, so that they cost one test.
[[gnu::cold]] void writeLeafFunctionTrace(const char* file, unsigned line, std::string_view name) noexcept;

}  // namespace zel

#define ZEL_TRACE_FUNCTION(name) const ::zel::ZELFunctionTrace zelFunctionTrace(__FILE__, __LINE__, name)
/// For a function that traces nothing else and cannot fail.
#define ZEL_TRACE_LEAF_FUNCTION(name)                                                                            \
    do {                                                                                                         \
        if (::zel::ZELTrace::wants(::zel::kTraceComponent, ::zel::kTraceEntry | ::zel::kTraceExit)) [[unlikely]] \
            ::zel::writeLeafFunctionTrace(__FILE__, __LINE__, name);                                             \
    } while (false)

/// Traces the pieces (see `concat`), which are not even evaluated unless the level is on.
#define ZEL_TRACE_AS(component, level, ...)                                                                         \
    do {                                                                                                            \
        if (::zel::ZELTrace::wants(component, level)) [[unlikely]]                                                  \
            ::zel::writeTrace(__FILE__, __LINE__, component, level, [&] { return ::zel::traceText(__VA_ARGS__); }); \
    } while (false)
#define ZEL_TRACE(level, ...) ZEL_TRACE_AS(::zel::kTraceComponent, level, __VA_ARGS__)
#define ZEL_TRACE_INFO(...) ZEL_TRACE(::zel::kTraceInfo, __VA_ARGS__)
#define ZEL_TRACE_ERROR(...) ZEL_TRACE(::zel::kTraceError, __VA_ARGS__)

#define ZEL_TRACE_VALIDATION_FUNCTION(name) \
    const ::zel::ZELFunctionTrace zelFunctionTrace(__FILE__, __LINE__, name, ::zel::kValidationTraceComponent)
#define ZEL_TRACE_VALIDATION(...) ZEL_TRACE_AS(::zel::kValidationTraceComponent, ::zel::kTraceInfo, __VA_ARGS__)

/// Reports something that should never happen, to the first-failure hook as well as the trace.
#define ZEL_TRACE_FIRST_FAILURE(text) \
    ::zel::ZELTrace::writeWLPQ({__FILE__, __LINE__, ::zel::kTraceComponent, ::zel::kTraceError, text})
