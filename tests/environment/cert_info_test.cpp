/*
 * Checks the list of numbered text items by which zel_get_cert_by_label describes a certificate:
 * their order, their wording, how odd bytes are shown and which calls are refused. The fixture
 * issues a certificate from a root of its own, initialises a server environment with it and keeps
 * a view of the list that the library returns. The tests then compare the texts found under an id.
 * Nothing can be looked up before describe() has run, except in the last test, which stocks its
 * environment itself to provoke failures.
 */
#include <gmock/gmock.h>

#include "platform/base/text.h"
#include "support/handles.h"

namespace zel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class CertInfo : public testing::Test {
protected:
    // The ASSERT macros need a void function and leave only this one, not the test that called it.
    // After such a failure items is still empty and the test goes on, with the failure already
    // recorded.
    void describe(const CertificateSpec& spec) {
        identity = root.issue(spec);
        ASSERT_EQ(environment.server(identity).init(), ZEL_OK);
        const cms_cert_data_elem_t* elements = nullptr;
        int count = 0;
        ASSERT_EQ(zel_get_cert_by_label(environment, "server", &elements, &count), ZEL_OK);
        items = {elements, static_cast<size_t>(count)};
    }

    // Returns the texts in list order and keeps repeats, since an id can occur once per value.
    // Each is built from its stated length, so a NUL inside would not cut it.
    std::vector<std::string> values(int id) const {
        std::vector<std::string> found;
        for (const cms_cert_data_elem_t& item : items) {
            if (item.id == id) found.emplace_back(item.data, item.length);
        }
        return found;
    }

    const Identity root = makeRoot({.subject = "CN=Root,O=Issuers"});
    Identity identity;
    Environment environment;
    // A view into the library's list, neither copied nor freed here.
    std::span<const cms_cert_data_elem_t> items;
};

TEST_F(CertInfo, DescribesEveryPartInOrder) {
    describe({
        .subject =
            "EMAIL=b@x.example,EMAIL=a@x.example,CN=Smith\\, EMAIL=J,OU=Unit,O=Org,POSTALCODE=123,L=Town,ST=Land,DC=x",
        .key = KeyKind::P256,
        .extensions = {{"subjectAltName",
                        "email:a@x.example,DNS:x.example,URI:https://x.example,IP:10.1.2.3,IP:2001:db8::1"},
                       {"2.5.29.32", "DER:30:06:30:04:06:02:2A:03"},
                       {"extendedKeyUsage", "serverAuth,clientAuth"},
                       {"basicConstraints", "CA:TRUE,pathlen:2"},
                       {"keyUsage", "digitalSignature,keyCertSign"},
                       {"crlDistributionPoints", "URI:http://x.example/crl"},
                       {"authorityInfoAccess",
                        "OCSP;URI:http://x.example,caIssuers;URI:http://y.example,OCSP;IP:10.0.0.1"}},
    });

    std::vector<int> ids;
    for (const cms_cert_data_elem_t& item : items) ids.push_back(item.id);
    // Repeated ids stand for repeated values: 688 comes three times for the three
    // authorityInfoAccess entries, while 676, 695 and 685 come twice, as there are two IP
    // addresses and two extended key usages.
    EXPECT_EQ(ids, (std::vector{692, 600, 601, 602, 617, 616, 610, 611, 612, 614, 615, 618, 619, 657, 656, 650, 654,
                                660, 661, 690, 662, 686, 681, 663, 687, 682, 664, 665, 666, 667, 668, 683, 684, 672,
                                673, 675, 676, 695, 676, 695, 677, 685, 685, 678, 679, 671, 680, 688, 688, 688}));

    // Some texts are derived. Key usage 33 is digitalSignature, bit 0, plus keyCertSign, bit 5: 1
    // + 32. The policy bytes 2A 03 are 1.2.3, since 0x2A is 42 = 40 * 1 + 2. The e-mail addresses
    // are joined in the reverse of their order in the subject. The escaped comma keeps "EMAIL=J"
    // within the common name, so it must not turn up as a third address.
    const std::pair<int, std::vector<std::string>> expected[] = {
        {ZEL_CERTDATA_LABEL, {"server"}},
        {ZEL_CERTDATA_DER, {std::string(asText(identity.certificate))}},
        {ZEL_CERTDATA_SUBJECT_CN, {"Smith, EMAIL=J"}},
        {ZEL_CERTDATA_SUBJECT_PC, {"123"}},
        {ZEL_CERTDATA_SUBJECT_EMAIL, {"a@x.example, b@x.example"}},
        {ZEL_CERTDATA_ISSUER_DN, {"CN=Root,O=Issuers"}},
        {ZEL_CERTDATA_VERSION, {"3"}},
        {ZEL_CERTDATA_SIGALG_OID, {"1.2.840.113549.1.1.11"}},
        {ZEL_CERTDATA_NOT_AFTER_NUM, {concat(identity.parsed()->notAfter())}},
        {ZEL_CERTDATA_PUBLIC_KEY_SIZE, {"256"}},
        {ZEL_CERTDATA_SAN_IP_TEXT, {"10.1.2.3", "2001:db8:0:0:0:0:0:1"}},
        {ZEL_CERTDATA_POLICY, {"1.2.3"}},
        {ZEL_CERTDATA_EKU, {"1.3.6.1.5.5.7.3.1", "1.3.6.1.5.5.7.3.2"}},
        {ZEL_CERTDATA_PATH_LEN, {"2"}},
        {ZEL_CERTDATA_KEY_USAGE, {"33"}},
        {ZEL_CERTDATA_OCSP,
         {"http://x.example", "OCSP unknown access method : 1.3.6.1.5.5.7.48.2", "OCSP unknown access location : 6"}},
    };
    for (const auto& [id, texts] : expected) EXPECT_EQ(values(id), texts) << "item " << id;
    // The names of the attributes differ from those in the request: the first address is labelled
    // MAIL, the second EMAIL, and POSTALCODE becomes PC.
    EXPECT_THAT(values(ZEL_CERTDATA_SUBJECT_DN),
                ElementsAre(testing::MatchesRegex("MAIL=b@x.example,EMAIL=a@.*,PC=123,.*")));
    // The serial number is not known beforehand, so just its form is checked: pairs of lower-case
    // hex digits parted by colons.
    EXPECT_THAT(values(ZEL_CERTDATA_SERIAL), ElementsAre(testing::MatchesRegex("[0-9a-f]{2}(:[0-9a-f]{2})*")));
}

