/*
 * Holds the application protocol names for ALPN and NPN, each list a choice among its own fixed
 * table. `setAPIList` checks names against that table and stores the choice, `getAPIBuffer` lends
 * it out as text, and `firstAmong` matches it with a peer's names. The two derived classes supply
 * the table and the refusal message, and arrange the trace records of a copy.
 */
#include "negotiation/protocol_name_list.h"

#include <functional>

#include "common/trace.h"

namespace zel {
namespace {

// The rows leave `code` at 0, so they can be told apart by name only; `removeCode(0)` would empty
// such a list.
constexpr NamedCode kAlpnNames[] = {{"h2"},     {"http/1.1"},           {"spdy/1"},   {"spdy/2"},
                                    {"spdy/3"}, {"stun.nat-discovery"}, {"stun.turn"}};
constexpr NamedCode kNpnNames[] = {{"http/1.1"}, {"spdy/1"}, {"spdy/2"}, {"spdy/3"}};

}  // namespace

ZELAPIList_ALPN::ZELAPIList_ALPN() : ZELAPIList(kAlpnNames, "invalid alpn protocol") {
    ZEL_TRACE_FUNCTION("ZELAPIList_ALPN::ZELAPIList_ALPN");
}

ZELAPIList_NPN::ZELAPIList_NPN() : ZELAPIList(kNpnNames, "invalid npn protocol") {
    ZEL_TRACE_FUNCTION("ZELAPIList_NPN::ZELAPIList_NPN");
}

// The choice is copied, but the lent text is not, so the copy builds its own on first request.
ZELAPIList::ZELAPIList(const ZELAPIList& other) : NameList(other), refusal_(other.refusal_) {
    ZEL_TRACE_FUNCTION("ZELAPIList::ZELAPIList(rhs)");
}

// The copy is made within the duplicate's records: the temporary lasts until the constructor it is handed to ends.
ZELAPIList_ALPN::ZELAPIList_ALPN(const ZELAPIList_ALPN& other)
    : ZELAPIList_ALPN(other, ZELFunctionTrace(__FILE__, __LINE__, "ZELAPIList_ALPN::duplicate")) {}

// The unnamed trace parameter is there for its lifetime alone: it encloses the base copy and this
// body.
ZELAPIList_ALPN::ZELAPIList_ALPN(const ZELAPIList_ALPN& other, const ZELFunctionTrace&) : ZELAPIList(other) {
    ZEL_TRACE_FUNCTION("ZELAPIList_ALPN::ZELAPIList_ALPN(rhs)");
}

// The copy is made within the duplicate's records: the temporary lasts until the constructor it is handed to ends.
ZELAPIList_NPN::ZELAPIList_NPN(const ZELAPIList_NPN& other)
    : ZELAPIList_NPN(other, ZELFunctionTrace(__FILE__, __LINE__, "ZELAPIList_NPN::duplicate")) {}

// Works as the ALPN counterpart does, with the base copied before this constructor's own record
// begins.
ZELAPIList_NPN::ZELAPIList_NPN(const ZELAPIList_NPN& other, const ZELFunctionTrace&) : ZELAPIList(other) {
    ZEL_TRACE_FUNCTION("ZELAPIList_NPN::ZELAPIList_NPN(rhs)");
}

Names ZELAPIList::parse(std::string_view text) {
    ZEL_TRACE_FUNCTION("ZELAPIList::parse");
    return parseNames(text);
}

void ZELAPIList::setAPIList(const Names& names) {
    ZEL_TRACE_FUNCTION("ZELAPIList::setAPIList");
    const std::optional<Rows> found = validRows(names, "ZELAPIList::isValid");
    // `refusal_` tells the two lists apart in the error, as the check itself is shared.
    if (!found) throw zelsslAPIListException(PlatformError::InvalidParameter, refusal_);
    choose(*found);
}

const std::string& ZELAPIList::getAPIBuffer() const {
    ZEL_TRACE_FUNCTION("ZELAPIList::getAPIBuffer");
    // The lambda gives the joining a record of its own, which closes before the text is kept. An
    // empty list yields an empty text here, not a zero byte.
    const auto unparse = [this] {
        ZEL_TRACE_FUNCTION("ZELAPIList::unparse");
        return joinNames(getAPIList(), std::identity());
    };
    return keepText(unparse());
}

ShortList<std::string_view> ZELAPIList::getAPIList() const {
    ShortList<std::string_view> names;
    // The views point at the static table, so they outlive later changes to the list.
    for (const NamedCode* row : rows()) names.push_back(row->name);
    return names;
}

std::optional<std::string_view> ZELAPIList::firstAmong(const Names& peerNames) const {
    // `own` has to be a named variable, because `shared` points into it. The own order decides:
    // with h2, http/1.1 here and http/1.1, h2 from the peer, the result is h2.
    const auto own = getAPIList();
    const auto shared = std::ranges::find_first_of(own, peerNames);
    return shared == own.end() ? std::nullopt : std::optional(*shared);
}

}  // namespace zel
