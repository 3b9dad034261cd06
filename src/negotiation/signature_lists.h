#pragma once

#include "negotiation/name_list.h"

namespace zel {

/// A SignatureAndHashAlgorithm of TLS 1.2 (RFC 5246, section 7.4.1.4.1).
struct SigAlgPair {
    enum Hash : uint8_t { NoHash, Md5, Sha1, Sha224, Sha256, Sha384, Sha512 };
    enum Signature : uint8_t { Anonymous, Rsa, Dsa, Ecdsa };

    uint8_t hash = NoHash;
    uint8_t signature = Anonymous;

    static constexpr SigAlgPair fromWire(uint16_t code) {
        return {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    }
    constexpr uint16_t toWire() const { return static_cast<uint16_t>(hash << 8 | signature); }
    friend constexpr bool operator==(SigAlgPair, SigAlgPair) = default;
};

using SignatureAlgorithmPairs = ShortList<SigAlgPair>;

/// The signature algorithms of TLS 1.2, by their `ZEL_TLS_SIGALG_` names. Starts empty.
class ZELSigAlgList : public NameList {
public:
    ZELSigAlgList();
    /// Every algorithm but RSA with MD5.
    static ZELSigAlgList secureDefault();

    /// Throws status 13, and changes nothing, for no names, an unknown one or a repeated one.
    void setSigAlgString(const Names& names);
    /// The names joined with commas; one zero byte for an empty list.
    const std::string& getAPIBuffer() const { return text(kZeroByte); }

    SignatureAlgorithmPairs getSigAlgListValues() const;
    /// All twelve algorithms, and the eleven of `secureDefault`.
    static SignatureAlgorithmPairs getDefaultSigAlgListValues();
    static SignatureAlgorithmPairs getSecureSigAlgListValues();
};

/// The signature schemes of TLS 1.3, by their `ZEL_TLS_SIG_SCHEME_` names. Starts with the twelve that use SHA-2.
class ZELTLSV13SignatureSchemeList : public NameList {
public:
    /// A list for handshake signatures must have a scheme that can make them: ECDSA or RSA-PSS.
    ZELTLSV13SignatureSchemeList() : ZELTLSV13SignatureSchemeList(Requirement::HandshakeScheme) {}

    /// Throws status 13, and changes nothing, for an unknown or repeated name or a list that lacks what it requires.
    void setSigAlgString(const Names& names);
    /// The names joined with commas; one zero byte for an empty list.
    const std::string& getAPIBuffer() const { return text(kZeroByte); }
    /// The name of one scheme, or "NONE". The text is static, and a zero byte follows it.
    static std::string_view getAPIBuffer(uint32_t signatureScheme);

    /// The code points of RFC 8446, section 4.2.3.
    ShortList<uint16_t> getSigSchemeListValues() const;

protected:
    enum class Requirement { Nothing, AnyScheme, HandshakeScheme };
    explicit ZELTLSV13SignatureSchemeList(Requirement requirement);

private:
    Requirement requirement_;
};

/// What signature_algorithms_cert offers. Starts empty, and may be emptied again.
class ZELTLSV13SignatureSchemeCertificateList : public ZELTLSV13SignatureSchemeList {
public:
    ZELTLSV13SignatureSchemeCertificateList() : ZELTLSV13SignatureSchemeList(Requirement::Nothing) { clear(); }
};

/// What is accepted from the peer's signature_algorithms_cert.
class ZELTLSV13SignatureSchemeCertificateAllowedList : public ZELTLSV13SignatureSchemeList {
public:
    ZELTLSV13SignatureSchemeCertificateAllowedList() : ZELTLSV13SignatureSchemeList(Requirement::AnyScheme) {}
};

}  // namespace zel
