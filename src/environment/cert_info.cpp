/*
 * Turns a DER certificate into a flat list of items, each an id with its text or raw bytes.
 * `cms_getNewCertData` parses the certificate, lets a `Describer` add the plain fields and then
 * the extensions to a fresh `CertificateInfo`, and hands that over at the end. The strings live in
 * the `CertificateInfo`, and the items point into them. Some unreadable parts merely lose their
 * items, while other exceptions end the whole description and become the returned `Result`.
 */
#include "environment/cert_info.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "common/exception.h"
#include "common/trace.h"
#include "platform/crypto/digest.h"
#include "platform/x509/certificate.h"

namespace zel {
namespace {

enum class Party { Subject, Issuer };

// The two ids of one part of a name, so that `addName` can serve the subject and the issuer with
// the same code.
struct NameItem {
    zel_cert_data_id subject;
    zel_cert_data_id issuer;

    zel_cert_data_id of(Party party) const { return party == Party::Subject ? subject : issuer; }
};

constexpr NameItem kNameDer{ZEL_CERTDATA_SUBJECT_DER, ZEL_CERTDATA_ISSUER_DER};
constexpr NameItem kNameText{ZEL_CERTDATA_SUBJECT_DN, ZEL_CERTDATA_ISSUER_DN};
constexpr NameItem kNameEmail{ZEL_CERTDATA_SUBJECT_EMAIL, ZEL_CERTDATA_ISSUER_EMAIL};
// The prefixes are looked up in the text that `addName` has already passed through
// `renameAttribute`, which is why the postal code stands here as `PC=`.
constexpr std::pair<std::string_view, NameItem> kNameAttributes[] = {
    {"CN=", {ZEL_CERTDATA_SUBJECT_CN, ZEL_CERTDATA_ISSUER_CN}},
    {"L=", {ZEL_CERTDATA_SUBJECT_L, ZEL_CERTDATA_ISSUER_L}},
    {"ST=", {ZEL_CERTDATA_SUBJECT_ST, ZEL_CERTDATA_ISSUER_ST}},
    {"C=", {ZEL_CERTDATA_SUBJECT_C, ZEL_CERTDATA_ISSUER_C}},
    {"O=", {ZEL_CERTDATA_SUBJECT_O, ZEL_CERTDATA_ISSUER_O}},
    {"OU=", {ZEL_CERTDATA_SUBJECT_OU, ZEL_CERTDATA_ISSUER_OU}},
    {"PC=", {ZEL_CERTDATA_SUBJECT_PC, ZEL_CERTDATA_ISSUER_PC}},
};

// The ids for one end of the validity period, which `addTime` reports in three forms.
struct TimeItems {
    zel_cert_data_id seconds;
    zel_cert_data_id digits;
    zel_cert_data_id words;
};

constexpr TimeItems kNotBefore{ZEL_CERTDATA_NOT_BEFORE_NUM, ZEL_CERTDATA_NOT_BEFORE_NUMTEXT, ZEL_CERTDATA_NOT_BEFORE};
constexpr TimeItems kNotAfter{ZEL_CERTDATA_NOT_AFTER_NUM, ZEL_CERTDATA_NOT_AFTER_NUMTEXT, ZEL_CERTDATA_NOT_AFTER};

constexpr std::pair<zel_cert_data_id, HashAlgorithm> kFingerprints[] = {
    {ZEL_CERTDATA_MD5, HashAlgorithm::Md5},
    {ZEL_CERTDATA_SHA1, HashAlgorithm::Sha1},
    {ZEL_CERTDATA_SHA256, HashAlgorithm::Sha256},
};

// The buffer holds 63 characters and the closing null; `snprintf` cuts off anything longer. The
// formats used here stay well below that, the longest being a date in words.
template <class... Values>
std::string printed(const char* format, Values... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

/// Prints each big-endian group of `width` bytes, with `separator` between them.
std::string printGroups(ByteView bytes, size_t width, const char* format, char separator) {
    // The size of `bytes` must be a multiple of `width`, because each round takes a whole group.
    // With a width of 2 and `%x`, the bytes 20 01 0d b8 become `2001:db8`, without leading zeros.
    std::string text;
    for (; !bytes.empty(); bytes = bytes.subspan(width)) {
        if (!text.empty()) text += separator;
        text += printed(format, static_cast<unsigned>(readBigEndian(bytes.first(width))));
    }
    return text;
}

std::string addressText(ByteView address) {
    constexpr size_t kIpv4Size = 4;
    constexpr size_t kIpv6Size = 16;
    if (address.size() == kIpv4Size) return printGroups(address, 1, "%u", '.');
    if (address.size() == kIpv6Size) return printGroups(address, 2, "%x", ':');
    return concat("? ", address.size(), '\n');
}

/// Renames the first attribute of type `from` in RFC 2253 text, and nothing that only looks like it inside a value.
void renameAttribute(std::string& text, std::string_view from, std::string_view to) {
    // True only where an attribute type can begin: at the start of the text and right after an
    // unescaped `,` or `+`. Renaming `EMAIL=` to `MAIL=` thus turns `CN=EMAIL=x,EMAIL=y` into
    // `CN=EMAIL=x,MAIL=y`.
    bool atType = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (atType && text.compare(i, from.size(), from) == 0) {
            text.replace(i, from.size(), to);
            return;
        }
        atType = text[i] == ',' || text[i] == '+';
        // Steps over the escaped character, so that the comma in `CN=a\,EMAIL=b` isn't taken for
        // the end of the value.
        if (text[i] == '\\') ++i;
    }
}

// An access method or location that isn't handled is described in the text itself and not thrown,
// so the other entries of the extension still reach the application.
std::string accessText(const AccessDescription& access) {
    if (access.method != oid::kAccessOcsp) return "OCSP unknown access method : " + access.method;
    if (access.location.kind == GeneralName::Kind::Uri) return access.location.text();

    // The kinds of name are numbered as if there were no X.400 address among them.
    const int tag = static_cast<int>(access.location.kind);
    return concat("OCSP unknown access location : ",
                  access.location.kind > GeneralName::Kind::X400Address ? tag - 1 : tag);
}

// Adds the items for one certificate, in the order in which the application will see them. It
// keeps references only, so the certificate and the `CertificateInfo` must both outlive it.
class Describer {
public:
    Describer(const Certificate& certificate, CertificateInfo& info) : certificate_(certificate), info_(info) {}

