/*
 * Checks what sockets and environments tell about a connection before, during and after its
 * handshake. Most tests configure the client and server environments first, join them in a
 * ConnectionPair, run the handshake and then query both ends, since many answers exist only in a
 * certain state or on one side. The parameterised tests repeat this for three protocols, and their
 * expectations branch where TLS 1.3 differs. Certificate details are read through a small wrapper
 * around the query call, and the last test feeds the validation log directly, with no handshake.
 */
#include "api/attributes/helpers.h"
#include "platform/validation/validator.h"
#include "settings/soc_handle.h"
#include "support/two_environments.h"

namespace zel::test {
namespace {

using testing::HasSubstr;

// Holds the result of one certificate query. The elements are borrowed from the library and not
// released here; if the query hands out nothing, the null pointer and zero count remain and each
// lookup yields an empty string.
struct Description {
    int status = ZEL_OK;
    const cms_cert_data_elem_t* elements = nullptr;
    int count = 0;

    // The call sits in the body because status is declared first: in an initialiser list it would
    // run before the defaults of elements and count, which would then overwrite what it returned.
    Description(zel_handle handle, int id) { status = zel_attribute_get_cert_info(handle, id, &elements, &count); }

    // The first element with the id wins. An absent id and an empty value both give "", so a test
    // that must tell them apart has to look at status or elements.
    std::string operator[](zel_cert_data_id id) const {
        for (const cms_cert_data_elem_t& element : std::span(elements, count)) {
            if (element.id == id) return std::string(element.data, element.length);
        }
        return "";
    }
};

class ConnectionAttributes : public testing::TestWithParam<Protocol>, protected TwoEnvironments {
protected:
    ConnectionAttributes() : TwoEnvironments(GetParam()) {}

