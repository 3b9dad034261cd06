// An input is a byte of flags and the DER of a document.

#include <map>

#include "certificates/identity_matching.h"
#include "environment/cert_info.h"
#include "fuzz/cast.h"
#include "fuzz/conversation.h"
#include "fuzz/stand_ins.h"
#include "fuzz/target.h"
#include "platform/base/exception.h"
#include "platform/keystore/pkcs12.h"
#include "support/crl.h"
#include "support/ocsp_responder.h"

namespace zel::fuzz {
namespace {

using namespace test;

enum Flag : uint8_t { SignsAnything = 1, Strict = 2, Connects = 0x0C, Traces = 0x70 };

constexpr zel_enum_id kStrictSwitches[] = {ZEL_VALIDATE_EXTENDEDKEYUSAGE_ENABLE, ZEL_STRICT_EE_KEYUSAGE_CHECK,
                                           ZEL_STRICT_BASIC_CONSTRAINT,          ZEL_BINARY_DN_MATCHING_ENABLE,
                                           ZEL_OCSP_NONCE_GENERATION_ENABLE,     ZEL_TRACE_FULL_CRL};

Target makeTarget(std::string name, void (*run)(uint8_t flags, ByteView document), std::vector<Bytes> (*documents)()) {
    const auto runInput = [run](ByteView input) {
        if (input.size() < 2) return;
        if (input[0] & SignsAnything) acceptAllSignatures();
        if ((input[0] & Traces) == Traces) traceEverything();
        run(input[0], input.subspan(1));
    };
    const auto seeds = [documents] {
        std::vector<Bytes> inputs;
        for (const Bytes& document : documents()) {
            for (const int flags : {SignsAnything | 0, SignsAnything | Strict | Connects})
                append(inputs.emplace_back(1, static_cast<uint8_t>(flags)), document);
        }
        return inputs;
    };
    return {std::move(name), runInput, seeds};
}

enum class Revocation { Unchecked, ByOcsp, ByCrl };

Environment& validating(Revocation revocation, uint8_t flags) {
    static auto& made = *new std::map<std::pair<Revocation, bool>, Environment>;
    Environment& environment = made[{revocation, (flags & Strict) != 0}];
    if (environment.initialised()) return environment;

    useHttpStandIn(environment.client(Cast::get().root));
    if (revocation == Revocation::ByOcsp) environment.set(ZEL_OCSP_ENABLE);
    if (revocation == Revocation::ByCrl) environment.set(ZEL_LDAP_SERVER, "URI");
    if (flags & Strict) {
        environment.set(ZEL_PKIX_CERT_VALIDATION_MODE, ZEL_PKIX_CERT_VALIDATION_MODE_ON);
        for (const zel_enum_id id : kStrictSwitches) environment.set(id);
    }
    check(environment.init() == ZEL_OK, "an environment can be initialised");
    return environment;
}

void validate(Environment& environment, std::initializer_list<ByteView> chain) {
    Bytes entries;
    for (const ByteView certificate : chain) {
        appendBigEndian(entries, certificate.size(), kHandshakeHeaderLength - 1);
        append(entries, certificate);
    }
    {
        const Socket socket(environment);
        zel_validate_certificate_chain(socket, entries.data(), entries.size());
        socket.get(ZEL_VALIDATION_LOG);
    }
    dropClosedSockets(environment);
}

// Certificates

void matchIdentities(ByteView der) try {
    static const std::string references[] = {"other.test", "::2", "127.0.0.2", "b@zel.test", "sip:other.test", "CN=a"};
    findCarriedIdentity(*Certificate::parse(defaultAlgorithmFactory(), der), references);
} catch (const ZELException&) {
}

void runCertificate(uint8_t flags, ByteView der) {
    const Cast& cast = Cast::get();
    CertificateInfo info;
    static_cast<void>(cms_getNewCertData(der, info, defaultAlgorithmFactory()));
    matchIdentities(der);
    answerHttpWith({});
    for (const Revocation revocation : {Revocation::Unchecked, Revocation::ByOcsp, Revocation::ByCrl}) {
        if (revocation != Revocation::Unchecked && (flags & Connects) != Connects) break;
        validate(validating(revocation, flags), {der, cast.intermediate.certificate});
    }
    validate(validating(Revocation::Unchecked, flags), {cast.elaborate.certificate, der});
}

std::vector<Bytes> certificates() {
    const Cast& cast = Cast::get();
    std::vector<Bytes> documents;
    for (const Identity& identity :
         {cast.root, cast.intermediate, cast.elaborate, cast.rsa, cast.rsaPss, cast.dsa, cast.postQuantum.second,
          cast.root.issue({.key = KeyKind::Ed25519}), cast.root.issue({.key = KeyKind::P384, .version1 = true})})
        documents.push_back(identity.certificate);
    return documents;
}

// What responders and distribution points answer

template <Revocation kRevocation>
void runAnswer(uint8_t flags, ByteView der) {
    answerHttpWith(der);
    validate(validating(kRevocation, flags), {Cast::get().revocable.certificate});
}

std::vector<Bytes> ocspResponses() {
    const Cast& cast = Cast::get();
    const OcspSpec specs[] = {{},
                              {.status = OcspStatus::Revoked, .byKey = true, .idHash = "SHA256"},
                              {.status = OcspStatus::Unknown, .nextUpdate = std::nullopt, .nonce = Bytes(8, 1)},
                              {.signer = cast.responder}};
    std::vector<Bytes> documents;
    for (const OcspSpec& spec : specs) documents.push_back(makeOcspResponse(cast.revocable, cast.root, spec));
    return documents;
}

std::vector<Bytes> revocationLists() {
    const Cast& cast = Cast::get();
    const CrlSpec scoped{
        .revoked = {cast.rsa},
        .extensions = {{"authorityKeyIdentifier", "keyid"},
                       {"issuingDistributionPoint", "critical,fullname:URI:http://127.0.0.1/crl,onlyuser:TRUE"}}};
    return {makeCrl(cast.root), makeCrl(cast.root, {.revoked = {cast.ec, cast.revocable}}), makeCrl(cast.root, scoped)};
}

// Key stores

/// A store may ask for any number of rounds to derive a key. That is slow, but no fault.
bool asksForManyRounds(ByteView store) {
    for (const size_t saltSize : {8, 16}) {
        for (size_t at = 0; at + saltSize + 3 < store.size(); ++at) {
            const ByteView afterSalt = store.subspan(at + saltSize + 2);
            if (store[at] == der::kOctetString && store[at + 1] == saltSize && afterSalt[0] == der::kInteger &&
                afterSalt[1] > 1)
                return true;
        }
    }
    return false;
}

void runKeyStore(uint8_t flags, ByteView store) {
    if (asksForManyRounds(store)) return;
    Environment environment;
    environment.set(ZEL_KEYRING_DATA, asText(store)).set(ZEL_KEYRING_PW, kStorePassword);
    environment.only(flags & Strict ? Protocol::Tls13 : Protocol::Tls12).set(ZEL_SSL_DH_PARAMS_MINIMUM_BITS, 1024);
    if (environment.init() != ZEL_OK) return;
    readAllAttributes(environment);
    zel_validate_password(environment, "own", kStorePassword);
    if ((flags & Connects) == Connects) converseWithItself(environment, [](zel_handle, Role) {});
}

void writeBag(der::Writer& out, std::string_view type, ByteView value, ByteView keyId) {
    constexpr uint8_t kOwnInUtf16[] = {0, 'o', 0, 'w', 0, 'n'};
    const auto attribute = [&](std::string_view id, der::Tag tag, ByteView content) {
        out.nest(der::kSequence, [&] { out.writeObjectId(id).nest(der::kSet, [&] { out.write(tag, content); }); });
    };
    out.nest(der::kSequence, [&] {
        out.writeObjectId(type).write(der::explicitTag(0), value);
        if (keyId.empty()) return;
        out.nest(der::kSet, [&] {
            attribute(pkcs12::kFriendlyName, der::kBmpString, kOwnInUtf16);
            attribute(pkcs12::kLocalKeyId, der::kOctetString, keyId);
            attribute(pkcs12::kDefaultKeyMark, der::kBoolean, Bytes{0xFF});
        });
    });
}

/// SEQUENCE { type, [0] OCTET STRING }, the shape of a content, a certificate bag and a secret bag.
Bytes typedOctets(std::string_view type, ByteView octets) {
    der::Writer out;
    out.nest(der::kSequence,
             [&] { out.writeObjectId(type).nest(der::explicitTag(0), [&] { out.writeOctets(octets); }); });
    return out.bytes();
}

/// Without a MAC or encryption, so that a mutation reaches what is inside.
Bytes openStore(const Identity& identity) {
    constexpr std::string_view kData = "1.2.840.113549.1.7.1";
    constexpr int kVersion = 3;
    const Bytes keyId{1};
    der::Writer bags;
    bags.nest(der::kSequence, [&] {
        writeBag(bags, pkcs12::kKeyBag, identity.privateKey, keyId);
        writeBag(bags, pkcs12::kCertificateBag, typedOctets(pkcs12::kX509Certificate, identity.certificate), keyId);
        for (const Bytes& issuer : identity.issuers)
            writeBag(bags, pkcs12::kCertificateBag, typedOctets(pkcs12::kX509Certificate, issuer), {});
        for (const auto& [kind, type] : pkcs12::kSecretTypes)
            writeBag(bags, pkcs12::kSecretBag, typedOctets(type, dhParameters(1024)), {});
    });
    const Bytes safes = der::Writer().write(der::kSequence, typedOctets(kData, bags.view())).bytes();
    der::Writer store;
    store.nest(der::kSequence, [&] { store.writeInteger(kVersion).writeEncoded(typedOctets(kData, safes)); });
    return store.bytes();
}

std::vector<Bytes> keyStores() {
    const Cast& cast = Cast::get();
    return {openStore(cast.rsa), openStore(cast.elaborate), openStore(cast.dsa), openStore(cast.postQuantum.second),
            withSecrets(TestStore().addKey("own", cast.ec)).bytes()};
}

}  // namespace

std::vector<Target> documentTargets() {
    return {makeTarget("certificate", runCertificate, certificates),
            makeTarget("ocsp", runAnswer<Revocation::ByOcsp>, ocspResponses),
            makeTarget("crl", runAnswer<Revocation::ByCrl>, revocationLists),
            makeTarget("key_store", runKeyStore, keyStores)};
}

}  // namespace zel::fuzz
