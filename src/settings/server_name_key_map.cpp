/*
 * Keeps a growing list of key labels under each server name, and orders the names without regard
 * to case, so that "Host" and "HOST" share one entry.
 */
#include "settings/server_name_key_map.h"

#include "platform/base/text.h"

namespace zel {

bool ZELServerNameKeyMap::LessIgnoringCase::operator()(std::string_view a, std::string_view b) const {
    return lessIgnoreCase(a, b);
}

void ZELServerNameKeyMap::add(std::string_view name, std::string_view label) {
    // The spelling first added stays as the key.
    if (const auto entry = entries_.find(name); entry != entries_.end()) {
        entry->second.emplace_back(label);
    } else {
        entries_.emplace(name, std::vector{std::string(label)});
    }
}

std::span<const std::string> ZELServerNameKeyMap::labels(std::string_view name) const {
    const auto entry = entries_.find(name);
    if (entry == entries_.end()) return {};
    // A view into the map: a later `add` for this name may invalidate it.
    return entry->second;
}

std::string ZELServerNameKeyMap::dump() const {
    std::string text;
    // `front` is valid because `add` creates each entry with a label.
    for (const auto& [name, labels] : entries_) text += concat(" name: ", name, " label: ", labels.front(), '\n');
    return text;
}

}  // namespace zel