    void addFields(const ZELKRYCompositeAlgorithmFactory& factory) {
        info_.add(ZEL_CERTDATA_DER, asText(certificate_.der()));
        info_.add(ZEL_CERTDATA_BASE64, toBase64(certificate_.der()));
        // The serial bytes 0a 1b become `0a:1b`.
        addUnlessEmpty(ZEL_CERTDATA_SERIAL, printGroups(certificate_.serialNumber(), 1, "%02x", ':'));
        addName(certificate_.subject(), Party::Subject);
        addName(certificate_.issuer(), Party::Issuer);
        info_.add(ZEL_CERTDATA_VERSION, concat(certificate_.version()));
        info_.add(ZEL_CERTDATA_SIGALG_OID, certificate_.signatureAlgorithm().id);
        info_.add(ZEL_CERTDATA_SIGALG_NAME, oid::displayName(certificate_.signatureAlgorithm().id));
        addTime(certificate_.notBefore(), kNotBefore);
        addTime(certificate_.notAfter(), kNotAfter);
        addPublicKey();
        addFingerprints(factory);
        if (const auto id = certificate_.issuerUniqueId()) info_.add(ZEL_CERTDATA_ISSUER_UID, toHex(*id));
        if (const auto id = certificate_.subjectUniqueId()) info_.add(ZEL_CERTDATA_SUBJECT_UID, toHex(*id));
    }

