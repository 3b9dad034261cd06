#pragma once

// The bodies of the TLS 1.3 handshake messages (RFC 8446, 4): `decodeWire<Message>(body)` reads one, and
// `encodeHandshake(message)` writes it inside its header. Bytes after the last field pass.

#include "wire/tls12/hello.h"
#include "wire/tls13/extensions.h"

namespace zel::zelsslTLS13 {

// A new message, and the random in it, is traced as built: the copies and the randoms made from bytes are not.

struct TLSV13Random : zelsslProtocolDissector::SSLV3Random {
    TLSV13Random() { ZEL_TRACE_LEAF_FUNCTION("TLSV13Random::TLSV13Random"); }
    TLSV13Random(const HelloRandom& bytes) : zelsslProtocolDissector::SSLV3Random(bytes) {}
    TLSV13Random(const std::ranges::contiguous_range auto& bytes) : zelsslProtocolDissector::SSLV3Random(bytes) {}
};
using TLSV13SingleCipherSuite = zelsslProtocolDissector::SSLV3SingleCipherSuite;

struct TLSV13CipherSuites : zelsslProtocolDissector::SSLV3CipherSuites {
    using Suites = zelsslProtocolDissector::SSLV3CipherSuites;
    using Suites::Suites;

    void decode(zelsslData& in) {
        ZEL_TRACE_FUNCTION("TLSV13CipherSuites::decode");
        clear();
        Suites::decode(in);
    }
    void clear() {
        ZEL_TRACE_FUNCTION("TLSV13CipherSuites::clear");
        Suites::clear();
    }
};

/// SHA-256 of "HelloRetryRequest": the random that makes a ServerHello one.
inline constexpr HelloRandom kHelloRetryRequestRandom = {
    0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
    0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C,
};

struct TLSV13ClientHello {
    static constexpr HandshakeType kType = HandshakeType::ClientHello;

    TLSV13ClientHello() { ZEL_TRACE_LEAF_FUNCTION("TLSV13ClientHello::TLSV13ClientHello"); }

    TLSV13Version legacy_version = kLegacyVersion;
    TLSV13Random random;
    zelsslDissector_Length1ByteVector legacy_session_id;
    TLSV13CipherSuites cipher_suites;
    zelsslDissector_Length1ByteVector legacy_compression_methods;
    TLSV13HelloExtensions extensions;
    ZEL_FIELDS(legacy_version, random, legacy_session_id, cipher_suites, legacy_compression_methods, extensions)
};

struct TLSV13ServerHello {
    static constexpr HandshakeType kType = HandshakeType::ServerHello;

    TLSV13ServerHello() { ZEL_TRACE_LEAF_FUNCTION("TLSV13ServerHello::TLSV13ServerHello"); }

    TLSV13Version legacy_version = kLegacyVersion;
    TLSV13Random random;
    zelsslDissector_Length1ByteVector legacy_session_id_echo;
    TLSV13SingleCipherSuite cipher_suite = 0;
    zelsslDissector_8Bits legacy_compression_method = 0;
    TLSV13HelloExtensions extensions;
    ZEL_FIELDS(legacy_version, random, legacy_session_id_echo, cipher_suite, legacy_compression_method, extensions)

    bool isHelloRetryRequest() const { return random == kHelloRetryRequestRandom; }
};

struct TLSV13HelloRetryRequest : TLSV13ServerHello {
    TLSV13HelloRetryRequest() {
        ZEL_TRACE_LEAF_FUNCTION("TLSV13HelloRetryRequest::TLSV13HelloRetryRequest");
        random = kHelloRetryRequestRandom;
    }

    /// Whatever `random` has come to hold, what goes out is a retry request.
    void encode(zelsslWriter& out) const {
        ZEL_TRACE_ENCODE(out, "TLSV13HelloRetryRequest::encode");
        out.encode(legacy_version, TLSV13Random(kHelloRetryRequestRandom), legacy_session_id_echo, cipher_suite,
                   legacy_compression_method, extensions);
    }
};

struct TLSV13EncryptedExtensions {
    static constexpr HandshakeType kType = HandshakeType::EncryptedExtensions;

