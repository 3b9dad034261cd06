#pragma once

// The extension_data of the TLS 1.3 extensions (RFC 8446, 4.2); wire/tls12/extension_list.h says how to read
// and write them. Empty lists, repeated values and bytes after the last field pass.

#include <tuple>

#include "wire/tls12/extensions.h"
#include "wire/tls13/record.h"
#include "wire/trace.h"

namespace zel::zelsslTLS13 {

using TLSV13SingleExtension = zelsslProtocolDissector::SSLV3SingleExtension;

/// Fields that lie elsewhere, written where a `Body` would be and traced as its encode.
template <class Body, class... Fields>
struct EncodedAs {
    std::tuple<const Fields&...> fields;

    void encode(zelsslWriter& out) const {
        ZEL_TRACE_ENCODE(out, Body::kEncodeTrace);
        std::apply([&](const Fields&... each) { out.encode(each...); }, fields);
    }
};

/// A `View` of a `Body`'s bytes, read where they lie and traced as the body's decode.
template <class Body, class View>
struct DecodedAs {
    View value;

    void decode(zelsslData& in) {
        ZEL_TRACE_FUNCTION(Body::kDecodeTrace);
        in.decode(value);
    }
};

/// A list that is built here keeps the data of the extensions it adds several to a block, so that a message's list
/// takes an allocation or two rather than one per extension. Bytes once written in a block never change, so the
/// extensions that borrow them (and their copies, which share the block) stay good. A copy of the list starts blocks
/// of its own.
struct TLSV13ExtensionList : zelsslProtocolDissector::SSLV3ExtensionList {
    TLSV13ExtensionList() = default;
    TLSV13ExtensionList(const TLSV13ExtensionList& other) : SSLV3ExtensionList(other) {}
    TLSV13ExtensionList(TLSV13ExtensionList&& other) noexcept = default;
    TLSV13ExtensionList& operator=(const TLSV13ExtensionList& other) {
        SSLV3ExtensionList::operator=(other);
        return *this;
    }
    TLSV13ExtensionList& operator=(TLSV13ExtensionList&& other) noexcept = default;

    void decode(zelsslData& in) {
        ZEL_TRACE_FUNCTION("TLSV13ExtensionList::decode");
        decodeEntries(in, "TLSV13SingleExtension::decode");
    }
    void encode(zelsslWriter& out) const {
        ZEL_TRACE_ENCODE(out, "TLSV13ExtensionList::encode");
        for (const TLSV13SingleExtension& extension : *this) {
            ZEL_TRACE_ENCODE(out, "TLSV13SingleExtension::encode");
            out.encode(extension);
        }
    }

    template <class Body>
    void add(const Body& body) {
        push_back(make(Body::kType, body));
    }
    /// Adds an extension whose data are these fields.
    template <class... Fields>
    void addFields(ExtensionType type, const Fields&... fields) {
        push_back(make(type, fields...));
    }
    /// Adds a `Body` written from fields that lie elsewhere, in its wire order: its own encode, without a copy.
    template <class Body, class... Fields>
    void addAs(const Fields&... fields) {
        push_back(make(Body::kType, EncodedAs<Body, Fields...>{{fields...}}));
    }
    /// The extension, with its data in this list's block, but not in the list.
    template <class... Fields>
    TLSV13SingleExtension make(ExtensionType type, const Fields&... fields) {
        const size_t size = wireLength(fields...);
        if (size == 0) return {type, {}};
        const MutableByteView data = room(size);
        zelsslWriter(data).encode(fields...);
        return {type, zelsslProtocolDissector::ExtensionData(block_, data)};
    }

private:
    /// Room for `size` more bytes, which the caller fills.
    MutableByteView room(size_t size);

    std::shared_ptr<uint8_t[]> block_;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

/// The extension block of every message. It may be absent from the input, but is always written.
struct TLSV13HelloExtensions : TLSV13ExtensionList {
    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const {
        ZEL_TRACE_ENCODE(out, "TLSV13HelloExtensions::encode");
        out.writeVector(2, [&] { TLSV13ExtensionList::encode(out); });
    }
};

/// Elements that lie elsewhere, written behind a prefix of `PrefixWidth` bytes that counts their bytes: a list to send
/// without a copy of it.
template <size_t PrefixWidth, class Element>
struct ListView {
    std::span<const Element> elements;

