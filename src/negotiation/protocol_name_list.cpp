#include "negotiation/protocol_name_list.h"

#include "common/trace.h"

namespace zel {
namespace {

constexpr NamedCode kAlpnNames[] = {{"h2"},     {"http/1.1"},           {"spdy/1"},   {"spdy/2"},
                                    {"spdy/3"}, {"stun.nat-discovery"}, {"stun.turn"}};
constexpr NamedCode kNpnNames[] = {{"http/1.1"}, {"spdy/1"}, {"spdy/2"}, {"spdy/3"}};

}  // namespace

ZELAPIList_ALPN::ZELAPIList_ALPN() : ZELAPIList(kAlpnNames, "invalid alpn protocol") {}

ZELAPIList_NPN::ZELAPIList_NPN() : ZELAPIList(kNpnNames, "invalid npn protocol") {}

ZELAPIList::ZELAPIList(const ZELAPIList& other) : NameList(other), refusal_(other.refusal_) {
    ZEL_TRACE_FUNCTION("ZELAPIList::ZELAPIList(rhs)");
}

ZELAPIList_ALPN::ZELAPIList_ALPN(const ZELAPIList_ALPN& other) : ZELAPIList(other) {
    ZEL_TRACE_FUNCTION("ZELAPIList_ALPN::ZELAPIList_ALPN(rhs)");
}

ZELAPIList_NPN::ZELAPIList_NPN(const ZELAPIList_NPN& other) : ZELAPIList(other) {
    ZEL_TRACE_FUNCTION("ZELAPIList_NPN::ZELAPIList_NPN(rhs)");
}

void ZELAPIList::setAPIList(const Names& names) {
    ZEL_TRACE_FUNCTION("ZELAPIList::setAPIList");
    Names refused;
    const Rows found = lookUp(names, refused);
    if (found.empty() || !refused.empty()) throw zelsslAPIListException(PlatformError::InvalidParameter, refusal_);
    choose(found);
}

ShortList<std::string_view> ZELAPIList::getAPIList() const {
    ShortList<std::string_view> names;
    for (const NamedCode* row : rows()) names.push_back(row->name);
    return names;
}

std::optional<std::string_view> ZELAPIList::firstAmong(const Names& peerNames) const {
    const auto own = getAPIList();
    const auto shared = std::ranges::find_first_of(own, peerNames);
    return shared == own.end() ? std::nullopt : std::optional(*shared);
}

}  // namespace zel