    void addExtensions() {
        for (const GeneralName& name : certificate_.subjectAltNames()) addAlternativeName(name);
        addPolicies();
        addExtendedKeyUsages();
        if (const auto constraints = certificate_.basicConstraints()) {
            info_.add(ZEL_CERTDATA_IS_CA, constraints->isCa ? "1" : "0");
            // The second test asks whether a path length is present, not whether it is nonzero, so
            // a limit of 0 is still reported.
            if (constraints->isCa && constraints->pathLength) {
                info_.add(ZEL_CERTDATA_PATH_LEN, concat(*constraints->pathLength));
            }
        }
        if (const auto usage = certificate_.keyUsage()) info_.add(ZEL_CERTDATA_KEY_USAGE, concat(*usage));
        addRevocationSources();
    }

private:
    void addUnlessEmpty(zel_cert_data_id id, std::string_view text) {
        if (!text.empty()) info_.add(id, text);
    }

    // Both renames must come before the lookups, which search the renamed text. The email address
    // is instead read from the name by its OID and so doesn't depend on the renaming.
    void addName(const DistinguishedName& name, Party party) {
        info_.add(kNameDer.of(party), asText(name.der()));
        std::string text = name.toString();
        renameAttribute(text, "EMAIL=", "MAIL=");
        renameAttribute(text, "POSTALCODE=", "PC=");
        addUnlessEmpty(kNameText.of(party), text);
        for (const auto& [prefix, item] : kNameAttributes)
            addUnlessEmpty(item.of(party), findRfc2253Value(text, prefix));
        addUnlessEmpty(kNameEmail.of(party), escapeNuls(getDNString(name, oid::kEmailAddress)));
    }

    // For 1700000000 the three items are that number, `20231114221320` and `14 November 2023
    // 22:13:20 GMT`.
    void addTime(int64_t seconds, const TimeItems& items) {
        // Spelled out here, because `strftime` follows the application's locale.
        constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
        const std::time_t time = seconds;
        std::tm utc{};
        gmtime_r(&time, &utc);
        // `tm_year` counts from 1900 and `tm_mon` from 0, so March 2024 arrives as 124 and 2. The
        // digits therefore need the month plus one, while `kMonths` is indexed with it directly.
        const int year = utc.tm_year + 1900;

        // A time of -1 is replaced by the largest 64-bit value in this item alone; the two texts
        // are built from the time as given.
        info_.add(items.seconds, concat(seconds == -1 ? std::numeric_limits<int64_t>::max() : seconds));
        info_.add(items.digits, printed("%04d%02d%02d%02d%02d%02d", year, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                        utc.tm_min, utc.tm_sec));
        info_.add(items.words, printed("%d %s %d %02d:%02d:%02d GMT", utc.tm_mday, kMonths[utc.tm_mon], year,
                                       utc.tm_hour, utc.tm_min, utc.tm_sec));
    }

    void addPublicKey() {
        info_.add(ZEL_CERTDATA_PUBLIC_KEY_ALG, certificate_.keyAlgorithm().id);
        info_.add(ZEL_CERTDATA_PUBLIC_KEY, toHex(certificate_.subjectPublicKey()));
        // The algorithm and the key itself are already in the list at this point, so a key whose
        // size can't be determined loses only its size item.
        try {
            info_.add(ZEL_CERTDATA_PUBLIC_KEY_SIZE, concat(certificate_.keyBits()));
        } catch (const ZELException& unknownAlgorithm) {
            cms_traceException(unknownAlgorithm);
        }
    }

    void addFingerprints(const ZELKRYCompositeAlgorithmFactory& factory) {
        info_.add(ZEL_CERTDATA_FINGERPRINT_ALG, oid::kMd5);
        for (const auto& [id, hash] : kFingerprints) {
            // A hash that the factory doesn't support is left out, so its absence doesn't cost the
            // application the rest of the description.
            if (factory.supports(hash)) info_.add(id, toHex(digestData(factory, hash, certificate_.der()).view()));
        }
    }

