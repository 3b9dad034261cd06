#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

/// The key labels that a server has for each of its names. Names match whole, without regard to letter case.
class ZELServerNameKeyMap {
public:
    void add(std::string_view name, std::string_view label);
    void clear() { entries_.clear(); }

    bool isEmpty() const { return entries_.empty(); }
    /// The number of names.
    size_t size() const { return entries_.size(); }
    /// In the order in which they were added; none for an unknown name.
    std::span<const std::string> labels(std::string_view name) const;
    /// One line for each name, with its first label.
    std::string dump() const;

private:
    struct LessIgnoringCase {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    std::map<std::string, std::vector<std::string>, LessIgnoringCase> entries_;
};

}  // namespace zel
