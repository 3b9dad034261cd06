/*
 * Checks which reference names a certificate is taken to carry. The wildcard rules are tried on
 * plain strings through dnsNameMatches; the other tests issue a certificate from the shared root
 * with certificateFor and ask findCarriedIdentity about one reference at a time through carries.
 */
#include "certificates/identity_matching.h"

#include <gtest/gtest.h>

#include "platform/base/exception.h"
#include "support/pki.h"

namespace zel::test {
namespace {

using namespace std::string_view_literals;

CertificatePtr certificateFor(const std::string& subject, const std::string& alternativeNames) {
    return sharedRoot()
        .issue({.subject = subject, .key = KeyKind::P256, .extensions = {{"subjectAltName", alternativeNames}}})
        .parsed();
}

// Passes the reference as a span of one element and counts a nonempty result as a match. An
// exception passes through to the caller, which the last test relies on.
bool carries(const CertificatePtr& certificate, const std::string& reference) {
    return !findCarriedIdentity(*certificate, {&reference, 1}).empty();
}

// In "h*t.b.c" the star may stand for nothing ("ht") or for "os" ("host"), but "ab*b.c" refuses
// "ab.c", since the parts around the star would have to share one b. A star outside the first
// label is an ordinary character: "*.*.c" matches "a.*.c" and not "a.b.c".
TEST(IdentityMatching, AWildcardCoversPartOfTheFirstLabelOnly) {
    // The sv suffix keeps the bytes after a zero byte; a plain literal would be cut to "a.b" and
    // match. A name that holds a zero byte is refused even against itself.
    const std::tuple<std::string_view, std::string_view, bool> cases[] = {
        {"*.b.c", "A.B.C", true},       {"*.b.c", "x.a.b.c", false},   {"*.b.c", "b.c", false},
        {"h*t.b.c", "ht.b.c", true},    {"h*t.b.c", "host.b.c", true}, {"ab*b.c", "ab.c", false},
        {"h*.b.c", "x.b.c", false},     {"a.*.c", "a.b.c", false},     {"*", "a", false},
        {"*.*.c", "a.b.c", false},      {"*.*.c", "a.*.c", true},      {"a.b.c", "*.b.c", false},
        {"a.b\0.evil"sv, "a.b", false}, {"a.b\0"sv, "a.b\0"sv, false},
    };
    for (const auto& [pattern, reference, expected] : cases) {
        EXPECT_EQ(dnsNameMatches(pattern, reference), expected) << pattern << " against " << reference;
    }
}

TEST(IdentityMatching, EachKindOfNameHasItsRule) {
    const CertificatePtr certificate = certificateFor(
        "CN=common.example",
        "otherName:1.2.3;UTF8:other,otherName:1.3.6.1.5.5.7.8.7;IA5STRING:_ldap.srv.example,DNS:*.dns.example,"
        "URI:LDAPS://*.uri.example,email:Me@example.org,IP:10.1.2.3,IP:2001:db8::1,RID:1.2.3.4");
    // These differ from the certificate's names in letter case, in the label a wildcard covers or
    // in how an address is spelled: "2001:db8:0::1" and "2001:db8::1" are the same address.
    for (const char* reference : {"_LDAP.srv.example", "a.dns.example", "ldaps://a.uri.example", "me@EXAMPLE.org",
                                  "10.1.2.3", "2001:db8:0::1", "1.2.3.4"}) {
        EXPECT_TRUE(carries(certificate, reference)) << reference;
    }
    // Near misses: the common name beside alternative names, another service or scheme, a URI's
    // host without its scheme, an IPv4 address in its IPv6-mapped form, and the beginning of a
    // registered ID.
    for (const char* reference : {"common.example", "other", "_xmpp.srv.example", "srv.example", "ldap://a.uri.example",
                                  "a.uri.example", "10.1.2.4", "::ffff:10.1.2.3", "1.2.3"}) {
        EXPECT_FALSE(carries(certificate, reference)) << reference;
    }
}

// The directory name stands first, so the search for "h" has to get past an entry of a kind that a
// host name can't be parsed as.
TEST(IdentityMatching, AHostNameIsNoErrorAtADirectoryName) {
    // The directory name CN=d, then the DNS name "h".
    const CertificatePtr certificate = certificateFor("CN=x", "DER:3013A40E300C310A300806035504030C0164820168");
    EXPECT_TRUE(carries(certificate, "h"));
    EXPECT_TRUE(carries(certificate, "CN=D"));
    EXPECT_FALSE(carries(certificate, "CN=e"));
}

TEST(IdentityMatching, AZeroByteDoesNotEndAName) {
    // The DNS name "a", a zero byte, "x"; and the URI "u:a", a zero byte, "x".
    const CertificatePtr certificate = certificateFor("CN=x", "DER:300C82036100788605753A610078");
    EXPECT_FALSE(carries(certificate, "a"));
    EXPECT_FALSE(carries(certificate, "u:a"));
    EXPECT_FALSE(carries(certificateFor("CN=a\\00x", ""), "a"));
}

// The common name follows the same wildcard and letter case rules, and no other part of the
// subject replaces it. Alternative names that can't be parsed throw, although the common name
// would have matched: falling back to it would hide the damaged extension.
TEST(IdentityMatching, TheCommonNameServesOnlyWithoutAlternativeNames) {
    EXPECT_TRUE(carries(certificateFor("CN=*.common.example,O=x", ""), "A.common.example"));
    EXPECT_FALSE(carries(certificateFor("O=host", ""), "host"));
    EXPECT_THROW(carries(certificateFor("CN=host", "DER:0500"), "host"), ZELException);
}

}  // namespace
}  // namespace zel::test
