#pragma once

// The message bodies that carry certificates and proofs (RFC 5246, 7.4; RFC 6066, 8).

#include "common/protocol.h"
#include "wire/dissector.h"

namespace zel::zelsslProtocolDissector {

/// One DER certificate, borrowed from the input or from the caller.
using SSLV3ASN1Cert = zelsslDissector_Vector<3, ByteView>;

struct SSLV3Certificate {
    static constexpr HandshakeType kType = HandshakeType::Certificate;

    zelsslDissector_List<3, SSLV3ASN1Cert> certificate_list;
    ZEL_FIELDS(certificate_list)
};

/// SSL 3.0 to TLS 1.1.
struct SSLV3CertificateVerify {
    static constexpr HandshakeType kType = HandshakeType::CertificateVerify;

    zelsslDissector_Length2ByteVector signature;
    ZEL_FIELDS(signature)
};

struct TLSV12SignatureAndHashAlgorithm {
    zelsslDissector_8Bits hash = 0;
    zelsslDissector_8Bits signature = 0;
    ZEL_FIELDS(hash, signature)

    bool operator==(const TLSV12SignatureAndHashAlgorithm&) const = default;
};

struct TLSV12DigitallySignedStruct {
    TLSV12SignatureAndHashAlgorithm algorithm;
    zelsslDissector_Length2ByteVector signature;
    ZEL_FIELDS(algorithm, signature)
};
using TLSV12CertificateVerify = TLSV12DigitallySignedStruct;

struct TLSV10Finished {
    static constexpr HandshakeType kType = HandshakeType::Finished;

    zelsslDissector_FixedOpaque<12> verify_data;
    ZEL_FIELDS(verify_data)
};

enum class CertificateStatusType : uint8_t { Ocsp = 1, OcspMulti = 2 };

/// `status_type` selects the field that travels; any other type is Malformed, on encode too. Unlike RFC 6961,
/// the list has no length of its own: peers built on this library rely on that.
struct TLSV10CertificateStatus {
    static constexpr HandshakeType kType = HandshakeType::CertificateStatus;
    using OCSPResponseList = zelsslDissector_List<0, zelsslDissector_Length3ByteVector>;

    CertificateStatusType status_type{};
    zelsslDissector_Length3ByteVector ocsp_response;
    OCSPResponseList response_list;

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

}  // namespace zel::zelsslProtocolDissector
