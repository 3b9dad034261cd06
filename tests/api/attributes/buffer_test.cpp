/*
 * Tests the attributes that are set and read as buffers, through the public calls on environment
 * and socket handles. They cover which handle serves which id, the order of the checks, the
 * accepted text of each value, and what a refused value leaves behind. Where a getter does not
 * show enough, the tests look into the settings behind the handle with asEnvironment and asSocket.
 * Most tests make fresh handles, because an environment that has been initialised refuses settings
 * that a new one takes.
 */
#include "api/attributes/helpers.h"
#include "settings/env_handle.h"
#include "settings/soc_handle.h"

namespace zel::test {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing::HasSubstr;
using testing::Not;

/// The ids for which `call` gives anything but "no such attribute".
template <class Call>
std::set<int> served(Call call) {
    std::set<int> ids;
    // Runs over 199 to 300 and then 2000 to 2017, jumping the gap between. The four end values
    // belong to no expected set, so the ids just outside the ranges are tried as well.
    for (int id = 199; id <= 2017; id = id == 300 ? 2000 : id + 1) {
        // Any other failure counts as served: a wrong state or a bad value still means that the id
        // is known.
        if (call(id) != ZEL_ATTRIBUTE_INVALID_ID) ids.insert(id);
    }
    return ids;
}

TEST(BufferAttributes, EachHandleServesItsOwn) {
    // Adds the ids that both handles serve for reading and for writing, so that each list below
    // shows only what differs.
    const auto inBoth = [](std::set<int> ids) {
        ids.insert({203, 205, 206, 218, 227, 228, 229, 236, 237,  238, 240,
                    241, 242, 243, 259, 261, 262, 263, 276, 2008, 2015});
        return ids;
    };
    Environment env;
    OpenedSocket opened;
    EXPECT_EQ(served([&](int id) { return bufferStatus(env, id); }),
              inBoth({201, 202, 204, 209, 210, 211, 213,  214,  219,  220,  221,  222,  223,  225,  226,  245,
                      246, 249, 250, 251, 254, 271, 272,  275,  281,  284,  288,  289,  290,  291,  292,  293,
                      294, 295, 296, 297, 298, 299, 2001, 2002, 2003, 2004, 2005, 2006, 2010, 2011, 2014, 2016}));
    EXPECT_EQ(served([&](int id) { return bufferStatus(opened.socket, id); }),
              inBoth({200, 207, 208, 212, 217, 224, 230, 234, 235,  239,  244,  246,  247,
                      248, 252, 256, 260, 277, 280, 282, 283, 2007, 2009, 2012, 2013, 2014}));
    // A null value with length -1 gets as far as the check of the id, while a text with -1 is
    // refused for its length before the handle is looked at.
    EXPECT_EQ(served([&](int id) { return zel_attribute_set_buffer(env, id, nullptr, -1); }),
              inBoth({201, 202, 204, 209, 210, 211, 213, 214, 215, 219,  221,  222,  223,  225,  230,  231,
                      232, 233, 245, 246, 249, 250, 251, 255, 257, 258,  264,  265,  266,  270,  271,  272,
                      273, 274, 275, 278, 279, 284, 285, 286, 287, 2001, 2002, 2003, 2004, 2005, 2006, 2016}));
    EXPECT_EQ(served([&](int id) { return zel_attribute_set_buffer(opened.socket, id, nullptr, -1); }),
              inBoth({200, 217, 230, 231, 232, 233, 248, 255, 257, 258, 264, 265, 266, 278, 279, 282, 283}));
}

// Each call is wrong in more than one way, and the status tells which check comes first.
TEST(BufferAttributes, ChecksComeInOrder) {
    const char* value = "stale";
    int length = 5;
    // Handle, id and length are all bad here, and the length wins. With length 0 the handle is
    // next.
    EXPECT_EQ(zel_attribute_set_buffer(nullptr, 0, "x", -1), ZEL_ATTRIBUTE_INVALID_LENGTH);
    EXPECT_EQ(zel_attribute_set_buffer(nullptr, 0, "x", 0), ZEL_INVALID_HANDLE);
    EXPECT_EQ(zel_attribute_get_buffer(nullptr, 0, &value, nullptr), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(zel_attribute_get_buffer(nullptr, 0, &value, &length), ZEL_INVALID_HANDLE);
    // A failed get clears both outputs, which is why they start as "stale" and 5.
    EXPECT_TRUE(value == nullptr && length == 0);

    // These have a value only after initialisation, and this environment is new.
    for (const int id : {226, 271, 275, 281, 289, 290, 298})
        EXPECT_EQ(bufferStatus(Environment(), id), ZEL_INVALID_STATE);
    OpenedSocket opened;
    for (const int id :
         {207, 208, 212, 230, 234, 239, 244, 247, 256, 260, 277, 280, 282, 283, 2007, 2009, 2012, 2013}) {
        EXPECT_EQ(bufferStatus(opened.socket, id), ZEL_INVALID_STATE) << id;
    }
    // Neither 0 nor 200 can be set on an environment, yet the answer is about the state: an
    // initialised environment refuses before it looks at the id.
    for (const int id : {0, 200, 201, 264}) EXPECT_EQ(setBuffer(opened.env, id, "x"), ZEL_INVALID_STATE);
    EXPECT_EQ(setBuffer(opened.socket, ZEL_VALIDATION_LOG, "x"), ZEL_INVALID_PARAMETER);
    // One byte too many: a peer id holds at most 16.
    EXPECT_EQ(setBuffer(opened.socket, ZEL_PEER_ID, std::string(17, 'x')), ZEL_PEERID_LENGTH_ERROR);
}

TEST(BufferAttributes, TextsReadBackAndStayInPlace) {
    constexpr int kIds[] = {201, 202, 203, 204, 209, 210, 211, 213, 214, 219, 221, 222, 223, 225, 249, 250, 251, 2016};
    Environment env;
    // Each id stores its own number, so a mix-up of two ids would show. Length 0 with a text means
    // that the text ends at its zero byte.
    for (const int id : kIds) EXPECT_EQ(zel_attribute_set_buffer(env, id, std::to_string(id).c_str(), 0), ZEL_OK);
    for (const int id : kIds) {
        const char *first = nullptr, *second = nullptr;
        int length = 0;
        zel_attribute_get_buffer(env, id, &first, &length);
        zel_attribute_get_buffer(env, id, &second, &length);
        // Two reads must give the same address, not only the same text, since callers hold on to
        // the pointer.
        EXPECT_EQ(first, second);
        EXPECT_EQ(std::string(first, length), std::to_string(id));

        // For these five an empty text changes nothing; for the others it clears the value.
        const bool keepsItsValue = std::set{202, 221, 249, 250, 251}.contains(id);
        setBuffer(env, id, "");
        EXPECT_EQ(env.get(static_cast<zel_buffer_id>(id)), keepsItsValue ? std::to_string(id) : "");
    }
}

TEST(BufferAttributes, BadValuesAreRefused) {
    const std::string longName(512, 'x');
    // The texts with zero bytes need the sv suffix, as a plain literal would end at the first
    // zero. A requested name must end in a zero, and a list is made of name and label, each with
    // its zero: "no.label" lacks the label, and "name, label" the last zero.
    const std::tuple<int, std::string_view, int> cases[] = {
        {ZEL_LDAP_SERVER, longName, 702},
        {ZEL_KEYRING_LABEL_EX, "", 702},
        {ZEL_USER_ENVPTR, "", 702},
        {ZEL_SSL_EXTN_SERVERNAME_REQUEST, "no.zero", 702},
        {ZEL_SSL_EXTN_SERVERNAME_LIST, "no.label\0"sv, 702},
        {ZEL_SSL_EXTN_SERVERNAME_LIST, "name\0label"sv, 702},
        {ZEL_HOST_PIN_CERT_CHAIN, "no identity", 5},
        {ZEL_SSL_EXTN_ALPN, "h2,h2", 13},
        {ZEL_SSL_EXTN_ALPN, "H2", 13},
        {ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION, "h2", 13},
        {ZEL_SSL_EXTN_TCA_ID, "x509_name", 703},
        {ZEL_SSL_EXTN_TCA_ID, "", 703},
        {ZEL_TLSV12_CIPHER_SPECS, "2F2F", 13},
        {ZEL_TLSV11_CIPHER_SPECS_EX, ", ", 13},
        {ZEL_DTLSV12_CIPHER_SPECS_EX, "default", 13},
        {ZEL_SSL_EXTN_SIGALG, "", 702},
        {ZEL_SSL_EXTN_SIGALG, "NONE", 13},
        {ZEL_TLS_EXTN_SIG_SCHEME, "ZEL_TLS_SIG_SCHEME_RSA_PKCS1_SHA256", 13},
        {ZEL_TLS_EXTN_SUPPORTED_GROUPS, "x", 13},
    };
    Environment env;
    // Taken before the refusals and compared after them: no bad value may have changed the suites.
    const std::string suites = env.get(ZEL_TLSV12_CIPHER_SPECS_EX);
    for (const auto& [id, value, status] : cases) EXPECT_EQ(setBuffer(env, id, value), status) << id << ' ' << value;
    EXPECT_EQ(zel_attribute_set_buffer(env, ZEL_TLSV12_CIPHER_SPECS_EX, nullptr, 0), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(env.get(ZEL_TLSV12_CIPHER_SPECS_EX), suites);
}

// Old suite texts are codes in hex digits, two digits each except in the SSL 2.0 form. Outside
// that form an odd length is found before a bad digit, so "0G" gives kV3 but "0G2" gives
// kOddLength. In the SSL 2.0 form a bad length is just a bad cipher, as "5" shows. One unknown
// code spoils the whole text: "2F07" is refused although 2F is known.
TEST(BufferAttributes, ABadOldSuiteTextGivesTheStatusOfItsFormAndChangesNothing) {
    constexpr int kV2 = ZEL_ERROR_BAD_V2_CIPHER;
    constexpr int kV3 = ZEL_ERROR_BAD_V3_CIPHER;
    constexpr int kOddLength = ZEL_ERROR_UNEXPECTED_INT_EXCEPTION;
    const std::tuple<int, const char*, int> cases[] = {
        {ZEL_V2_CIPHER_SPECS, "5", kV2},
        {ZEL_V2_CIPHER_SPECS, "12 3", kV2},
        {ZEL_V2_CIPHER_SPECS, "0", kV2},
        {ZEL_V2_CIPHER_SPECS, "2F", kV2},
        {ZEL_V3_CIPHER_SPECS, "0G", kV3},
        {ZEL_TLS_CIPHER_SPECS, "2F07", kV3},
        {ZEL_TLSV0_CIPHER_SPECS, "-5", kV3},
        {ZEL_TLSV10_CIPHER_SPECS, "0x", kV3},
        {ZEL_TLSV1_CIPHER_SPECS, " 5", kV3},
        {ZEL_TLSV11_CIPHER_SPECS, "2F35C0", kV3},
        {ZEL_TLSV2_CIPHER_SPECS, "C02F", kV3},
        {ZEL_TLSV12_CIPHER_SPECS, "07", kV3},
        {ZEL_TLSV12_CIPHER_SPECS, "0A2", kOddLength},
        {ZEL_V3_CIPHER_SPECS, "0G2", kOddLength},
        {ZEL_TLSV11_CIPHER_SPECS, "5", kOddLength},
    };
    Environment env;
    OpenedSocket opened;
    for (const zel_handle handle : {static_cast<zel_handle>(env), static_cast<zel_handle>(opened.socket)}) {
        for (const auto& [id, text, status] : cases) {
            SCOPED_TRACE(testing::Message()
                         << (handle == env ? "environment " : "socket ") << id << " '" << text << "'");
            const char* before = nullptr;
            int length = 0;
            ASSERT_EQ(zel_attribute_get_buffer(handle, id, &before, &length), ZEL_OK);
            // Copied at once, because the pointer leads into the handle's own storage, which the
            // next set may change.
            const std::string kept(before, length);
            EXPECT_EQ(setBuffer(handle, id, text), status);
            const char* after = nullptr;
            zel_attribute_get_buffer(handle, id, &after, &length);
            EXPECT_EQ(std::string(after, length), kept);
        }
    }
    EXPECT_STREQ(zel_msgerror(kV2), "cipher is not valid");
    EXPECT_STREQ(zel_msgerror(kV3), "cipher is not valid");
}

// The same refusals as seen in the trace: a bad cipher leaves its exception code, an odd length an
// integer exception with 702, though the caller gets another status.
TEST(BufferAttributes, TheTraceSaysWhyAnOldSuiteTextWasRefused) {
    Environment env;
    const TraceCapture trace;
    EXPECT_EQ(setBuffer(env, ZEL_TLSV12_CIPHER_SPECS, "07"), ZEL_ERROR_BAD_V3_CIPHER);
    EXPECT_EQ(setBuffer(env, ZEL_V2_CIPHER_SPECS, "5"), ZEL_ERROR_BAD_V2_CIPHER);
    EXPECT_EQ(setBuffer(env, ZEL_TLSV12_CIPHER_SPECS, "0A2"), ZEL_ERROR_UNEXPECTED_INT_EXCEPTION);
    const std::string text = trace.text();
    EXPECT_THAT(text, HasSubstr("CMS exception code: -41."));
    EXPECT_THAT(text, HasSubstr("CMS exception code: -40."));
    EXPECT_THAT(text, Not(HasSubstr("UNKNOWN_ERROR set")));
    EXPECT_THAT(text, HasSubstr("Unexpected Integer exception caught: 702"));
}

TEST(BufferAttributes, NothingPastTheLengthIsRead) {
    Environment env;
    // Length 2 ends the value after "h2"; were "nonsense" read, the call would fail.
    EXPECT_EQ(zel_attribute_set_buffer(env, ZEL_SSL_EXTN_ALPN, "h2,nonsense", 2), ZEL_OK);
    EXPECT_EQ(env.get(ZEL_SSL_EXTN_ALPN), "h2");
    EXPECT_EQ(env.set(ZEL_SSL_EXTN_ALPN, terminated("http/1.1, h2")).get(ZEL_SSL_EXTN_ALPN), "http/1.1,h2");
    // KEY_SHA1 is exactly 8 characters long, so the dots lie past the end.
    EXPECT_EQ(zel_attribute_set_buffer(env, ZEL_SSL_EXTN_TCA_ID, "KEY_SHA1...", 8), ZEL_OK);
    EXPECT_EQ(asEnvironment(env)->d_settings.d_tcaIdType, 1U);
}

TEST(BufferAttributes, SuiteListsHaveTwoFormsAndSocketsTheirOwnCopy) {
    Environment env;
    env.client().set(ZEL_TLSV12_TLSV11_TLSV10_CIPHER_SPECS,
                     "TLS_RSA_WITH_AES_128_GCM_SHA256 unknown TLS_RSA_WITH_AES_256_CBC_SHA");
    // Only 35, the AES-256 CBC suite, is left: the unknown name is skipped, and a GCM suite needs
    // TLS 1.2.
    EXPECT_EQ(env.get(ZEL_V3_CIPHER_SPECS), "35");
    // Hex digits may be in either case: "0a2F" is 0A, the 3DES suite, and 2F, the AES-128 one. The
    // text is set under one version's id and read back under another's.
    EXPECT_EQ(env.set(ZEL_TLSV1_CIPHER_SPECS, "0a2F").get(ZEL_TLSV11_CIPHER_SPECS_EX),
              "TLS_RSA_WITH_3DES_EDE_CBC_SHA,TLS_RSA_WITH_AES_128_CBC_SHA");
    Socket socket(env);
    // "None" empties the socket's lists. The environment is read afterwards to show that the
    // socket changed a copy.
    socket.set(ZEL_TLS12_TLS11_TLS10_CIPHER_SPECS, "None");
    EXPECT_THAT(socket.get(ZEL_TLSV12_CIPHER_SPECS_EX), Not(HasSubstr("TLS")));
    EXPECT_EQ(env.get(ZEL_TLSV12_CIPHER_SPECS_EX), "TLS_RSA_WITH_AES_128_GCM_SHA256,TLS_RSA_WITH_AES_256_CBC_SHA");
}

TEST(BufferAttributes, ASocketInFipsModeNeedsAnApprovedSuite) {
    Environment env;
    env.client().set(ZEL_FIPS_MODE_PROCESSING, ZEL_FIPS_MODE_PROCESSING_ON);
    // Switching off the second FIPS attribute does not undo the first, so the socket still starts
    // in FIPS mode.
    Socket socket(env.set(ZEL_YRB_FIPS_MODE_PROCESSING, ZEL_YRB_FIPS_MODE_PROCESSING_OFF));
    // 05 is an RC4 suite and not approved. 2F is approved, but not for SSL 3.0, so the next call
    // fails too.
    EXPECT_EQ(setBuffer(socket, ZEL_TLSV12_CIPHER_SPECS, "05"), ZEL_CIPHER_INVALID_WHEN_FIPS_MODE_ON);
    EXPECT_EQ(setBuffer(socket, ZEL_V3_CIPHER_SPECS, "2F"), ZEL_CIPHER_INVALID_WHEN_FIPS_MODE_ON);
    // One approved suite is enough, and 05 stays in the text beside 2F.
    EXPECT_EQ(socket.set(ZEL_TLSV12_CIPHER_SPECS, "052F").get(ZEL_TLSV12_CIPHER_SPECS), "052F");
}

TEST(BufferAttributes, LabelsAccumulateAndAStoreHasOneSource) {
    Environment env;
    // A comma ends a label and a backslash keeps the space in "a 1". The second call adds to the
    // list instead of replacing it.
    env.set(ZEL_KEYRING_LABEL_EX, "a\\ 1, b").set(ZEL_KEYRING_LABEL_EX, "c");
    EXPECT_EQ(env.get(ZEL_KEYRING_LABEL_EX), "a\\ 1,b,c");
    EXPECT_EQ(env.set(ZEL_KEYRING_LABEL_EX, "none").get(ZEL_KEYRING_LABEL_EX), "");
    // The single label is the first one given, without its backslash, and it outlasts the "none"
    // that emptied the list.
    EXPECT_EQ(env.get(ZEL_KEYRING_LABEL), "a 1");

    // Setting a file drops the data, and setting data drops the file. Empty data is no source, so
    // it leaves the file in place.
    EXPECT_EQ(env.set(ZEL_KEYRING_DATA, "data").set(ZEL_KEYRING_FILE, "file").get(ZEL_KEYRING_DATA), "");
    EXPECT_EQ(env.set(ZEL_KEYRING_DATA, "").get(ZEL_KEYRING_FILE), "file");
    EXPECT_EQ(env.set(ZEL_KEYRING_DATA, "data").get(ZEL_KEYRING_FILE), "");
}

// Runs short series of calls, each on new handles, and looks at the state that the last one
// leaves.
TEST(BufferAttributes, EachSettingFollowsItsLastCall) {
    using Steps = std::vector<std::pair<int, std::string_view>>;
    using Check = std::function<std::string(const Environment&, const ZELSSLSocHandle&)>;
    // The checks give a value and its flag as one text, so "a.example/1" is a name marked
    // critical.
    const auto request = [](const Environment& env, const ZELSSLSocHandle&) {
        const ZELSSLConnSettings& settings = asEnvironment(env)->d_settings;
        return std::string(asText(settings.d_serverNameRequest)) + (settings.d_serverNameRequestCritical ? "/1" : "/0");
    };
    const auto ldap = [](const Environment& env, const ZELSSLSocHandle&) {
        const ZELSSLEnvHandle& handle = *asEnvironment(env);
        return handle.d_ldapServerList.current().server + (handle.d_ldapServerIsUri ? "/1" : "/0");
    };
    const auto peerId = [](const Environment&, const ZELSSLSocHandle& socket) { return socket.d_peerId; };
    const auto userData = [](const Environment&, const ZELSSLSocHandle& socket) {
        return std::string(asText(socket.d_userData));
    };
    struct Case {
        Steps steps;
        Check check;
        std::string expected;
    };
    // Id 231 sets a critical name and 230 an ordinary one. "None" and the empty text remove the
    // name, while "b.example" without its zero is refused and leaves the earlier name with its
    // flag. The word URI reads back in capitals, and raises the flag for the server that follows
    // it. Peer id and user data may hold zero bytes, hence the s suffix on what is expected.
    const Case cases[] = {
        {{{231, "a.example\0"sv}, {230, "b.example\0"sv}}, request, "b.example/0"},
        {{{231, "a.example\0"sv}}, request, "a.example/1"},
        {{{231, "a.example\0"sv}, {231, "None"}}, request, "/0"},
        {{{231, "a.example\0"sv}, {231, ""}}, request, "/0"},
        {{{231, "a.example\0"sv}, {230, "b.example"}}, request, "a.example/1"},
        {{{209, "Uri"}}, ldap, "URI/0"},
        {{{209, "URI"}, {209, "host"}}, ldap, "host/1"},
        {{{217, "0123456789\0abcde"sv}}, peerId, "0123456789\0abcde"s},
        {{{217, "0123456789abcdef"}, {217, ""}}, peerId, ""},
        {{{200, "kept\0too"sv}}, userData, "kept\0too"s},
        {{{200, "dropped"}, {200, ""}}, userData, ""},
    };
    for (const auto& [steps, check, expected] : cases) {
        OpenedSocket opened;
        Environment env;
        for (const auto& [id, value] : steps) {
            const bool onSocket = id == ZEL_PEER_ID || id == ZEL_USER_DATA;
            // The status is not checked, since one of the steps is meant to fail.
            setBuffer(onSocket ? opened.socket.handle : env.handle, id, value);
        }
        EXPECT_EQ(check(env, *asSocket(opened.socket)), expected) << steps.back().first;
    }
}

// Names match without regard to case, so "Host" and "hOST" are one entry that has both labels and
// keeps its first spelling.
TEST(BufferAttributes, ServerNamesCollectTheirLabels) {
    Environment env;
    env.set(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_LIST, "Host\0a\0ignored\0x\0"sv)
        .set(ZEL_SSL_EXTN_SERVERNAME_LIST, "hOST\0b\0"sv);
    const ZELSSLConnSettings& settings = asEnvironment(env)->d_settings;
    EXPECT_TRUE(std::ranges::equal(settings.d_serverNameKeyMap->labels("host"), std::vector{"a", "b"}));
    // The dump gives one label for the name, and the pair "ignored" and "x" is absent.
    EXPECT_EQ(settings.d_serverNameKeyMap->dump(), " name: Host label: a\n");
    // The flag belongs to the last call, which used the ordinary list, although the entry began in
    // the critical one.
    EXPECT_FALSE(settings.d_serverNameListCritical);

    // The socket adds to a map of its own, so the environment's still has one name.
    Socket(env.client()).set(ZEL_SSL_EXTN_SERVERNAME_LIST, "other\0c\0"sv);
    EXPECT_EQ(settings.d_serverNameKeyMap->size(), 1U);
}

TEST(BufferAttributes, ThePasswordIsCopiedOutOnlyIfItFits) {
    Environment env;
    env.set(ZEL_KEYRING_PW, "secret");
    // Room 0 asks for the length and succeeds; 5 and -1 are too small and give 712. With 6 the
    // text is copied without a zero byte, so the seventh character stays a dot. The length comes
    // back as 6 in every case.
    for (const auto& [room, status, expected] :
         {std::tuple{0, 0, "......."}, {5, 712, "......."}, {-1, 712, "......."}, {6, 0, "secret."}}) {
        std::string buffer(7, '.');
        const char* value = buffer.data();
        int length = room;
        EXPECT_EQ(zel_attribute_get_buffer(env, ZEL_KEYRING_PW_EX, &value, &length), status);
        EXPECT_EQ(length, 6);
        EXPECT_EQ(buffer, expected);
    }
}

TEST(BufferAttributes, TheEnvironmentPointerIsKeptUnlessItIsAKeyword) {
    Environment env;
    const char own[] = "own data";
    EXPECT_EQ(zel_attribute_set_buffer(env, ZEL_USER_ENVPTR, own, 0), ZEL_OK);
    // These texts are keywords that switch on test behaviour, the second with "399" as its
    // argument. Neither may replace the pointer set before.
    env.set(ZEL_USER_ENVPTR, "ZEL_PADDINGMAX_ON").set(ZEL_USER_ENVPTR, "ZEL_CLIENTHELLOVERSIONTOLERANCE399");
    const char* value = nullptr;
    EXPECT_EQ(zel_attribute_get_buffer(env, ZEL_USER_ENVPTR, &value, nullptr), ZEL_OK);
    // Compares addresses: the caller's own pointer comes back, not a copy of its data. For this id
    // the length may be null, but the value may not.
    EXPECT_EQ(value, own);
    EXPECT_EQ(zel_attribute_get_buffer(env, ZEL_USER_ENVPTR, nullptr, nullptr), ZEL_INVALID_PARAMETER);
    EXPECT_TRUE(asEnvironment(env)->d_testPaddingMax);
    EXPECT_EQ(asEnvironment(env)->d_testClientHelloVersionTolerance, "399");
}

// A ticket key is bare until a key label is set; after that, the same attribute carries it
// encrypted with the RSA key of that label.
TEST(BufferAttributes, TicketKeysTravelBareOrWrapped) {
    constexpr zel_buffer_id kKey = ZEL_SSL_EXTN_SESSIONTICKET_KEY;
    Environment env, early;
    ASSERT_EQ(env.server().init(), ZEL_OK);
    const auto keysInUse = [&] { return asEnvironment(env)->d_ticketKeys.keysForOpening()->keys; };

    const std::string bare = env.get(kKey);
    // Each read makes a new key, so two reads differ.
    EXPECT_NE(env.get(kKey), bare);
    EXPECT_EQ(setBuffer(env, kKey, bare + 'x'), ZEL_ATTRIBUTE_INVALID_LENGTH);
    env.set(kKey, bare).set(ZEL_SSL_EXTN_SESSIONTICKET_KEY_KEYLABEL, "server");
    const std::string wrapped = env.get(kKey);
    // 256 bytes is what RSA encryption with a 2048-bit key gives.
    EXPECT_EQ(wrapped.size(), 256U);
    env.set(kKey, wrapped);
    // The newest key comes first and the one before it stays, so that tickets sealed with it can
    // still be opened.
    const std::vector expected = {sharedIdentity().key()->rsaDecrypt(asBytes(wrapped)), toSecret(asBytes(bare))};
    EXPECT_EQ(keysInUse(), expected);

    // Encrypted properly, but only 63 bytes come out, so the length must be checked after
    // decryption too.
    const Bytes tooShort = sharedIdentity().parsed()->publicKey()->rsaEncrypt(Bytes(63));
    EXPECT_EQ(setBuffer(env, kKey, asText(tooShort)), ZEL_ATTRIBUTE_INVALID_LENGTH);
    // With a label that names no key, both directions fail, and the keys in use stay as they were.
    env.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY_KEYLABEL, "unknown");
    EXPECT_EQ(setBuffer(env, kKey, wrapped), ZEL_ERROR_BAD_KEYFILE_LABEL);
    EXPECT_EQ(bufferStatus(env, kKey), ZEL_ERROR_BAD_KEYFILE_LABEL);
    EXPECT_EQ(keysInUse(), expected);
    // This environment was not initialised, so even a good key under a known label is refused.
    EXPECT_EQ(setBuffer(early.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY_KEYLABEL, "server"), kKey, wrapped),
              ZEL_INVALID_STATE);
}

TEST(BufferAttributes, TheTraceShowsNamesAndValuesButNoSecret) {
    const TraceCapture trace;
    Environment env;
    OpenedSocket opened;
    // 64 bytes, a length that each of the ids below accepts. The word "hush" occurs in nothing
    // else that is set, so finding it in the trace means a leak.
    const std::string secret = "hush" + std::string(60, '!');
    for (const int id : {200, 202, 211, 215, 246, 251, 271, 272}) {
        const zel_handle handle = id == ZEL_USER_DATA ? opened.socket.handle : env.handle;
        EXPECT_EQ(setBuffer(handle, id, secret), ZEL_OK);
        // Read back as well, since a getter could also write the value to the trace.
        bufferStatus(handle, id);
    }
    // The length is invalid, and a refused call must not show its value either.
    zel_attribute_set_buffer(env, ZEL_KEYRING_FILE, "hush", -1);
    env.set(ZEL_KEYRING_LABEL, "in the open")
        .set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION)
        .set(ZEL_USERTRACEMESSAGE, "hello")
        .set(ZEL_KEYRING_LABEL_EX, "first-label,second");

    EXPECT_THAT(trace.text(), Not(HasSubstr("hush")));
    // The line end is part of each pattern, so " first-label" must stand without the second label
    // after it.
    for (const char* line :
         {" ZEL_KEYRING_PW\n", " in the open\n", " ZEL_SERVER_SESSION\n", " hello\n", " first-label\n"}) {
        EXPECT_THAT(trace.text(), HasSubstr(line));
    }
}

}  // namespace
}  // namespace zel::test
