#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"

namespace zel {

/// The directory servers to ask for revocation lists, in fail-over order. They are configured one after the other.
class LDAPServerList {
public:
    /// The server name that stands for the directories which the certificates themselves name.
    static constexpr std::string_view kUri = "URI";

    struct Entry {
        std::string server;
        std::string user;
        SecretBytes password;
        std::string driverPath;
        int port = 389;
        int version = 2;
        int searchTimeout = 0;
        int connectTimeout = 0;
        bool traceFullCRL = false;
    };

    /// Never empty.
    std::span<const Entry> entries() const { return entries_; }
    /// The entry that the attributes address, which is always the last.
    Entry& current() { return entries_.back(); }
    const Entry& current() const { return entries_.back(); }

    void setServer(std::string_view name);
    /// Selects an entry, counting from 1: the current one, or a new one behind it once the first has a server.
    /// Any other index is refused and changes nothing.
    [[nodiscard]] bool setIndex(int index);

private:
    std::vector<Entry> entries_{1};
};

}  // namespace zel
