#pragma once

#include <optional>

#include "negotiation/name_list.h"
#include "platform/base/exception.h"

namespace zel {

class ZELFunctionTrace;

class zelsslAPIListException : public ZELException {
public:
    using ZELException::ZELException;
    const char* getClassName() const noexcept override { return "zelsslAPIListException"; }
};

/// The application protocols that a connection offers or accepts. Starts empty.
class ZELAPIList : public NameList {
public:
    /// The names in an attribute text (see `parseNames`).
    static Names parse(std::string_view text);
    /// Throws `zelsslAPIListException`, and changes nothing, for no names, an unknown one or a repeated one.
    void setAPIList(const Names& names);
    ShortList<std::string_view> getAPIList() const;
    /// The first of these names that the peer has too.
    std::optional<std::string_view> firstAmong(const Names& peerNames) const;
    /// The names joined with commas.
    const std::string& getAPIBuffer() const;

protected:
    ZELAPIList(Table table, const char* refusal) : NameList(table), refusal_(refusal) {}
    ZELAPIList(const ZELAPIList& other);
    ZELAPIList& operator=(const ZELAPIList&) = default;

private:
    const char* refusal_;
};

/// RFC 7301.
class ZELAPIList_ALPN : public ZELAPIList {
public:
    ZELAPIList_ALPN();
    /// A socket's copy of its environment's list, which the trace shows as `duplicate`.
    ZELAPIList_ALPN(const ZELAPIList_ALPN& other);
    ZELAPIList_ALPN& operator=(const ZELAPIList_ALPN&) = default;

private:
    ZELAPIList_ALPN(const ZELAPIList_ALPN& other, const ZELFunctionTrace& duplicate);
};

class ZELAPIList_NPN : public ZELAPIList {
public:
    ZELAPIList_NPN();
    /// A socket's copy of its environment's list, which the trace shows as `duplicate`.
    ZELAPIList_NPN(const ZELAPIList_NPN& other);
    ZELAPIList_NPN& operator=(const ZELAPIList_NPN&) = default;

private:
    ZELAPIList_NPN(const ZELAPIList_NPN& other, const ZELFunctionTrace& duplicate);
};

}  // namespace zel
