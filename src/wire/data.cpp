/*
 * Reads and writes wire fields through a cursor that moves past each one. The reader hands out
 * views, not copies, so they are valid only as long as the bytes beneath them. The writer reserves
 * room for each field through advance, then fills it; without a target it only counts.
 */
#include "wire/data.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace {

constexpr const char* kMoreDataRequired = "more data is required";

}  // namespace

void throwMalformed(std::string text, std::source_location where) {
    throw zelsslDissectorException(DissectorError::Malformed, std::move(text), where);
}

void throwSizeMismatch() {
    throw zelsslDissectorException(DissectorError::SizeMismatch, "Opaque size does not match data buffer size");
}

void zelsslData::require(size_t count) const {
    // Moves nothing, and reports NeedMore where the reads report ShortField.
    if (count > getRemainingLength()) throw zelsslDissectorException(DissectorError::NeedMore, kMoreDataRequired);
}

ByteView zelsslData::readOpaque(size_t count) {
    if (count > getRemainingLength()) {
        throw zelsslDissectorException(DissectorError::ShortField, "buf does not match expected Opaque size");
    }
    const ByteView bytes = bytes_.subspan(offset_, count);
    offset_ += count;
    return bytes;
}

uint64_t zelsslData::readInteger(size_t width) {
    if (width > getRemainingLength()) throw zelsslDissectorException(DissectorError::ShortField, kMoreDataRequired);
    return readBigEndian(readOpaque(width));
}

ByteView zelsslData::readVector(size_t prefixWidth) {
    if (prefixWidth == 0) return readRemaining();
    const size_t length = readInteger(prefixWidth);
    if (length > getRemainingLength()) {
        // Steps back to the start of the vector: if a 2-byte prefix says 5 and 3 bytes follow, the
        // cursor returns to the prefix.
        offset_ -= prefixWidth;
        throw zelsslDissectorException(DissectorError::ShortField, kMoreDataRequired);
    }
    return readOpaque(length);
}

void zelsslWriter::write(ByteView bytes) {
    const size_t offset = advance(bytes.size());
    // In one call: the compiler leaves a copy through iterators as a loop of single bytes.
    if (!counting_ && !bytes.empty()) std::memcpy(target_.data() + offset, bytes.data(), bytes.size());
}

void zelsslWriter::writeZeros(size_t count) {
    const size_t offset = advance(count);
    if (!counting_) std::fill_n(target_.data() + offset, count, uint8_t{0});
}

void zelsslWriter::writeInteger(uint64_t value, size_t width) {
    store(advance(width), value, width);
}

size_t zelsslWriter::advance(size_t count) {
    // offset_ never passes the end of the target, so the subtraction cannot wrap. A failure leaves
    // the cursor unmoved.
    if (!counting_ && count > target_.size() - offset_) throwSizeMismatch();
    const size_t start = offset_;
    offset_ += count;
    return start;
}

void zelsslWriter::store(size_t offset, uint64_t value, size_t width) {
    // Shifting by all 64 bits would be undefined, and a full-width field holds any value, so that
    // case skips the shift. 300 in one byte fails, as 300 >> 8 is 1, even when only counting.
    if (width < sizeof(value) && value >> (8 * width) != 0) throwSizeMismatch();
    if (!counting_) writeBigEndian(target_.subspan(offset, width), value);
}

}  // namespace zel