    bool isTls13() const { return version == Protocol::Tls13; }
};

INSTANTIATE_TEST_SUITE_P(, ConnectionAttributes, testing::Values(Protocol::Tls10, Protocol::Tls12, Protocol::Tls13),
                         [](const auto& test) { return nameOf(test.param); });

TEST_P(ConnectionAttributes, DescribeWhatWasAgreed) {
    // The RSA suite works for both TLS 1.0 and 1.2. It uses no key exchange group and no handshake
    // signature from the server, hence the "NONE" values below, and being a CBC suite it leaves
    // room for encrypt-then-MAC.
    const std::string suite = isTls13() ? "TLS_AES_256_GCM_SHA384" : "TLS_RSA_WITH_AES_256_CBC_SHA";
    clients.suites(GetParam(), suite)
        .set(ZEL_SSL_EXTN_ALPN, "h2")
        .set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("localhost"));
    clients.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE);
    // The server lists http/1.1 first, but h2 is the only protocol the client offers, so h2 has to
    // be selected.
    servers.set(ZEL_SSL_EXTN_ALPN, "http/1.1,h2")
        .set(ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("localhost") + terminated("server"));
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);

    const bool isTls12 = GetParam() == Protocol::Tls12;
    for (const Socket* socket : {&pair.client, &pair.server}) {
        EXPECT_EQ(socket->get(ZEL_CONNECT_SEC_TYPE), isTls13() ? "TLSV13" : isTls12 ? "TLSV12" : "TLSV0");
        EXPECT_EQ(socket->get(ZEL_PROTOCOL_USED), isTls13() ? 5000 : isTls12 ? 596 : 520);
        EXPECT_EQ(socket->get(ZEL_CONNECT_CIPHER_SPEC_EX), suite);
        // These are the last two hex digits of the suite's code: 0x1302 gives "02" and 0x0035
        // gives "35".
        EXPECT_EQ(socket->get(ZEL_CONNECT_CIPHER_SPEC), isTls13() ? "02" : "35");
        EXPECT_EQ(socket->get(ZEL_CONNECT_COMPRESSION), "NONE");
        EXPECT_EQ(socket->get(ZEL_SSL_EXTN_SELECTED_ALPN_PROTOCOL), "h2");
        EXPECT_EQ(socket->get(ZEL_SSL_EXTN_ENCRYPTTHENMAC_NEGOTIATED), !isTls13());
        EXPECT_EQ(socket->get(ZEL_SID_FIRST), ZEL_SID_IS_FIRST);
        EXPECT_THAT(socket->get(ZEL_TLS_EXTN_SUPPORTED_GROUP_USED), HasSubstr(isTls13() ? "_ECDHE_" : "NONE"));
        EXPECT_GT(socket->get(ZEL_MTU), isTls13() ? 15000 : 16000);
    }
    EXPECT_EQ(pair.server.get(ZEL_SSL_EXTN_SERVERNAME), terminated("localhost"));
    EXPECT_EQ(pair.server.get(ZEL_SSL_EXTN_SERVERNAME_REQUEST), terminated("localhost"));
    // The requested name was set on the client's side, yet after the handshake it can be read
    // under this id only from the server's socket.
    EXPECT_EQ(bufferStatus(pair.client, ZEL_SSL_EXTN_SERVERNAME_REQUEST), ZEL_ATTRIBUTE_INVALID_ID);
    EXPECT_EQ(pair.client.get(ZEL_PEER_CERT_CHAIN), asText(sharedIdentity().chainEntries()));
    EXPECT_THAT(pair.server.get(ZEL_TLS_EXTN_SIG_SCHEME_USED), HasSubstr(isTls13() ? "RSA_PSS" : "NONE"));
    EXPECT_EQ(pair.client.get(ZEL_TLS_EXTN_SIG_SCHEME_PEER_USED), pair.server.get(ZEL_TLS_EXTN_SIG_SCHEME_USED));
    EXPECT_EQ(pair.server.get(ZEL_TLS_EXTN_SUPPORTED_GROUPS_PEER),
              isTls13() ? clients.get(ZEL_TLS_EXTN_SUPPORTED_GROUPS) : terminated(""));

    EXPECT_EQ(Description(pair.client, ZEL_PEER_CERT_INFO)[ZEL_CERTDATA_SUBJECT_CN], "localhost");
    EXPECT_EQ(Description(pair.server, ZEL_LOCAL_CERT_INFO)[ZEL_CERTDATA_LABEL], "server");
    // No client certificate was requested here, so the server has no peer to describe.
    EXPECT_EQ(Description(pair.server, ZEL_PEER_CERT_INFO).elements, nullptr);
    EXPECT_EQ(Description(pair.client, ZEL_LOCAL_CERT_INFO).status, ZEL_ERROR_BAD_KEYFILE_LABEL);

    EXPECT_EQ(setBuffer(pair.client, ZEL_KEYRING_LABEL, "late"), ZEL_INVALID_STATE);
    EXPECT_EQ(setBuffer(pair.client, ZEL_VALIDATION_LOG, "late"), ZEL_INVALID_STATE);
    // For the validation log the value decides: "late" was refused just above, while "none" is
    // still accepted after the handshake.
    pair.client.set(ZEL_VALIDATION_LOG, "none").set(ZEL_USERTRACEMESSAGE, "late").set(ZEL_USER_DATA, "late");
}

