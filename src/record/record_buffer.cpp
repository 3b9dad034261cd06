#include "record/record_buffer.h"

#include <array>

namespace zel {
namespace {

/// Enough for a record of the greatest legal size, and a short one after it.
constexpr size_t kBlockSize = 20 * 1024;

/// Has no destructor, so it is still safe to use while the thread's other objects are destroyed.
struct Spares {
    std::array<uint8_t*, 4> blocks;
    size_t count;
    bool threadHasEnded;
    /// Whether the owner below has been made, which costs a look-up of its own on every test.
    bool hasOwner;
};
constinit thread_local Spares spares{};

struct SparesOwner {
    ~SparesOwner() {
        spares.threadHasEnded = true;
        while (spares.count > 0) delete[] spares.blocks[--spares.count];
    }
};

[[gnu::noinline]] void makeOwner() {
    thread_local const SparesOwner owner;
}

// Each use of a thread-local variable in a shared library is a call to find it, so each function looks it up once.
// The compiler would rather find it again than keep its address across a branch: the empty statement hides where the
// address came from, so that it is kept.
Spares& ownSpares() noexcept {
    Spares* own = &spares;
    asm("" : "+r"(own));
    return *own;
}

uint8_t* takeBlock(size_t capacity) {
    if (capacity == kBlockSize) {
        Spares& own = ownSpares();
        if (own.count > 0) return own.blocks[--own.count];
    }
    return new uint8_t[capacity];
}

void returnBlock(uint8_t* block, size_t capacity) noexcept {
    Spares& own = ownSpares();
    if (capacity != kBlockSize || own.count == own.blocks.size() || own.threadHasEnded) {
        delete[] block;
        return;
    }
    if (!own.hasOwner) {
        makeOwner();
        own.hasOwner = true;
    }
    own.blocks[own.count++] = block;
}

}  // namespace

void RecordBuffer::clear() noexcept {
    if (block_) returnBlock(std::exchange(block_, nullptr), capacity_);
    capacity_ = size_ = 0;
}

void RecordBuffer::grow(size_t needed) {
    const size_t capacity = std::max({needed, kBlockSize, 2 * capacity_});
    if (!block_) {
        // The usual case: a record begins in an empty buffer, and nothing is to be moved.
        block_ = takeBlock(capacity);
        capacity_ = capacity;
        return;
    }
    RecordBuffer larger;
    larger.block_ = takeBlock(capacity);
    larger.capacity_ = capacity;
    larger.size_ = size_;
    copyBytes(bytes(), larger.block_);
    swap(larger);
}

}  // namespace zel