    // Called for one name at a time, so an exception from one leaves the names before and after it
    // in place. An IP address gives two items, its raw bytes and its printed form, and the kinds
    // not listed give none.
    void addAlternativeName(const GeneralName& name) {
        using enum GeneralName::Kind;
        try {
            switch (name.kind) {
                case Email: return info_.add(ZEL_CERTDATA_SAN_EMAIL, name.text());
                case Dns: return info_.add(ZEL_CERTDATA_SAN_DNS, name.text());
                case Directory: return info_.add(ZEL_CERTDATA_SAN_DIRNAME, name.text());
                case Uri: return info_.add(ZEL_CERTDATA_SAN_URI, name.text());
                case IpAddress:
                    info_.add(ZEL_CERTDATA_SAN_IP, asText(name.value));
                    return info_.add(ZEL_CERTDATA_SAN_IP_TEXT, addressText(name.value));
                default: return;
            }
        } catch (const ZELException&) {
            ZEL_TRACE_ERROR(
                "Caching ZELException caused by query of SAN, probably a private OID in the mix. Check the "
                "certificate. The invalid value has been ignored");
        }
    }

    void addPolicies() {
        const CertificateExtension* extension = certificate_.findExtension(oid::kCertificatePolicies);
        if (!extension) return;
        try {
            for (const auto& id : decodeCertificatePolicies(extension->value)) info_.add(ZEL_CERTDATA_POLICY, id);
        } catch (const ZELException&) {
            // An unreadable extension is passed over unless it is critical. In that case the
            // exception travels up to `cms_getNewCertData`, and the caller gets an error and no
            // items.
            if (extension->critical) throw;
        }
    }

    // Walks through the whole list of extensions and doesn't stop at the first match, so a
    // repeated extension adds its purposes too. Unlike in `addPolicies`, a malformed one is
    // skipped even if it is critical.
    void addExtendedKeyUsages() {
        for (const CertificateExtension& extension : certificate_.extensions()) {
            if (extension.id != oid::kExtendedKeyUsage) continue;
            try {
                for (const auto& id : decodeExtendedKeyUsage(extension.value)) info_.add(ZEL_CERTDATA_EKU, id);
            } catch (const ZELException&) {
                ZEL_TRACE_ERROR("keyPurposeId->display(ekuBuf) fail");
            }
        }
    }

    // Nothing is caught here, so an exception while decoding either extension fails the whole
    // description. Of the distribution points, only directory names and URIs are reported.
    void addRevocationSources() {
        if (const CertificateExtension* extension = certificate_.findExtension(oid::kCrlDistributionPoints)) {
            for (const GeneralName& name : decodeCrlDistributionPoints(extension->value)) {
                if (name.kind == GeneralName::Kind::Directory || name.kind == GeneralName::Kind::Uri) {
                    info_.add(ZEL_CERTDATA_CRL_DP, name.text());
                }
            }
        }
        if (const CertificateExtension* extension = certificate_.findExtension(oid::kAuthorityInfoAccess)) {
            for (const auto& access : decodeAuthorityInfoAccess(extension->value)) {
                info_.add(ZEL_CERTDATA_OCSP, accessText(access));
            }
        }
    }

    const Certificate& certificate_;
    CertificateInfo& info_;
};

}  // namespace

void CertificateInfo::add(zel_cert_data_id id, std::string_view value) {
    // The item stores a bare pointer into this string. Growing a list never moves its elements, so
    // the pointers of earlier items stay valid; in a vector, short strings would move along with
    // their characters.
    const std::string& kept = values_.emplace_back(value);
    // The size travels with the pointer because raw values such as DER can contain null bytes, at
    // which a C string would seem to end.
    items_.push_back({id, kept.c_str(), static_cast<int>(kept.size())});
}

Result cms_getNewCertData(ByteView der, CertificateInfo& info, const ZELKRYCompositeAlgorithmFactory& factory,
                          std::string_view label) {
    ZEL_TRACE_FUNCTION("cms_getNewCertData");
    return catchToResult([&] {
        const CertificatePtr certificate = Certificate::parse(factory, der);
        CertificateInfo items;
        if (!label.empty()) items.add(ZEL_CERTDATA_LABEL, label);
        Describer describer(*certificate, items);
        describer.addFields(factory);
        describer.addExtensions();
        info = std::move(items);
    });
}

}  // namespace zel