TEST_P(ConnectionAttributes, TheHostIsMatchedByNameOrByPin) {
    // Builds a new pair for each case, so settings do not carry over, and applies them in the
    // given order. The handshake must succeed in every case: a failed match is merely reported as
    // an empty string and does not end the connection.
    const auto matched = [&](std::initializer_list<std::pair<zel_buffer_id, std::string_view>> settings) {
        ConnectionPair pair(clients, servers);
        for (const auto& [id, value] : settings) pair.client.set(id, value);
        EXPECT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(bufferStatus(pair.server, ZEL_HOST_MATCHED_ID), ZEL_CERTIFICATE_NOT_AVAILABLE);
        return pair.client.get(ZEL_HOST_MATCHED_ID);
    };
    const Bytes chain = sharedIdentity().chainEntries();
    // Case is ignored in the comparison, and the answer keeps the spelling that was set, not that
    // of the certificate.
    EXPECT_EQ(matched({{ZEL_HOST_URI_REFID, "other"}, {ZEL_HOST_URI_REFID, "LocalHost"}}), "LocalHost");
    // "none" drops the names set before it, so only "other" is left and nothing matches.
    EXPECT_EQ(matched({{ZEL_HOST_URI_REFID, "localhost"}, {ZEL_HOST_URI_REFID, "none"}, {ZEL_HOST_URI_REFID, "other"}}),
              "");
    // With a pin the chain is compared and the given name is merely returned, so "pinned" need not
    // occur in the certificate. Cutting off the first byte of the chain is enough to lose the
    // match.
    EXPECT_EQ(matched({{ZEL_HOST_PIN_URI_REFID, "pinned"}, {ZEL_HOST_PIN_CERT_CHAIN, asText(chain)}}), "pinned");
    EXPECT_EQ(matched({{ZEL_HOST_PIN_URI_REFID, "pinned"}, {ZEL_HOST_PIN_CERT_CHAIN, asText(chain).substr(1)}}), "");
}

TEST_P(ConnectionAttributes, TheTranscriptCannotDisturbARunningHandshake) {
    clients.set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("localhost"));
    servers.set(ZEL_USE_IO_EVENTS_HANDSHAKE)
        .set(ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("localhost") + terminated("server"));
    ConnectionPair pair(clients, servers);
    // Starts the client alone. With I/O events it returns as soon as it needs the server's answer,
    // which leaves the handshake half done for the checks that follow.
    ASSERT_EQ(pair.client.init(), ZEL_EVENT_IO_WANT_READ);
    const std::string hello = pair.client.get(ZEL_HANDSHAKE_TRANSCRIPT);
    // 1 is the handshake type of a ClientHello, so the transcript begins with the message itself
    // and not with a record header.
    EXPECT_THAT(hello, testing::StartsWith("\x01"));
    // Reading is allowed at this point but clearing is not: the Finished messages depend on
    // everything exchanged so far.
    EXPECT_EQ(setBuffer(pair.client, ZEL_HANDSHAKE_TRANSCRIPT, ""), ZEL_INVALID_STATE);
    EXPECT_EQ(Description(pair.client, ZEL_PEER_CERT_INFO).status, ZEL_INVALID_STATE);
    ASSERT_EQ(pair.handshake(), kSuccess);

    EXPECT_EQ(pair.server.get(ZEL_SSL_EXTN_SERVERNAME), terminated("localhost"));
    EXPECT_TRUE(pair.client.get(ZEL_HANDSHAKE_TRANSCRIPT).starts_with(hello));
    EXPECT_EQ(pair.client.get(ZEL_HANDSHAKE_TRANSCRIPT), pair.server.get(ZEL_HANDSHAKE_TRANSCRIPT));
    EXPECT_THAT(pair.client.get(ZEL_HANDSHAKE_TRANSCRIPT_TEXT), testing::ContainsRegex("[Ff]inished"));
    // Clearing is possible once the handshake is over, but empties the transcript only before TLS
    // 1.3.
    EXPECT_EQ(pair.client.set(ZEL_HANDSHAKE_TRANSCRIPT, "").get(ZEL_HANDSHAKE_TRANSCRIPT).empty(), !isTls13());
    EXPECT_TRUE(pair.exchange());
}

