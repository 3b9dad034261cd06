/*
 * Fills the directory list from its end, one entry at a time.
 */
#include "settings/ldap_server_list.h"

#include "platform/base/text.h"

namespace zel {

void LDAPServerList::setServer(std::string_view name) {
    current().server = equalsIgnoreCase(name, kUri) ? kUri : name;
}

bool LDAPServerList::setIndex(int index) {
    const int count = static_cast<int>(entries_.size());
    // With one named entry, 2 appends and 3 does not. Appending may invalidate spans and
    // references handed out earlier.
    if (index == count + 1 && !entries_.front().server.empty()) entries_.emplace_back();
    return index == static_cast<int>(entries_.size());
}

}  // namespace zel
