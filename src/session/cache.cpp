/*
 * Sums cache counters and renders them as one line of statistics text. A cache of several buckets
 * adds up its buckets first and calls `text` once, so the ratios come from the totals.
 */
#include "session/cache.h"

#include <charconv>

#include "platform/base/text.h"

namespace zel {
namespace {

/// The share of `part` in `part + rest`, in per cent, to six significant digits.
std::string percentage(uint64_t part, uint64_t rest) {
    const uint64_t sum = part + rest;
    // With nothing counted yet the divisor is 1, which gives 0 instead of a division by zero; 1
    // and 2 give 33.3333.
    const double value = 100.0 * static_cast<double>(part) / static_cast<double>(sum == 0 ? 1 : sum);
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr};
}

}  // namespace

CacheCounters& CacheCounters::operator+=(const CacheCounters& other) {
    read_hit += other.read_hit;
    read_miss += other.read_miss;
    write_hit += other.write_hit;
    write_miss += other.write_miss;
    lost += other.lost;
    promoted_hit += other.promoted_hit;
    promoted_event += other.promoted_event;
    return *this;
}

std::string CacheCounters::text() const {
    // The counts are unsigned, so a plain subtraction could wrap: misses of 5 and 3 give 2, but 3
    // and 5 give 0.
    const uint64_t added = write_miss > read_miss ? write_miss - read_miss : 0;
    return concat("read_hit: ", read_hit, ", read_miss: ", read_miss, ", write_hit: ", write_hit,
                  ", write_miss: ", write_miss, ", new: ", added, ", lost: ", lost, ", promoted_hit: ", promoted_hit,
                  ", promoted_event: ", promoted_event, ", resume ratio: ", percentage(write_hit, write_miss),
                  ", hit ratio: ", percentage(write_hit, read_miss),
                  ", cache hit ratio: ", percentage(read_hit, read_miss), '\n');
}

}  // namespace zel