TEST_P(ConnectionAttributes, AFailedHandshakeCanBeExamined) {
    // The client now trusts only a newly made root, which did not issue the server's certificate.
    ConnectionPair pair(clients.client(makeRoot({.key = KeyKind::P256})), servers);
    ASSERT_NE(pair.handshake().client, ZEL_OK);
    const int error = pair.client.get(ZEL_LAST_VALIDATION_ERROR);
    EXPECT_THAT(error, testing::AnyOf(ZELVAL_ERROR_ROOT_NOT_TRUSTED, ZELVAL_ERROR_NO_CHAIN_BUILT));
    EXPECT_EQ(pair.client.get(ZEL_LAST_VALIDATION_ERROR_INCLUDING_WARNINGS), error);
    EXPECT_THAT(pair.client.get(ZEL_VALIDATIONFAIL_SUBJECT), testing::StartsWith("CN="));
    EXPECT_THAT(pair.client.get(ZEL_VALIDATION_LOG), HasSubstr("[Error=]ZELVAL_ERR_"));
    // Comes after the error queries because the one that includes warnings is worked out from this
    // log.
    EXPECT_EQ(pair.client.set(ZEL_VALIDATION_LOG, "NONE").get(ZEL_VALIDATION_LOG), "");
    // The description is in the high byte and the level in the low one: 42 is bad_certificate and
    // 2 is fatal, together 10754.
    EXPECT_EQ(pair.client.get(ZEL_TLS_ALERT_VALUE_SENT), 42 * 256 + 2);
    EXPECT_EQ(pair.client.get(ZEL_TLS_ALERT_VALUE_RECEIVED), 0);
}

TEST(CertificateQueries, FollowARenegotiationAndKeepWhatTheyHandedOut) {
    Environment clients, servers;
    const Identity second = sharedRoot().issue({.subject = "CN=second"});
    servers.server().store(TestStore().addKey("server", sharedIdentity()).addKey("second", second, false));
    // TLS 1.3 has no renegotiation, so both sides are held to 1.2.
    ConnectionPair pair(clients.client().only(Protocol::Tls12), servers.only(Protocol::Tls12));
    ASSERT_EQ(pair.handshake(), kSuccess);
    const Description before(pair.client, ZEL_PEER_CERT_INFO);
    // Asking again without a new handshake returns the same list, not another copy.
    EXPECT_EQ(Description(pair.client, ZEL_PEER_CERT_INFO).elements, before.elements);
    const std::string firstSession = pair.client.get(ZEL_SID_VALUE);

    // Must precede the renegotiation, which is where the server presents the newly selected key.
    ASSERT_EQ(pair.server.misc(ZEL_MISC_SELECT_SECOND_KEY), ZEL_OK);
    // The server only reads: its part of the new handshake has to happen inside that call before
    // "x" can arrive.
    pair.run({[&] {
                  EXPECT_EQ(pair.client.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_OK);
                  pair.client.write("x");
              },
              [&] { EXPECT_EQ(pair.server.read().data, "x"); }});
    EXPECT_EQ(Description(pair.client, ZEL_PEER_CERT_INFO)[ZEL_CERTDATA_SUBJECT_CN], "second");
    EXPECT_EQ(pair.client.get(ZEL_PEER_CERT_CHAIN), asText(second.chainEntries()));
    // The earlier list must stay readable and unchanged although the socket now describes another
    // certificate.
    EXPECT_EQ(before[ZEL_CERTDATA_SUBJECT_CN], "localhost");
    EXPECT_NE(pair.client.get(ZEL_SID_VALUE), firstSession);
    EXPECT_EQ(pair.client.get(ZEL_SID_VALUE), pair.server.get(ZEL_SID_VALUE));
}

