#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

/// Names as an application wrote them, most preferred first.
using Names = std::vector<std::string>;

/// Splits an attribute text at commas and blanks. "NONE", in any case, gives no names.
Names parseNames(std::string_view text);

/// Joins `nameOf` each item with commas.
template <class Items, class NameOf>
std::string joinNames(const Items& items, NameOf nameOf) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ',';
        text += nameOf(item);
    }
    return text;
}

/// Holds the texts that attribute getters lend to the application. A text stays where it is until a
/// different one is kept in its slot, so threads that read one unchanged attribute do not disturb
/// each other. A copy starts empty.
class TextCache {
public:
    TextCache() = default;
    TextCache(const TextCache&) {}
    TextCache& operator=(const TextCache&) { return *this; }

    const std::string& keep(std::string text, size_t slot = 0) const;

private:
    mutable std::map<size_t, std::string> texts_;
};

/// A short sequence that needs no allocation.
template <class T>
class ShortList {
public:
    static constexpr size_t kCapacity = 15;
    using value_type = T;

    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + size_; }
    const T* data() const { return items_.data(); }
    const T& operator[](size_t index) const { return items_[index]; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool contains(const T& item) const { return std::find(begin(), end(), item) != end(); }
    void push_back(const T& item) { items_.at(size_++) = item; }

private:
    std::array<T, kCapacity> items_{};
    size_t size_ = 0;
};

/// A name that can be configured, and the code point it stands for.
struct NamedCode {
    std::string_view name;
    uint16_t code = 0;
};

/// An ordered choice among the rows of a small fixed table: the base of the signature, group and
/// protocol-name lists. The choice is one atomic word, so every connection of an environment reads
/// it without a lock, and copying a list costs nothing.
class NameList {
public:
    using Table = std::span<const NamedCode>;

    NameList(const NameList& other) : table_(other.table_), choice_(other.choice_.load()) {}
    NameList& operator=(const NameList& other);

    bool empty() const { return rows().empty(); }
    void clear() { choose({}); }

    /// Every name that the list accepts, sorted and joined with commas.
    std::string allowedNames() const;

protected:
    using Rows = ShortList<const NamedCode*>;

    explicit NameList(Table table) : table_(table) {}
    ~NameList() = default;

    Rows rows() const { return unpack(choice_.load()); }
    void choose(const Rows& rows) { choice_.store(pack(rows)); }
    void chooseFirst(size_t count);
    void removeCode(uint16_t code);

    /// The rows of `names`. Names that are not in the table, or repeated, go to `refused` instead.
    Rows lookUp(const Names& names, Names& refused) const;
    /// The rows of `names` if there are some and each is in the table once, as the check that the trace calls
    /// `traceName`.
    std::optional<Rows> validRows(const Names& names, const char* traceName) const;

    /// The chosen names joined with commas; `whenEmpty` if there are none.
    const std::string& text(std::string_view whenEmpty) const;
    /// Lends a list's text out as `text` does.
    const std::string& keepText(std::string text) const { return text_.keep(std::move(text)); }

    /// The signature and group attributes report an empty list as one zero byte.
    static constexpr std::string_view kZeroByte{"\0", 1};

private:
    uint64_t pack(const Rows& rows) const;
    Rows unpack(uint64_t choice) const;

    Table table_;
    std::atomic<uint64_t> choice_{0};
    TextCache text_;
};

/// The name of `code` in `table`, or "NONE". A zero byte follows it.
std::string_view nameOfCode(NameList::Table table, uint32_t code);

}  // namespace zel
