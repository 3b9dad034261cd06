/*
 * Reads and writes the extension bodies that need more than a plain list of fields. Each decoder
 * is given the extension_data alone, so the end of the input is the end of the body, and several
 * take empty input as a valid short form. Content that breaks a format's rules is reported by
 * throwing.
 */
#include "wire/tls12/extensions.h"

namespace zel::zelsslProtocolDissector {
namespace {

using ProtocolName = zelsslDissector_Vector<1, std::string>;

void encodeNames(zelsslWriter& out, const std::vector<std::string>& names) {
    for (const auto& name : names) out.encode(ProtocolName(name));
}

}  // namespace

void SSLV3Extension_ALPN::decode(zelsslData& in) {
    // Two bytes of list length and the length byte of one name.
    constexpr size_t kShortestList = 3;
    names.clear();
    if (in.getRemainingLength() < kShortestList) return;
    zelsslData list(in.readVector(2));
    // A name is read before the end is tested, so a list length of 0 still leads to a read. The
    // bytes 00 03 02 68 32 give the one name "h2".
    do {
        names.push_back(list.read<ProtocolName>());
    } while (!list.atEnd());
}

void SSLV3Extension_ALPN::encode(zelsslWriter& out) const {
    out.writeVector(2, [&] { encodeNames(out, names); });
}

void SSLV3Extension_NPN::decode(zelsslData& in) {
    names.clear();
    while (!in.atEnd()) names.push_back(in.read<ProtocolName>());
}

void SSLV3Extension_NPN::encode(zelsslWriter& out) const {
    encodeNames(out, names);
}

void SSLV3Extension_LTS::decode(zelsslData& in) {
    if (!in.atEnd()) throwMalformed("extension_data not empty");
}

std::optional<SSLV3Extension_PADDING> SSLV3Extension_PADDING::forHello(size_t helloLength) {
    constexpr size_t kShortestPaddedHello = 256;
    constexpr size_t kPaddedLength = 512;
    // Both bounds are included: 300 bytes get 212 of padding, and 512 get an extension of length
    // 0, not none.
    if (helloLength < kShortestPaddedHello || helloLength > kPaddedLength) return std::nullopt;
    return SSLV3Extension_PADDING{kPaddedLength - helloLength};
}

void SSLV3Extension_PADDING::decode(zelsslData& in) {
    const ByteView padding = in.readRemaining();
    length = padding.size();
    if (std::ranges::any_of(padding, [](uint8_t byte) { return byte != 0; })) {
        throw zelsslDissectorException(DissectorError::NonZeroPadding, "non zero data");
    }
}

void SSLV3Extension_CSR::decode(zelsslData& in) {
    // Both vectors stay untouched, so a freshly built request remains empty.
    if (in.atEnd()) return;
    if (in.read<CertificateStatusType>() != CertificateStatusType::Ocsp) throwMalformed("wrong status_type");
    in.decode(responder_id_list, request_extensions);
}

void SSLV3Extension_CSR::encode(zelsslWriter& out) const {
    out.encode(CertificateStatusType::Ocsp, responder_id_list, request_extensions);
}

void CertificateStatusRequestItemV2::decode(zelsslData& in) {
    in.decode(status_type);
    if (status_type != CertificateStatusType::Ocsp && status_type != CertificateStatusType::OcspMulti) {
        throwMalformed("wrong status_type");
    }
    // `request_length` is stored as read; the two vectors are delimited by their own lengths.
    in.decode(request_length, responder_id_list, request_extensions);
}

void CertificateStatusRequestItemV2::encode(zelsslWriter& out) const {
    out.encode(CertificateStatusType::OcspMulti, request_length, responder_id_list, request_extensions);
}

void SSLV3Extension_CSRV2::decode(zelsslData& in) {
    if (!in.atEnd()) in.decode(items);
}

void SSLV3Extension_TCA::TrustedAuthority::decode(zelsslData& in) {
    in.decode(identifier_type);
    // CertSha1Hash is the highest known value, so this one comparison rejects 4 to 255 before an
    // identifier is read.
    if (identifier_type > IdentifierType::CertSha1Hash) {
        throwMalformed("wrong extension_type: " + std::to_string(static_cast<int>(identifier_type)));
    }
    // After PreAgreed the next byte already belongs to the next authority.
    if (identifier_type != IdentifierType::PreAgreed) in.decode(identifier);
}

void SSLV3Extension_TCA::TrustedAuthority::encode(zelsslWriter& out) const {
    // Checked ahead of the first write, so a bad type puts out no bytes of this authority.
    if (identifier_type > IdentifierType::CertSha1Hash) throwMalformed("range");
    out.encode(identifier_type);
    if (identifier_type != IdentifierType::PreAgreed) out.encode(identifier);
}

}  // namespace zel::zelsslProtocolDissector
