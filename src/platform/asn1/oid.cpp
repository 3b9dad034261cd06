#include "platform/asn1/oid.h"

#include <algorithm>

#include "platform/asn1/der.h"

namespace zel::oid {
namespace {

/// Wide enough for an arc that is a UUID (ITU-T X.667).
__extension__ using Arc = unsigned __int128;

constexpr Arc kMaxArc = ~Arc{0};
constexpr uint8_t kMore = 0x80;
constexpr unsigned kBitsPerOctet = 7;
/// The first two arcs share one number.
constexpr unsigned kArcsPerRoot = 40;
constexpr unsigned kLastRoot = 2;

[[noreturn]] void refuse() {
    der::throwMalformed("OBJECT IDENTIFIER");
}

/// Writes the digits of `arc` at `at`, and gives the end of them.
char* writeDecimal(char* at, Arc arc) {
    if (arc >= 10) at = writeDecimal(at, arc / 10);
    *at = static_cast<char>('0' + arc % 10);
    return at + 1;
}

void appendBase128(Bytes& content, Arc arc, uint8_t flag = 0) {
    if (arc >= kMore) appendBase128(content, arc >> kBitsPerOctet, kMore);
    content.push_back(static_cast<uint8_t>(arc % kMore) | flag);
}

Arc takeArc(std::string_view& dotted) {
    const std::string_view digits = dotted.substr(0, dotted.find('.'));
    if (digits.empty() || digits.size() + 1 == dotted.size()) refuse();
    dotted.remove_prefix(std::min(digits.size() + 1, dotted.size()));
    Arc arc = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9' || arc >= kMaxArc / 10) refuse();
        arc = arc * 10 + static_cast<unsigned>(digit - '0');
    }
    return arc;
}

}  // namespace

Bytes encode(std::string_view dotted) {
    const Arc root = takeArc(dotted);
    const Arc second = takeArc(dotted);
    if (root > kLastRoot || second >= (root < kLastRoot ? kArcsPerRoot : kMaxArc / 2)) refuse();
    Bytes content;
    appendBase128(content, root * kArcsPerRoot + second);
    while (!dotted.empty()) appendBase128(content, takeArc(dotted));
    return content;
}

std::string decode(ByteView content) {
    if (content.empty() || content.back() >= kMore) refuse();
    // The text is written in place, into room for the longest it can be: an octet adds at most three digits and a
    // dot, and the first arc two more characters.
    std::string dotted(4 * content.size() + 2, '\0');
    char* const start = dotted.data();
    char* end = start;
    Arc arc = 0;
    for (const uint8_t octet : content) {
        if ((arc == 0 && octet == kMore) || arc > kMaxArc >> kBitsPerOctet) refuse();
        arc = arc << kBitsPerOctet | octet % kMore;
        if (octet >= kMore) continue;
        if (end == start) {
            const Arc root = std::min<Arc>(arc / kArcsPerRoot, kLastRoot);
            end = writeDecimal(end, root);
            arc -= root * kArcsPerRoot;
        }
        *end++ = '.';
        end = writeDecimal(end, arc);
        arc = 0;
    }
    dotted.resize(static_cast<size_t>(end - start));
    return dotted;
}

}  // namespace zel::oid
