#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <string_view>

namespace zel {

/// The first bytes of every object that the application holds as a handle.
class HandleHeader {
public:
    /// The six characters of an eye catcher, packed into a word when the library is built. Packed at run time, the
    /// word was stored on the stack in pieces and read back whole, a load that waits for the stores to retire.
    class Packed {
    public:
        consteval Packed(std::string_view eyeCatcher) : word_(pack(eyeCatcher)) {}  // NOLINT(*-explicit-*)
        uint64_t word() const { return word_; }

    private:
        uint64_t word_;
    };

    /// True when `handle` points at an object that begins with the six characters of `eyeCatcher`.
    static bool matches(const void* handle, Packed eyeCatcher) {
        return handle && static_cast<const HandleHeader*>(handle)->d_eyeCatcher.load(std::memory_order_relaxed) ==
                             eyeCatcher.word();
    }

    /// From now on every call with this handle is refused.
    void invalidate() { d_eyeCatcher.store(pack("xxxxxx"), std::memory_order_relaxed); }

protected:
    explicit HandleHeader(std::string_view eyeCatcher) : d_eyeCatcher(pack(eyeCatcher)) {}
    ~HandleHeader() { invalidate(); }

private:
    static constexpr uint64_t pack(std::string_view text) {
        struct {
            char characters[sizeof(uint64_t)];
        } word{};
        text.copy(word.characters, sizeof word);
        return std::bit_cast<uint64_t>(word);
    }

    // One word, so that a call can test it while another thread closes the handle.
    std::atomic<uint64_t> d_eyeCatcher;
};

}  // namespace zel