TEST(CertificateQueries, CheckTheirArguments) {
    Environment env;
    EXPECT_EQ(Description(env.server(), ZEL_LOCAL_CERT_INFO).status, ZEL_INVALID_STATE);
    // Opening a socket changes the environment's state: the local certificate query that failed
    // just before now succeeds on the environment, but not on the socket, which has had no
    // handshake.
    Socket socket(env);
    EXPECT_EQ(Description(env, ZEL_LOCAL_CERT_INFO)[ZEL_CERTDATA_DER], asText(sharedIdentity().certificate));
    EXPECT_EQ(Description(env, ZEL_PEER_CERT_INFO).status, ZEL_INVALID_HANDLE);
    EXPECT_EQ(Description(env, 702).status, ZEL_ATTRIBUTE_INVALID_ID);
    EXPECT_EQ(Description(socket, ZEL_LOCAL_CERT_INFO).status, ZEL_INVALID_STATE);
    // Missing output pointers are reported ahead of the null handle and the invalid id.
    EXPECT_EQ(zel_attribute_get_cert_info(nullptr, 0, nullptr, nullptr), ZEL_INVALID_PARAMETER);

    // Starts out non-null, so the final check proves that the call itself stored the null for an
    // empty list.
    void* list = &list;
    EXPECT_EQ(zel_attribute_get_data(nullptr, 0, nullptr), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(zel_attribute_get_data(env, ZEL_DATA_SUPPORTED_KEYS, &list), ZEL_INVALID_HANDLE);
    EXPECT_EQ(zel_attribute_get_data(socket, 722, &list), ZEL_ATTRIBUTE_INVALID_ID);
    EXPECT_EQ(zel_attribute_get_data(socket, ZEL_DATA_SERVER_ISSUERS, &list), ZEL_OK);
    EXPECT_EQ(list, nullptr);
}

TEST_P(ConnectionAttributes, TheClientCertificateCallbackSeesItsChoicesAndPicksOne) {
    static std::vector<std::string> seen;
    // The vector is static and therefore survives from one protocol's run to the next.
    seen.clear();
    const zel_client_cert_callback choose = [](zel_handle socket) {
        for (const int id : {ZEL_DATA_SUPPORTED_KEYS, ZEL_DATA_SERVER_ISSUERS}) {
            void* list = nullptr;
            zel_attribute_get_data(socket, id, &list);
            for (auto* node = static_cast<zel_string_list*>(list); node; node = node->next) seen.push_back(node->text);
        }
        // While this callback runs the label can still be set on the socket, and doing so selects
        // the certificate that is sent.
        return setBuffer(socket, ZEL_KEYRING_LABEL, "b");
    };
    const Identity b = sharedRoot().issue({.subject = "CN=b"});
    clients.store(TestStore().addKey("a", sharedIdentity()).addKey("b", b, false))
        .set(ZEL_CLIENT_CERT_CALLBACK, choose);
    ConnectionPair pair(clients, servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH));
    ASSERT_EQ(pair.handshake(), kSuccess);
    // Key labels and issuers end up in the same vector, so other entries may be present as well.
    EXPECT_THAT(seen, testing::IsSupersetOf<std::string>({"a", "b"}));
    EXPECT_EQ(pair.server.peerCertificate(), b.certificate);
}

TEST(ValidationWarnings, AnErrorOutranksANewerWarning) {
    OpenedSocket opened;
    // An error of 0 with a non-empty Info counts as a warning. In the third case the expired
    // certificate wins although the warning follows it, and an unknown name such as "odd" maps to
    // the unknown error. In the last case the second entry breaks off after its error, which gives
    // -1 despite the complete entry before it.
    const std::pair<const char*, int> cases[] = {
        {"[Error=]0[Info=][Subject=]CN=a", 0},
        {"[Error=]0[Info=]undetermined[Subject=]CN=a", ZELVAL_ERROR_REVOCATIONSTATUS_UNDETERMINED},
        {"[Error=]ZELVAL_ERR_CERT_EXPIRED[Info=][Subject=]CN=a[Error=]0[Info=]undetermined[Subject=]CN=b",
         ZELVAL_ERROR_CERT_EXPIRED},
        {"[Error=]odd[Info=][Subject=]CN=a", ZELVAL_ERROR_UNKNOWN_ERROR},
        {"[Error=]ZELVAL_ERR_CERT_EXPIRED[Info=][Subject=]CN=a[Error=]0", -1},
    };
    for (const auto& [log, expected] : cases) {
        // The same socket serves all cases, so the value has to be derived from the log at each
        // query and not remembered.
        asSocket(opened.socket)->d_valManagerPtr->record().log = log;
        EXPECT_EQ(opened.socket.get(ZEL_LAST_VALIDATION_ERROR_INCLUDING_WARNINGS), expected) << log;
    }
}

}  // namespace
}  // namespace zel::test
