/*
 * Implements the ordered choice that the configurable name lists share, together with the
 * splitting of texts and the lending of results. A choice is packed into one 64-bit word of row
 * numbers; readers load and unpack it, and writers build a new word and store it whole. `lookUp`
 * and `validRows` turn names into rows first, so that a caller can refuse them before it calls
 * `choose`.
 */
#include "negotiation/name_list.h"

#include <mutex>

#include "common/escaped_list.h"
#include "common/trace.h"

namespace zel {
namespace {

constexpr std::string_view kDelimiters = ", ";

// A choice holds one row number, counted from 1, in each of its hexadecimal digits.
constexpr unsigned kBitsPerRow = 4;
// The mask is 15 and digit 0 marks the end, so a table may have at most 15 rows.
constexpr uint64_t kRowMask = (1 << kBitsPerRow) - 1;

std::string_view nameOf(const NamedCode* row) {
    return row->name;
}

}  // namespace

Names parseNames(std::string_view text) {
    Names names;
    if (isNoneValue(text)) return names;
    // "a, b,,c" gives a, b and c, since a run of delimiters counts as one. After the last name
    // `end` is `npos`: `substr` clamps the length and the next search ends the loop.
    for (size_t start = text.find_first_not_of(kDelimiters); start != text.npos;) {
        const size_t end = text.find_first_of(kDelimiters, start);
        names.emplace_back(text.substr(start, end - start));
        start = text.find_first_not_of(kDelimiters, end);
    }
    return names;
}

const std::string& TextCache::keep(std::string text, size_t slot) const {
    static std::mutex mutex;  // Getters are rare: one lock serves all caches.
    const std::lock_guard lock(mutex);
    std::string& kept = texts_[slot];
    // An equal text is not written, because other threads may be reading the lent string without
    // the lock. Map nodes do not move, so filling other slots leaves it in place too.
    if (kept != text) kept = std::move(text);
    return kept;
}

NameList& NameList::operator=(const NameList& other) {
    // Row numbers mean something only within their table, so both are copied. `text_` is not: lent
    // texts belong to one list.
    table_ = other.table_;
    choice_.store(other.choice_.load());
    return *this;
}

std::string NameList::allowedNames() const {
    std::vector<const NamedCode*> sorted;
    for (const NamedCode& row : table_) sorted.push_back(&row);
    std::ranges::sort(sorted, {}, nameOf);
    return joinNames(sorted, nameOf);
}

void NameList::chooseFirst(size_t count) {
    Rows first;
    for (const NamedCode& row : table_.first(count)) first.push_back(&row);
    choose(first);
}

void NameList::removeCode(uint16_t code) {
    uint64_t choice = choice_.load();
    Rows kept;
    do {
        // A failed exchange reloads `choice`, so the survivors are gathered afresh from what
        // another thread stored.
        kept = {};
        for (const NamedCode* row : unpack(choice))
            if (row->code != code) kept.push_back(row);
    } while (!choice_.compare_exchange_weak(choice, pack(kept)));
}

NameList::Rows NameList::lookUp(const Names& names, Names& refused) const {
    Rows found;
    for (const std::string& name : names) {
        // A repeated name is refused at its second occurrence; the first stays in `found`.
        const auto row = std::ranges::find(table_, name, &NamedCode::name);
        if (row == table_.end() || found.contains(&*row))
            refused.push_back(name);
        else
            found.push_back(&*row);
    }
    return found;
}

std::optional<NameList::Rows> NameList::validRows(const Names& names, const char* traceName) const {
    ZEL_TRACE_FUNCTION(traceName);
    Names refused;
    const Rows found = lookUp(names, refused);
    if (found.empty() || !refused.empty()) return std::nullopt;
    return found;
}

const std::string& NameList::text(std::string_view whenEmpty) const {
    const Rows chosen = rows();
    return text_.keep(chosen.empty() ? std::string(whenEmpty) : joinNames(chosen, nameOf));
}

// The first row goes into the lowest digit: table indexes 2 and 0 give 3 and 1, packed as 0x13.
uint64_t NameList::pack(const Rows& rows) const {
    uint64_t choice = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        choice |= static_cast<uint64_t>(rows[i] - table_.data() + 1) << (i * kBitsPerRow);
    return choice;
}

NameList::Rows NameList::unpack(uint64_t choice) const {
    Rows rows;
    // 0x13 yields index 2, then index 0. A zero digit between rows would cut the list short or
    // index before the table.
    for (; choice != 0; choice >>= kBitsPerRow) rows.push_back(&table_[(choice & kRowMask) - 1]);
    return rows;
}

std::string_view nameOfCode(NameList::Table table, uint32_t code) {
    const auto row = std::ranges::find(table, code, &NamedCode::code);
    return row != table.end() ? row->name : "NONE";
}

}  // namespace zel