    void encode(zelsslWriter& out) const { writeList<PrefixWidth, Element>(out, elements); }
};

/// Bytes that lie elsewhere, behind their length prefix.
template <size_t PrefixWidth>
using BytesView = zelsslDissector_Vector<PrefixWidth, ByteView>;

using TLSV13Extension_SNI = zelsslProtocolDissector::SSLV3Extension_SNI;

struct TLSV13Extension_SupportedVersions_ClientHello {
    static constexpr ExtensionType kType = ExtensionType::SupportedVersions;

    zelsslDissector_List<1, ProtocolVersion> versions;
    ZEL_TRACED_FIELDS("TLSV13Extension_SupportedVersions_ClientHello", versions)
};

struct TLSV13Extension_SupportedVersions_ServerHello {
    static constexpr ExtensionType kType = ExtensionType::SupportedVersions;

    ProtocolVersion selected_version{};
    ZEL_TRACED_FIELDS("TLSV13Extension_SupportedVersions_ServerHello", selected_version)
};

struct TLSV13Extension_Supported_Groups {
    static constexpr ExtensionType kType = ExtensionType::SupportedGroups;

    zelsslDissector_List<2, NamedGroup> named_group_list;
    ZEL_TRACED_FIELDS("TLSV13Extension_Supported_Groups", named_group_list)
};

using Signature_Scheme = zelsslDissector_16Bits;

struct TLSV13Extension_Signature_Schemes {
    static constexpr ExtensionType kType = ExtensionType::SignatureAlgorithms;

    zelsslDissector_List<2, Signature_Scheme> supported_signature_algorithms;
    ZEL_TRACED_FIELDS("TLSV13Extension_Signature_Schemes", supported_signature_algorithms)
};

/// The same list under a type of its own.
struct TLSV13Extension_Signature_Schemes_Certificate : TLSV13Extension_Signature_Schemes {
    static constexpr ExtensionType kType = ExtensionType::SignatureAlgorithmsCert;

    ZEL_TRACED_FIELDS("TLSV13Extension_Signature_Schemes_Certificate", supported_signature_algorithms)
};

struct TLSV13Extension_KeyShare_Entry {
    NamedGroup group{};
    zelsslDissector_Length2ByteVector key_exchange;
    ZEL_FIELDS(group, key_exchange)
};

/// The same entry, written from a key that lies elsewhere.
struct TLSV13Extension_KeyShare_EntryView {
    NamedGroup group{};
    BytesView<2> key_exchange;
    ZEL_FIELDS(group, key_exchange)
};

struct TLSV13Extension_KeyShare_ClientHello {
    static constexpr ExtensionType kType = ExtensionType::KeyShare;

    zelsslDissector_List<2, TLSV13Extension_KeyShare_Entry> client_shares;
    ZEL_TRACED_FIELDS("TLSV13Extension_KeyShare_ClientHello", client_shares)
};

struct TLSV13Extension_KeyShare_ServerHello {
    static constexpr ExtensionType kType = ExtensionType::KeyShare;

    TLSV13Extension_KeyShare_Entry server_share;
    ZEL_TRACED_FIELDS("TLSV13Extension_KeyShare_ServerHello", server_share)
};

struct TLSV13Extension_KeyShare_HelloRetryRequest {
    static constexpr ExtensionType kType = ExtensionType::KeyShare;

    NamedGroup selected_group{};
    ZEL_TRACED_FIELDS("TLSV13Extension_KeyShare_HelloRetryRequest", selected_group)
};

/// This library's own: the Kyber public key or ciphertext of the post-quantum mode.
struct TLSV13Extension_PQCKeyShare {
    static constexpr ExtensionType kType = ExtensionType::PostQuantumKeyShare;

    zelsslDissector_Length2ByteVector pqc_key_exchange;
    ZEL_TRACED_FIELDS("TLSV13Extension_PQCKeyShare", pqc_key_exchange)
};

struct TLSV13Extension_Cookie {
    static constexpr ExtensionType kType = ExtensionType::Cookie;

    zelsslDissector_Length2ByteVector cookie;
    ZEL_TRACED_FIELDS("TLSV13Extension_Cookie", cookie)
};

/// The binders come last: with this extension last in its hello, the partial hello that they sign is the
/// message less `wireLength(binders)` bytes.
struct TLSV13Extension_PreSharedKey_ClientHello {
    static constexpr ExtensionType kType = ExtensionType::PreSharedKey;

    struct PskIdentity {
        zelsslDissector_Length2ByteVector identity;
        zelsslDissector_32Bits obfuscated_ticket_age = 0;
        ZEL_FIELDS(identity, obfuscated_ticket_age)
    };
    using PskBinderEntry = zelsslDissector_Length1ByteVector;

