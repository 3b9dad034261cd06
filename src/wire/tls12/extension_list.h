#pragma once

// Extensions as type and raw data (RFC 5246, 7.4.1.4). Unknown and repeated types pass; callers judge them.
// A typed body (extensions.h) is a format of the extension_data alone that names its code as `kType`:
//
//     hello.extensions.add(SSLV3Extension_ALPN{names});
//     if (const auto* found = hello.extensions.find(ExtensionType::ServerName)) use(found->as<SSLV3Extension_SNI>());

#include "common/protocol.h"
#include "wire/dissector.h"

namespace zel::zelsslProtocolDissector {

struct SSLV3SingleExtension {
    ExtensionType extension_type{};
    zelsslDissector_Length2ByteVector extension_data;
    ZEL_FIELDS(extension_type, extension_data)

    template <class Body>
    static SSLV3SingleExtension from(const Body& body) {
        return {Body::kType, encodeWire(body)};
    }

    /// Parses the data; bytes after the body are ignored. An extension of another type is Malformed.
    template <class Body>
    Body as() const {
        if (extension_type != Body::kType) throwMalformed("wrong extension_type");
        return decodeWire<Body>(extension_data);
    }

    bool operator==(const SSLV3SingleExtension&) const = default;
};

/// How many whole extensions `list` starts with, read from their headers alone: room for a decoded list, so that it is
/// allocated once.
size_t countWholeExtensions(ByteView list);

/// A std::vector of extensions, back to back without a length in front.
struct SSLV3ExtensionList : std::vector<SSLV3SingleExtension> {
    /// The first extension of the type, or null.
    const SSLV3SingleExtension* find(ExtensionType type) const;
    SSLV3SingleExtension* find(ExtensionType type);
    bool contains(ExtensionType type) const { return find(type) != nullptr; }

    template <class Body>
    void add(const Body& body) {
        push_back(SSLV3SingleExtension::from(body));
    }
    /// Adds an extension without data, the usual acknowledgement.
    void addEmpty(ExtensionType type) { push_back({type, {}}); }

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

/// The list behind its 2-byte length. The block may be absent from the input, and is left out when empty.
struct SSLV3HelloExtensions : SSLV3ExtensionList {
    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

}  // namespace zel::zelsslProtocolDissector
