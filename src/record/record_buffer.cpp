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
};
constinit thread_local Spares spares{};

struct SparesOwner {
    ~SparesOwner() {
        spares.threadHasEnded = true;
        while (spares.count > 0) delete[] spares.blocks[--spares.count];
    }
};

uint8_t* takeBlock(size_t capacity) {
    if (capacity == kBlockSize && spares.count > 0) return spares.blocks[--spares.count];
    return new uint8_t[capacity];
}

void returnBlock(uint8_t* block, size_t capacity) noexcept {
    if (capacity != kBlockSize || spares.count == spares.blocks.size() || spares.threadHasEnded) {
        delete[] block;
        return;
    }
    thread_local const SparesOwner owner;
    spares.blocks[spares.count++] = block;
}

}  // namespace

void RecordBuffer::clear() noexcept {
    if (block_) returnBlock(std::exchange(block_, nullptr), capacity_);
    capacity_ = size_ = 0;
}

void RecordBuffer::grow(size_t needed) {
    RecordBuffer larger;
    const size_t capacity = std::max({needed, kBlockSize, 2 * capacity_});
    larger.block_ = takeBlock(capacity);
    larger.capacity_ = capacity;
    larger.size_ = size_;
    std::ranges::copy(bytes(), larger.block_);
    swap(larger);
}

}  // namespace zel
