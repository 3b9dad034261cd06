#pragma once

// What the extension methods have in common.

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "session/session.h"
#include "tls12/extensions/extension_method.h"
#include "wire/tls12/extensions.h"

namespace zel::TLSExtnMethod {

using namespace zelsslProtocolDissector;

/// Appends an offer's or an answer's data to the block, for an extension that is sent.
template <class... Fields>
bool sendWire(Bytes& block, const Fields&... fields) {
    appendWire(block, fields...);
    return true;
}

/// Ends the handshake over a malformed or unacceptable extension.
[[noreturn]] inline void refuse(SSLHandle& handle, Alert alert, const char* text,
                                std::source_location where = std::source_location::current()) {
    handle.protocol().fail(alert, Error::BadMessage, text, where);
}

/// Client: refuses a ServerHello without a reply that the settings insist on, or that the session was made with.
inline void requireReply(SSLHandle& handle, bool required, Result code, const char* text) {
    if (required) handle.protocol().fail(Alert::HandshakeFailure, code, text);
}

/// The elements of extension data that must be one list and nothing else.
inline ByteView readList(SSLHandle& handle, ByteView data, size_t prefixWidth, const char* textIfShort,
                         const char* textIfInconsistent) {
    if (data.size() < prefixWidth) refuse(handle, Alert::DecodeError, textIfShort);
    const auto list = wholeVector(data, prefixWidth);
    if (!list) refuse(handle, Alert::DecodeError, textIfInconsistent);
    return *list;
}

/// Extension data in the given wire format.
template <class Format>
Format readFormat(SSLHandle& handle, ByteView data, const char* textIfMalformed) {
    auto decoded = tryDecodeWire<Format>(data);
    if (!decoded) refuse(handle, Alert::DecodeError, textIfMalformed);
    return std::move(*decoded);
}

/// The host name that a server_name offer starts with; nothing if there is none, or it is malformed.
std::optional<std::string> offeredHostName(ByteView data);

}  // namespace zel::TLSExtnMethod