    TLSV13HelloExtensions extensions;
    ZEL_FIELDS(extensions)
};

struct TLSV13CertificateRequest {
    static constexpr HandshakeType kType = HandshakeType::CertificateRequest;

    TLSV13CertificateRequest() { ZEL_TRACE_LEAF_FUNCTION("TLSV13CertificateRequest::TLSV13CertificateRequest"); }

    zelsslDissector_Length1ByteVector certificate_request_context;
    TLSV13HelloExtensions extensions;
    ZEL_FIELDS(certificate_request_context, extensions)
};

struct TLSV13Certificate {
    static constexpr HandshakeType kType = HandshakeType::Certificate;

    struct CertificateEntry {
        zelsslProtocolDissector::SSLV3ASN1Cert cert_data;  ///< Borrowed from the input or from the caller.
        TLSV13HelloExtensions extensions;
        ZEL_FIELDS(cert_data, extensions)
    };

    /// The entries behind their 3-byte length.
    struct CertificateEntries : zelsslDissector_List<3, CertificateEntry> {
        using zelsslDissector_List::zelsslDissector_List;

        void decode(zelsslData& in);
        void encode(zelsslWriter& out) const;
    };

    zelsslDissector_Length1ByteVector certificate_request_context;
    CertificateEntries certificate_list;
    ZEL_FIELDS(certificate_request_context, certificate_list)
};

/// With ByteView storage the signature is borrowed from the input.
template <class Storage>
struct CertificateVerifyOf {
    static constexpr HandshakeType kType = HandshakeType::CertificateVerify;

    Signature_Scheme algorithm = 0;
    zelsslDissector_Vector<2, Storage> signature;
    ZEL_FIELDS(algorithm, signature)
};
using TLSV13CertificateVerify = CertificateVerifyOf<Bytes>;
using TLSV13CertificateVerifyView = CertificateVerifyOf<ByteView>;

/// The post-quantum mode sends two ordinary bodies in one message.
template <class Body>
struct PQCPair {
    static constexpr HandshakeType kType = Body::kType;

    Body pqc;
    Body classical;
    ZEL_FIELDS(pqc, classical)
};
using TLSV13PQCCertificate = PQCPair<TLSV13Certificate>;
using TLSV13PQCCertificateVerify = PQCPair<TLSV13CertificateVerify>;

struct TLSV13Finished {
    static constexpr HandshakeType kType = HandshakeType::Finished;

    zelsslDissector_Opaque verify_data;
    ZEL_FIELDS(verify_data)
};

/// With ByteView storage the nonce and the ticket are borrowed from the input.
template <class Storage>
struct NewSessionTicketOf {
    static constexpr HandshakeType kType = HandshakeType::NewSessionTicket;

    zelsslDissector_32Bits ticket_lifetime = 0;
    zelsslDissector_32Bits ticket_age_add = 0;
    zelsslDissector_Vector<1, Storage> ticket_nonce;
    zelsslDissector_Vector<2, Storage> ticket;
    TLSV13HelloExtensions extensions;
    ZEL_FIELDS(ticket_lifetime, ticket_age_add, ticket_nonce, ticket, extensions)
};
using TLSV13NewSessionTicket = NewSessionTicketOf<Bytes>;
using TLSV13NewSessionTicketView = NewSessionTicketOf<ByteView>;

enum class KeyUpdateRequest : uint8_t { NotRequested = 0, Requested = 1 };

/// Any value decodes.
struct TLSV13KeyUpdate {
    static constexpr HandshakeType kType = HandshakeType::KeyUpdate;

    KeyUpdateRequest request_update{};
    ZEL_FIELDS(request_update)
};

}  // namespace zel::zelsslTLS13
