/*
 * Keeps the key-exchange groups that are configured here and those that a peer sent. The
 * configured list is a choice among the rows of `kGroups`, held by `NameList`; names are checked
 * against that table before the choice is replaced, and the getters read it back as names or code
 * points. The peer's list is a plain vector, filtered through the same table, in which each
 * received hello replaces the previous content. Both lend their text through a `TextCache`.
 */
#include "negotiation/group_lists.h"

#include "common/trace.h"
#include "platform/base/exception.h"
#include "zelssl.h"

namespace zel {
namespace {

/// The elliptic curves come first, in the default order.
constexpr NamedCode kGroups[] = {
    {"ZEL_TLS_SUPPORTED_GROUP_ECDHE_X25519", toWire(NamedGroup::X25519)},
    {"ZEL_TLS_SUPPORTED_GROUP_ECDHE_SECP256R1", toWire(NamedGroup::Secp256r1)},
    {"ZEL_TLS_SUPPORTED_GROUP_ECDHE_SECP384R1", toWire(NamedGroup::Secp384r1)},
    {"ZEL_TLS_SUPPORTED_GROUP_ECDHE_SECP521R1", toWire(NamedGroup::Secp521r1)},
    {"ZEL_TLS_SUPPORTED_GROUP_ECDHE_X448", toWire(NamedGroup::X448)},
    {"ZEL_TLS_SUPPORTED_GROUP_FFDHE2048", toWire(NamedGroup::Ffdhe2048)},
    {"ZEL_TLS_SUPPORTED_GROUP_FFDHE3072", toWire(NamedGroup::Ffdhe3072)},
    {"ZEL_TLS_SUPPORTED_GROUP_FFDHE4096", toWire(NamedGroup::Ffdhe4096)},
    {"ZEL_TLS_SUPPORTED_GROUP_FFDHE6144", toWire(NamedGroup::Ffdhe6144)},
    {"ZEL_TLS_SUPPORTED_GROUP_FFDHE8192", toWire(NamedGroup::Ffdhe8192)},
};
// Counts the leading rows of `kGroups` that are curves. A curve added to the table must go before
// the finite-field groups and raise this number, or `chooseFirst` would pick the wrong rows.
constexpr size_t kCurveCount = 5;

// These names are shared with `traceConstruction`, so that the records of both kinds of list stay
// identical.
constexpr char kConstructor[] = "ZELTLSV13SupportedGroupsList::ZELTLSV13SupportedGroupsList";
constexpr char kSetDefault[] = "ZELTLSV13SupportedGroupsList::setDefault";
constexpr char kClear[] = "ZELTLSV13SupportedGroupsList::clear";

std::string_view nameOfGroup(NamedGroup group) {
    return nameOfCode(kGroups, toWire(group));
}

bool isKnown(NamedGroup group) {
    return std::ranges::count(kGroups, toWire(group), &NamedCode::code) != 0;
}

/// The names of `groups` joined with commas; one zero byte for none.
template <class Groups, class NameOf>
std::string unparse(const Groups& groups, NameOf nameOf) {
    ZEL_TRACE_FUNCTION("ZELTLSV13SupportedGroupsList::unparse");
    std::string names = joinNames(groups, nameOf);
    // The explicit length matters: `std::string("\0")` would be empty, while this text has size 1.
    return names.empty() ? std::string(1, '\0') : names;
}

}  // namespace

ZELTLSV13SupportedGroupsList::ZELTLSV13SupportedGroupsList() : NameList(kGroups) {
    ZEL_TRACE_FUNCTION(kConstructor);
    setDefault();
}

void ZELTLSV13SupportedGroupsList::setDefault() {
    ZEL_TRACE_FUNCTION(kSetDefault);
    chooseFirst(kCurveCount);
}

Names ZELTLSV13SupportedGroupsList::parse(std::string_view text) {
    ZEL_TRACE_FUNCTION("ZELTLSV13SupportedGroupsList::parse");
    return parseNames(text);
}

void ZELTLSV13SupportedGroupsList::setNamedGroupString(const Names& names) {
    ZEL_TRACE_FUNCTION("ZELTLSV13SupportedGroupsList::setNamedGroupString");
    // The names are checked in full before `choose` runs, which is why a refused list leaves the
    // old choice in place.
    const std::optional<Rows> found = validRows(names, "ZELTLSV13SupportedGroupsList::isValid");
    if (!found) throw ZELException(ZEL_INVALID_PARAMETER, "");
    choose(*found);
}

const std::string& ZELTLSV13SupportedGroupsList::getAPIBuffer() const {
    ZEL_TRACE_FUNCTION("ZELTLSV13SupportedGroupsList::getAPIBuffer");
    return keepText(unparse(rows(), [](const NamedCode* row) { return row->name; }));
}

void ZELTLSV13SupportedGroupsList::setFips() {
    ZEL_TRACE_FUNCTION("ZELTLSV13SupportedGroupsList::setFips");
    // Replaces the configured choice and its order with the same rows as `setDefault`; it does not
    // filter what was there.
    chooseFirst(kCurveCount);
}

void ZELTLSV13SupportedGroupsList::clear() {
    ZEL_TRACE_FUNCTION(kClear);
    // The qualified name reaches the base method that this one hides; without it the call would
    // recurse.
    NameList::clear();
}

std::string_view ZELTLSV13SupportedGroupsList::getNamedGroup(NamedGroup group) {
    ZEL_TRACE_FUNCTION("ZELTLSV13SupportedGroupsList::::getNamedGroup(namedGroup)");
    return nameOfGroup(group);
}

NamedGroups ZELTLSV13SupportedGroupsList::getNamedGroupListValues() const {
    ZEL_TRACE_FUNCTION("ZELTLSV13SupportedGroupsList::getNamedGroupListValues");
    NamedGroups groups;
    // `rows` reads the atomic choice once, so a concurrent `remove` shows either fully or not at
    // all in the result.
    for (const NamedCode* row : rows()) groups.push_back(NamedGroup{row->code});
    return groups;
}

NamedGroups ZELTLSV13SupportedGroupsList::getTLSV12NamedGroupListValues() const {
    NamedGroups curves;
    // Relies on the numbering of the code points: the curves lie below the finite-field groups, as
    // X25519 at 0x001D does below Ffdhe2048 at 0x0100. The configured order is kept.
    for (const NamedGroup group : getNamedGroupListValues())
        if (group < NamedGroup::Ffdhe2048) curves.push_back(group);
    // Reached when the list is empty or names finite-field groups only.
    if (curves.empty()) throw ZELException(ZEL_INTERNAL_ERROR, "");
    return curves;
}

// A peer's list starts empty. The trace shows that as a list of the default groups that is then cleared, each step
// under the name of the configured list's operation. Every connection makes one, so this costs one test.
ZELTLSV13PeerSupportedGroupsList::ZELTLSV13PeerSupportedGroupsList() {
    if (ZELTrace::wants(kTraceComponent, kTraceEntry | kTraceExit)) [[unlikely]]
        traceConstruction();
}

void ZELTLSV13PeerSupportedGroupsList::traceConstruction() {
    for (const char* step : {kSetDefault, kClear}) {
        ZEL_TRACE_FUNCTION(kConstructor);
        ZEL_TRACE_LEAF_FUNCTION(step);
    }
}

void ZELTLSV13PeerSupportedGroupsList::setNamedGroupListValues(std::span<const NamedGroup> received) {
    ZEL_TRACE_FUNCTION("ZELTLSV13PeerSupportedGroupsList::setNamedGroupListValues");
    // `received` must not refer to `groups_` itself, whose elements end here.
    groups_.clear();
    // Keeps the peer's order and any repeats. Repeats can exceed the capacity of a `ShortList`,
    // which is why the groups are held in a vector.
    std::ranges::copy_if(received, std::back_inserter(groups_), isKnown);
}

const std::string& ZELTLSV13PeerSupportedGroupsList::getAPIBuffer() const {
    ZEL_TRACE_FUNCTION("ZELTLSV13SupportedGroupsList::getAPIBuffer");
    return text_.keep(unparse(groups_, nameOfGroup));
}

}  // namespace zel
