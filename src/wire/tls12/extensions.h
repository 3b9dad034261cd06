#pragma once

// The extension_data of the hello extensions; extension_list.h says how to read and write them.
// A server's empty acknowledgement is `SSLV3ExtensionList::addEmpty`.

#include <optional>

#include "wire/tls12/certificate.h"
#include "wire/tls12/extension_list.h"

namespace zel::zelsslProtocolDissector {

/// RFC 6066, 3. Empty data does not decode; the name type is not judged.
struct SSLV3Extension_SNI {
    static constexpr ExtensionType kType = ExtensionType::ServerName;
    static constexpr uint8_t kHostName = 0;

    struct ServerName {
        zelsslDissector_8Bits name_type = kHostName;
        zelsslDissector_Vector<2, std::string> host_name;
        ZEL_FIELDS(name_type, host_name)
    };

    zelsslDissector_List<2, ServerName> server_name_list;
    ZEL_FIELDS(server_name_list)
};

/// RFC 7301. Data of fewer than 3 bytes decodes as no names.
struct SSLV3Extension_ALPN {
    static constexpr ExtensionType kType = ExtensionType::Alpn;

    std::vector<std::string> names;

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

/// The names run to the end, without a length in front; a client sends none.
struct SSLV3Extension_NPN {
    static constexpr ExtensionType kType = ExtensionType::NextProtocolNegotiation;

    std::vector<std::string> names;

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

/// RFC 4492, 5.1.1.
struct SSLV3Extension_ECURVES {
    static constexpr ExtensionType kType = ExtensionType::SupportedGroups;

    zelsslDissector_List<2, NamedGroup> curves;
    ZEL_FIELDS(curves)
};

/// RFC 4492, 5.1.2.
struct SSLV3Extension_EPOINTS {
    static constexpr ExtensionType kType = ExtensionType::EcPointFormats;
    static constexpr uint8_t kUncompressed = 0;

    zelsslDissector_Length1ByteVector formats;
    ZEL_FIELDS(formats)
};

/// RFC 5246, 7.4.1.4.1.
struct SSLV3Extension_SA {
    static constexpr ExtensionType kType = ExtensionType::SignatureAlgorithms;

    zelsslDissector_List<2, TLSV12SignatureAndHashAlgorithm> algorithms;
    ZEL_FIELDS(algorithms)
};

/// RFC 5077, 3.2.
struct SSLV3Extension_ST {
    static constexpr ExtensionType kType = ExtensionType::SessionTicket;

    zelsslDissector_Opaque ticket;
    ZEL_FIELDS(ticket)
};

/// An extension that says everything by being there. Whatever data it has is kept for the caller to judge.
template <ExtensionType Type>
struct FlagExtension {
    static constexpr ExtensionType kType = Type;

    zelsslDissector_Opaque payload;
    ZEL_FIELDS(payload)
};
using SSLV3Extension_ETM = FlagExtension<ExtensionType::EncryptThenMac>;
using SSLV3Extension_EMS = FlagExtension<ExtensionType::ExtendedMasterSecret>;

/// Any data is Malformed.
struct SSLV3Extension_LTS {
    static constexpr ExtensionType kType = ExtensionType::LongTermSupport;

    void decode(zelsslData& in);
    void encode(zelsslWriter&) const {}
};

/// RFC 7685. A byte that is not zero is DissectorError::NonZeroPadding.
struct SSLV3Extension_PADDING {
    static constexpr ExtensionType kType = ExtensionType::Padding;

    size_t length = 0;

    /// Fills a hello of 256 to 512 bytes up to 512, the extension's own header not counted. Others need none.
    static std::optional<SSLV3Extension_PADDING> forHello(size_t helloLength);

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const { out.writeZeros(length); }
};

/// RFC 6066, 8: status type ocsp, and no other. Empty data, the acknowledgement, decodes as an empty request.
struct SSLV3Extension_CSR {
    static constexpr ExtensionType kType = ExtensionType::StatusRequest;

    zelsslDissector_Length2ByteVector responder_id_list;
    zelsslDissector_Length2ByteVector request_extensions;

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

/// RFC 6961. Decodes both status types, and always encodes ocsp_multi. `request_length` is the builder's to set.
struct CertificateStatusRequestItemV2 {
    CertificateStatusType status_type = CertificateStatusType::OcspMulti;
    zelsslDissector_16Bits request_length = 0;
    zelsslDissector_Length2ByteVector responder_id_list;
    zelsslDissector_Length2ByteVector request_extensions;

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

/// Empty data, the acknowledgement, decodes as no items.
struct SSLV3Extension_CSRV2 {
    static constexpr ExtensionType kType = ExtensionType::StatusRequestV2;

    zelsslDissector_List<2, CertificateStatusRequestItemV2> items;

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const { out.encode(items); }
};

/// Unlike RFC 6066, the list has no length and the hashes have one: peers built on this library rely on that.
struct SSLV3Extension_TCA {
    static constexpr ExtensionType kType = ExtensionType::TrustedCaKeys;

    enum class IdentifierType : uint8_t { PreAgreed = 0, KeySha1Hash = 1, X509Name = 2, CertSha1Hash = 3 };

    /// An unknown type is Malformed.
    struct TrustedAuthority {
        IdentifierType identifier_type{};
        zelsslDissector_Length2ByteVector identifier;  ///< Does not travel with PreAgreed.

        void decode(zelsslData& in);
        void encode(zelsslWriter& out) const;
    };

    zelsslDissector_List<0, TrustedAuthority> authorities;
    ZEL_FIELDS(authorities)
};

}  // namespace zel::zelsslProtocolDissector
