#pragma once

#include <utility>

#include "platform/base/bytes.h"

namespace zel {

/// Room for records on their way in or out. An empty buffer holds no memory: it borrows a block from the thread's
/// spares when it is first extended, and hands it back when cleared. So steady traffic allocates nothing, and an idle
/// connection costs nothing.
class RecordBuffer {
public:
    RecordBuffer() = default;
    RecordBuffer(RecordBuffer&& other) noexcept { swap(other); }
    RecordBuffer& operator=(RecordBuffer&& other) noexcept {
        swap(other);
        return *this;
    }
    ~RecordBuffer() {
        if (!block_) return;
        wipe(bytes());
        clear();
    }

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    MutableByteView bytes() const { return {block_, size_}; }

    /// Room for `count` more bytes, with no particular content. What the buffer holds may move.
    MutableByteView room(size_t count) {
        if (capacity_ - size_ < count) grow(size_ + count);
        return {block_ + size_, count};
    }
    /// Makes the first `count` bytes of that room part of the buffer.
    void extend(size_t count) { size_ += count; }
    /// Gives the memory back as it is; wipe plaintext first.
    void clear() noexcept;

private:
    void grow(size_t needed);
    void swap(RecordBuffer& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(capacity_, other.capacity_);
        std::swap(size_, other.size_);
    }

    uint8_t* block_ = nullptr;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

}  // namespace zel