TEST_F(CertInfo, ANulCannotCutANameShort) {
    // The alternative name is given as raw DER: a sequence with one DNS name of three bytes, "a",
    // NUL and "b". The policies extension holds a NULL where a sequence belongs.
    describe({.subject = "EMAIL=a@good\\00.evil,CN=good\\00.evil",
              .extensions = {{"subjectAltName", "DER:30:05:82:03:61:00:62"}, {"2.5.29.32", "DER:05:00"}}});
    // A NUL must come out as the visible text \00. Left raw, it would make a C caller read "good"
    // and miss the rest of the name.
    EXPECT_THAT(values(ZEL_CERTDATA_SUBJECT_CN), ElementsAre("good\\00.evil"));
    EXPECT_THAT(values(ZEL_CERTDATA_SUBJECT_EMAIL), ElementsAre("a@good\\00.evil"));
    EXPECT_THAT(values(ZEL_CERTDATA_SUBJECT_DN), ElementsAre("MAIL=a@good\\00.evil,CN=good\\00.evil"));
    EXPECT_THAT(values(ZEL_CERTDATA_SAN_DNS), ElementsAre("a\\00b"));
    EXPECT_THAT(values(ZEL_CERTDATA_POLICY), IsEmpty()) << "malformed, but not critical";
}

TEST_F(CertInfo, IsGivenOnlyForAKnownKeyOfAReadyHandle) {
    const cms_cert_data_elem_t* elements = nullptr;
    int count = -1;
    const auto ask = [&](zel_handle handle, const char* label) {
        return zel_get_cert_by_label(handle, label, &elements, &count);
    };
    environment.store(TestStore().addKeyAlone("orphan", root.issue()));
    EXPECT_EQ(ask(environment, "orphan"), ZEL_INVALID_STATE);
    // Creating the socket also readies the environment: the same question to it gave
    // ZEL_INVALID_STATE before and is answered below. The socket itself is not initialised yet and
    // still refuses.
    const Socket socket(environment);
    EXPECT_EQ(ask(socket, "orphan"), ZEL_INVALID_STATE);
    EXPECT_EQ(ask(nullptr, "orphan"), ZEL_INVALID_HANDLE);
    EXPECT_EQ(zel_get_cert_by_label(environment, "orphan", nullptr, &count), ZEL_INVALID_PARAMETER);

    // Without a label the lookup finds the single key of the store. The call reports the missing
    // chain as an error and yet fills in the list, so a failure status does not always mean an
    // empty result.
    EXPECT_EQ(ask(environment, nullptr), ZEL_ERROR_CERT_VALIDATION);
    EXPECT_GT(count, 0) << "a key without a chain is still described";
    EXPECT_EQ(ask(environment, "other"), ZEL_ERROR_BAD_KEYFILE_LABEL);
    // The earlier call left a list and a count behind. A failed lookup must clear both, or the
    // caller would go on with the items of another key.
    EXPECT_TRUE(elements == nullptr && count == 0);
}

}  // namespace
}  // namespace zel::test
