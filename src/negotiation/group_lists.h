#pragma once

#include "common/protocol.h"
#include "negotiation/name_list.h"

namespace zel {

using NamedGroups = ShortList<NamedGroup>;

/// Key-exchange groups, by their `ZEL_TLS_SUPPORTED_GROUP_` names. Starts with the five elliptic curves.
class ZELTLSV13SupportedGroupsList : public NameList {
public:
    ZELTLSV13SupportedGroupsList();

    /// The names in an attribute text (see `parseNames`).
    static Names parse(std::string_view text);
    /// Throws status 13, and changes nothing, for no names, an unknown one or a repeated one.
    void setNamedGroupString(const Names& names);
    void setFips();
    void clear();
    /// Safe while other connections read the list, or remove from it.
    void remove(NamedGroup group) { removeCode(toWire(group)); }

    /// The names joined with commas; one zero byte for an empty list.
    const std::string& getAPIBuffer() const;
    /// The name of one group, or "NONE". The text is static, and a zero byte follows it.
    static std::string_view getNamedGroup(NamedGroup group);

    NamedGroups getNamedGroupListValues() const;
    /// The elliptic curves among them. Throws status 3 when there is none.
    NamedGroups getTLSV12NamedGroupListValues() const;

private:
    void setDefault();
};

/// The groups that the peer listed, as far as they are known here.
class ZELTLSV13PeerSupportedGroupsList {
public:
    ZELTLSV13PeerSupportedGroupsList();

    void setNamedGroupListValues(std::span<const NamedGroup> received);
    const std::vector<NamedGroup>& getNamedGroupListValues() const { return groups_; }
    /// The names joined with commas; one zero byte for an empty list.
    const std::string& getAPIBuffer() const;

private:
    [[gnu::cold, gnu::noinline]] static void traceConstruction();

    std::vector<NamedGroup> groups_;
    TextCache text_;
};

}  // namespace zel