    /// An identity written from bytes that lie elsewhere.
    struct PskIdentityView {
        BytesView<2> identity;
        zelsslDissector_32Bits obfuscated_ticket_age = 0;
        ZEL_FIELDS(identity, obfuscated_ticket_age)
    };

    // The two lists are the offered PSKs, which the trace names as one.
    zelsslDissector_List<2, PskIdentity> identities;
    zelsslDissector_List<2, PskBinderEntry> binders;
    ZEL_TRACED_FIELDS("TLSV13Extension_PreSharedKey_ClientHello::OfferedPsks", identities, binders)
};

struct TLSV13Extension_PreSharedKey_ServerHello {
    static constexpr ExtensionType kType = ExtensionType::PreSharedKey;

    zelsslDissector_16Bits selected_identity = 0;
    ZEL_FIELDS(selected_identity)
};

enum class PskKeyExchangeMode : uint8_t { PskKe = 0, PskDheKe = 1 };

struct TLSV13Extension_PSKKeyExchangeMode {
    static constexpr ExtensionType kType = ExtensionType::PskKeyExchangeModes;

    zelsslDissector_List<1, PskKeyExchangeMode> ke_modes;
    ZEL_TRACED_FIELDS("TLSV13Extension_PSKKeyExchangeMode", ke_modes)
};

struct TLSV13Extension_CertificateAuthorities {
    static constexpr ExtensionType kType = ExtensionType::CertificateAuthorities;
    using DistinguishedName = zelsslDissector_Length2ByteVector;

    zelsslDissector_List<2, DistinguishedName> authorities;
    ZEL_TRACED_FIELDS("TLSV13Extension_CertificateAuthorities", authorities)
};

/// Any data, empty as a client offers it.
struct TLSV13Extension_PostHandshakeAuth {
    static constexpr ExtensionType kType = ExtensionType::PostHandshakeAuth;

    zelsslDissector_Opaque content;
    ZEL_TRACED_FIELDS("TLSV13Extension_PostHandshakeAuth", content)
};

struct TLSV13Extension_OIDFilters {
    static constexpr ExtensionType kType = ExtensionType::OidFilters;

    struct OIDFilter {
        zelsslDissector_Length1ByteVector certificate_extension_oid;
        zelsslDissector_Length2ByteVector certificate_extension_values;
        ZEL_FIELDS(certificate_extension_oid, certificate_extension_values)
    };

    zelsslDissector_List<2, OIDFilter> filters;
    ZEL_TRACED_FIELDS("TLSV13Extension_OIDFilters", filters)
};

/// Empty data decodes, and leaves the status without a type.
struct TLSV13Extension_StatusRequest_CertificateEntry {
    static constexpr ExtensionType kType = ExtensionType::StatusRequest;

    zelsslProtocolDissector::TLSV10CertificateStatus certificate_status;

    void decode(zelsslData& in) {
        ZEL_TRACE_FUNCTION("TLSV13Extension_StatusRequest_CertificateEntry::decode");
        if (!in.atEnd()) in.decode(certificate_status);
    }
    void encode(zelsslWriter& out) const {
        ZEL_TRACE_ENCODE(out, "TLSV13Extension_StatusRequest_CertificateEntry::encode");
        out.encode(certificate_status);
    }
};

/// A size of 0 is the empty form.
struct TLSV13Extension_EarlyDataIndication {
    static constexpr ExtensionType kType = ExtensionType::EarlyData;

    zelsslDissector_32Bits max_early_data_size = 0;

    void decode(zelsslData& in) {
        ZEL_TRACE_FUNCTION("TLSV13Extension_EarlyDataIndication::decode");
        if (!in.atEnd()) in.decode(max_early_data_size);
    }
    void encode(zelsslWriter& out) const {
        ZEL_TRACE_ENCODE(out, "TLSV13Extension_EarlyDataIndication::encode");
        if (max_early_data_size != 0) out.encode(max_early_data_size);
    }
};

/// This library's own, under a private-use code.
struct TLSV13Extension_TicketRequest {
    static constexpr ExtensionType kType{0xFFFF};

    zelsslDissector_8Bits count = 0;

    void decode(zelsslData& in) {
        ZEL_TRACE_FUNCTION("TLSV13Extension_TicketRequest::decode");
        if (in.getRemainingLength() != sizeof(count)) throwMalformed("wrong extension_data length");
        in.decode(count);
    }
    void encode(zelsslWriter& out) const {
        ZEL_TRACE_ENCODE(out, "TLSV13Extension_TicketRequest::encode");
        out.encode(count);
    }
};

}  // namespace zel::zelsslTLS13
