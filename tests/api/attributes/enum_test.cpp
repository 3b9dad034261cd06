/*
 * Pins the enumerated attributes by comparing whole snapshots. readAll maps the readable ids of a
 * handle to their values, and changesAfter sets one attribute on a fresh environment and keeps
 * just the entries that moved away from the defaults, so the tables fail on an unlisted side
 * effect as well as on a missing one. idsWhere does the same for yes-or-no questions, such as
 * which ids refuse a value. The later tests follow single attributes into algorithm lists, key
 * stores, trace output and string decoding. Options go in before init, since an initialised
 * environment answers a set with ZEL_INVALID_STATE.
 */
#include <functional>
#include <map>

#include "api/attributes/helpers.h"

namespace zel::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Values = std::map<int, int>;

// Gives 400 to 500 and then 4000 to 4060, 162 ids in rising order: the loop's step leaps from 500
// straight to 4000. An id outside these spans is not probed by the tests built on this list.
std::vector<int> allIds() {
    std::vector<int> ids;
    for (int id = 400; id <= 4060; id = id == 500 ? 4000 : id + 1) ids.push_back(id);
    return ids;
}

// An id whose read fails is left out, so a missing key means "not readable here" and not "zero".
Values readAll(zel_handle handle) {
    Values values;
    for (const int id : allIds()) {
        if (int value = 0; zel_attribute_get_enum(handle, id, &value) == ZEL_OK) values[id] = value;
    }
    return values;
}

/// What reads differently once one attribute of a fresh environment is set.
Values changesAfter(int id, int value) {
    // Taken once, on the first call, and shared by later ones. It holds only while each fresh
    // environment starts with the same defaults.
    static const Values initial = readAll(Environment());
    // The temporary environment lives until the whole statement ends, so its handle is still open
    // while readAll runs.
    Values values = readAll(Environment().set(static_cast<zel_enum_id>(id), value));
    // An id that becomes readable only after the set makes at() throw and the test fail. One that
    // stops being readable drops out unnoticed.
    std::erase_if(values, [](const auto& entry) { return initial.at(entry.first) == entry.second; });
    return values;
}

// Calls the test once for each id in rising order. The test may write to a shared handle, in which
// case later ids see what earlier ones did.
template <class Test>
std::set<int> idsWhere(Test test) {
    std::set<int> ids;
    for (const int id : allIds()) {
        if (test(id)) ids.insert(id);
    }
    return ids;
}

TEST(EnumAttributes, HaveTheirDefaults) {
    Values values = readAll(Environment());
    // Checked before the zeros are dropped, for an id that vanished while reading zero would not
    // show in the list below. Of the 129 readable ids 38 are listed, so 91 start as ZEL_FALSE.
    EXPECT_EQ(values.size(), 129U);
    std::erase_if(values, [](const auto& entry) { return entry.second == ZEL_FALSE; });
    const Values expected = {{401, 503}, {402, 507}, {403, 510}, {404, 512}, {407, 518}, {408, 531}, {409, 533},
                             {410, 534}, {411, 537}, {412, 539}, {413, 540}, {414, 542}, {415, 545}, {416, 548},
                             {420, 574}, {422, 578}, {423, 589}, {424, 590}, {425, 592}, {434, 1},   {436, 1},
                             {437, 1},   {439, 1},   {442, 1},   {445, 1},   {447, 1},   {448, 1},   {449, 1},
                             {457, 1},   {471, 1},   {484, 1},   {4001, 1},  {4002, 1},  {4011, 1},  {4020, 1},
                             {4034, 1},  {4037, 1},  {4051, 1}};
    EXPECT_EQ(values, expected);
}

TEST(EnumAttributes, ASwitchChangesItselfAndOnlyItsFollowers) {
    // The flipped switch itself is not in its row, because the loop adds it. A switch without a
    // row must change nothing but itself.
    const std::map<int, Values> followers = {
        {436, {{407, 519}}},
        {438, {{439, 0}}},
        {4030, {{439, 0}}},
        {442, {{446, 1}}},
        {446, {{442, 0}}},
        {444, {{469, 1}}},
        {469, {{444, 1}}},
        {445, {{470, 1}}},
        {470, {{445, 0}}},
        {480, {{4039, 1}}},
        {494, {{473, 1}}},
        {4036, {{4038, 1}}},
        {454, {{455, 1}, {456, 1}, {403, 511}, {404, 513}, {407, 519}, {436, 0}, {437, 0}, {438, 1}, {439, 0}}},
        {455, {{403, 511}, {404, 513}, {407, 519}, {436, 0}, {437, 0}, {438, 1}, {439, 0}}},
        {456, {{403, 511}, {404, 513}, {407, 519}, {436, 0}, {437, 0}, {438, 1}, {439, 0}}},
        {477, {{403, 511}, {404, 513}, {420, 573}, {438, 1}, {439, 0}, {466, 1}}},
        {4042, {{407, 519}, {436, 0}, {437, 0}, {439, 0}, {4030, 1}}},
    };
    for (const auto& [id, initial] : readAll(Environment())) {
        // A default above ZEL_TRUE, such as 503, is a named value and has no opposite to flip to.
        if (initial > ZEL_TRUE || id == ZEL_YRB_FIPS_MODE_PROCESSING) continue;
        Values expected = followers.contains(id) ? followers.at(id) : Values();
        // For example 436 starts at 1, so it is set to 0 and the expected changes are 407 to 519
        // and 436 to 0.
        expected[id] = !initial;
        EXPECT_EQ(changesAfter(id, !initial), expected) << id;
    }
}

TEST(EnumAttributes, NamedValuesHaveTheirEffect) {
    // Each row is an id, the value to set and all that then reads differently from the defaults. A
    // value may read back as another: 404 set to ZEL_FALSE gives 513, and 4036 set to 2 gives 1.
    // Setting 415 to 545 lists only 421, because 545 is the default of 415 already. An empty map
    // means that the set is accepted and nothing readable moves.
    const std::tuple<int, int, Values> cases[] = {
        {401, 505, {{401, 505}}},
        {402, 594, {{402, 594}}},
        {403, 511, {{403, 511}}},
        {404, ZEL_FALSE, {{404, 513}}},
        {407, 519, {{407, 519}, {436, 0}}},
        {408, 530, {{408, 530}}},
        {409, 532, {{409, 532}}},
        {410, 535, {{410, 535}}},
        {411, 536, {{411, 536}}},
        {412, 538, {{412, 538}}},
        {415, 544, {{415, 544}, {420, 573}, {421, 575}}},
        {415, 545, {{421, 576}}},
        {416, 546, {{416, 546}}},
        {418, 561, {}},
        {418, 557, {{403, 511}, {404, 513}, {420, 573}, {421, 575}, {463, 1}, {464, 1}}},
        {420, 573, {{403, 511}, {404, 513}, {420, 573}}},
        {422, 577, {{422, 577}}},
        {423, 588, {{423, 588}}},
        {424, 591, {{424, 591}}},
        {425, 593, {{425, 593}}},
        {4036, 2, {{4036, 1}}},
        {475, 1, {{403, 511}, {404, 513}, {407, 519}, {436, 0}, {437, 0}, {439, 0}}},
        {497, 0, {}},
        {497,
         1,
         {{403, 511},
          {404, 513},
          {420, 573},
          {422, 577},
          {438, 1},
          {439, 0},
          {453, 1},
          {458, 1},
          {463, 1},
          {464, 1},
          {466, 1},
          {477, 1},
          {478, 1},
          {485, 1},
          {487, 1},
          {498, 1},
          {4003, 1},
          {4011, 0},
          {4024, 1}}},
    };
    for (const auto& [id, value, expected] : cases) EXPECT_EQ(changesAfter(id, value), expected) << id << '=' << value;
}

TEST(EnumAttributes, OnlyLooseSwitchesTakeAnyValue) {
    const auto refused = [](int status) {
        // Each id gets an environment of its own, so an accepted value cannot influence the answer
        // for the next id.
        return idsWhere([=](int id) { return zel_attribute_set_enum(Environment(), id, 2) == status; });
    };
    // The two lists hold 45 and 20 of the 162 ids. The other 97 answer a 2 with neither of these
    // statuses.
    EXPECT_EQ(refused(ZEL_ATTRIBUTE_INVALID_ENUMERATION),
              (std::set{401,  402,  403,  404,  407,  408,  409,  410,  411,  412,  414,  415,  416,  417,  418,
                        419,  420,  421,  422,  423,  424,  425,  483,  4002, 4003, 4004, 4010, 4012, 4014, 4015,
                        4025, 4026, 4027, 4028, 4031, 4032, 4033, 4034, 4035, 4041, 4042, 4043, 4046, 4050, 4051}));
    EXPECT_EQ(refused(ZEL_ATTRIBUTE_INVALID_ID),
              (std::set{400,  405,  406,  413,  481,  486,  492,  500,  4005, 4017,
                        4022, 4029, 4044, 4045, 4047, 4048, 4053, 4054, 4055, 4060}));
}

TEST(EnumAttributes, ASocketHasItsOwnCopyOfSome) {
    OpenedSocket opened;
    const Values before = readAll(opened.env);
    std::set<int> ids = {402,  403,  404,  407,  425,  436,  437,  438,  462,  484,  485,  491,  4002, 4003,
                         4004, 4014, 4016, 4019, 4020, 4030, 4031, 4032, 4035, 4041, 4046, 4050, 4051, 4056};
    // A refused value still proves that the socket knows the id, so just ZEL_ATTRIBUTE_INVALID_ID
    // counts as a no. The accepted sets stay on the socket, which gives the next check its
    // meaning: the environment must not have moved.
    EXPECT_EQ(
        idsWhere([&](int id) { return zel_attribute_set_enum(opened.socket, id, 2) != ZEL_ATTRIBUTE_INVALID_ID; }),
        ids);
    EXPECT_EQ(readAll(opened.env), before);
    // These five can be read from a socket but not set on it.
    ids.insert({4042, 4044, 4045, 4047, 4048});
    // The capture reads the socket once, and the test then only looks ids up in that snapshot.
    EXPECT_EQ(idsWhere([values = readAll(opened.socket)](int id) { return values.contains(id); }), ids);

    int value = 0;
    // The socket has not been started, so no protocol has been agreed.
    EXPECT_EQ(zel_attribute_get_enum(opened.socket, ZEL_PROTOCOL_USED, &value), ZEL_INVALID_STATE);
    EXPECT_EQ(value, ZEL_NULL);
    // The missing result pointer is reported ahead of the null handle.
    EXPECT_EQ(zel_attribute_get_enum(nullptr, 0, nullptr), ZEL_INVALID_PARAMETER);
    // The state is checked before the id, so even id 0 gives ZEL_INVALID_STATE on an initialised
    // environment.
    EXPECT_EQ(zel_attribute_set_enum(opened.env, 0, 0), ZEL_INVALID_STATE);
}

TEST(EnumAttributes, TheFirstOfTwoConflictingModesStays) {
    const std::pair<zel_enum_id, int> fipsModes[] = {{ZEL_FIPS_MODE_PROCESSING, ZEL_FIPS_MODE_PROCESSING_ON},
                                                     {ZEL_YRB_FIPS_MODE_PROCESSING, ZEL_YRB_FIPS_MODE_PROCESSING_ON},
                                                     {ZEL_CC_MODE_CONTROL, ZEL_CC_MODE_FIPS_ON}};
    for (const auto& [id, on] : fipsModes) {
        // One environment for each order, since whichever setting comes first is kept and would
        // spoil the other half.
        Environment libraryFirst, modeFirst;
        const Values before = readAll(libraryFirst.set(ZEL_BASE_CRYPTO_LIBRARY, ZEL_BASE_CRYPTO_RSA));
        EXPECT_EQ(zel_attribute_set_enum(libraryFirst, id, on), ZEL_CONFLICTING_ATTRIBUTE_SETTING);
        // A refused set must leave no partial change behind, not even in the attributes that the
        // mode would have switched.
        EXPECT_EQ(readAll(libraryFirst), before);
        EXPECT_EQ(zel_attribute_set_enum(modeFirst.set(id, on), ZEL_BASE_CRYPTO_LIBRARY, ZEL_BASE_CRYPTO_RSA),
                  ZEL_CONFLICTING_ATTRIBUTE_SETTING);
    }
}

TEST(EnumAttributes, ModesRewriteTheLists) {
    Environment hardened, suiteB, all;
    // The FFDHE group goes in before the mode, so that its absence below shows the mode removing
    // it.
    hardened.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS, "ZEL_TLS_SUPPORTED_GROUP_FFDHE2048").set(ZEL_VACCINATE);
    // Asking for AES as well keeps an empty list from passing.
    EXPECT_THAT(hardened.get(ZEL_TLSV12_CIPHER_SPECS_EX), testing::AllOf(HasSubstr("AES"), Not(HasSubstr("3DES"))));
    EXPECT_THAT(hardened.get(ZEL_SSL_EXTN_SIGALG_ALLOWED), Not(HasSubstr("SHA1")));
    EXPECT_THAT(hardened.get(ZEL_TLS_EXTN_SUPPORTED_GROUPS), Not(HasSubstr("FFDHE")));
    EXPECT_EQ(hardened.get(ZEL_MIN_RSA_KEY_SIZE), 2048);

    suiteB.set(ZEL_SSL_SUITEB_192BIT_MODE_PROCESSING);
    EXPECT_EQ(suiteB.get(ZEL_SSL_EXTN_SIGALG), "ZEL_TLS_SIGALG_ECDSA_WITH_SHA384");
    EXPECT_THAT(suiteB.get(ZEL_TLSV12_CIPHER_SPECS_EX), Not(HasSubstr("128")));

    // Entries are commas plus one, so 11 entries mean ten commas. An empty list would also count
    // as 1.
    const auto count = [&](zel_buffer_id id) { return std::ranges::count(all.get(id), ',') + 1; };
    all.set(ZEL_SSL_EXTN_SIGALG_SELECT_ALL)
        .set(ZEL_TLS_EXTN_SIG_SCHEME_SELECT_ALL)
        .set(ZEL_TLS_EXTN_SIG_SCHEME_CERT_SELECT_ALL);
    EXPECT_EQ(count(ZEL_SSL_EXTN_SIGALG), 11);
    EXPECT_EQ(count(ZEL_TLS_EXTN_SIG_SCHEME_CERT), 14);
    EXPECT_THAT(all.get(ZEL_TLS_EXTN_SIG_SCHEME), testing::StartsWith("ZEL_TLS_SIG_SCHEME_RSA_PKCS1_SHA256,"));
    all.set(ZEL_TLS_EXTN_SIG_SCHEME_SELECT_ALL, ZEL_FALSE).set(ZEL_TLS_EXTN_SIG_SCHEME_CERT_SELECT_ALL, ZEL_FALSE);
    // Switching off does not treat both lists alike: 12 signature schemes remain, while the
    // certificate list ends up empty.
    EXPECT_EQ(count(ZEL_TLS_EXTN_SIG_SCHEME), 12);
    EXPECT_EQ(all.get(ZEL_TLS_EXTN_SIG_SCHEME_CERT), terminated(""));
}

TEST(EnumAttributes, AnUnprotectedStoreCanBeRefused) {
    // The second case writes a store without the integrity MAC and the third one with an
    // unencrypted private key. The strong store mode refuses both at init.
    const std::pair<std::string, int> cases[] = {
        {"", ZEL_OK}, {"-nomac", ZEL_KEYFILE_INVALID_FORMAT}, {"-keypbe NONE", ZEL_KEYFILE_INVALID_FORMAT}};
    for (const auto& [options, status] : cases) {
        const std::string file = temporaryPath(".p12");
        const std::string command = "openssl pkcs12 -export -passout pass:pw -in " + sharedIdentity().chainFile() +
                                    " -inkey " + sharedIdentity().keyFile() + " -out " + file + ' ' + options;
        // Needs the openssl program on the path. Without a store the status below would mean
        // nothing, so a failure ends the test.
        ASSERT_EQ(std::system(command.c_str()), 0);
        Environment env;
        env.set(ZEL_KEYRING_FILE, file).set(ZEL_KEYRING_PW, "pw");
        EXPECT_EQ(env.set(ZEL_CC_MODE_CONTROL, ZEL_CC_MODE_ENFORCE_STRONG_KDB_ON).init(), status) << options;
    }
}

TEST(EnumAttributes, FipsModeTracesWhichAcceleratorsItTurnsOff) {
    const auto turnedOff = [](const char* name) {
        return "Disabling " + std::string(name) + " accelerator support based on SSL FIPS mode setting.\n";
    };
    const auto kept = [](const char* name) {
        return "SSL FIPS mode is set on, but " + std::string(name) +
               " accelerator remains at customer specific override\n";
    };
    // By default FIPS mode turns both accelerators off. A driver path keeps both, while the
    // nCipher option keeps nCipher alone, even though the option is set to off: that it was set is
    // what counts.
    const std::tuple<std::function<void(Environment&)>, std::string, std::string> cases[] = {
        {[](Environment&) {}, turnedOff("Rainbow"), turnedOff("nCipher")},
        {[](Environment& env) { env.set(ZEL_PKCS11_DRIVER_PATH, ""); }, kept("Rainbow"), kept("nCipher")},
        {[](Environment& env) { env.set(ZEL_ACCELERATOR_NCIPHER_NF, ZEL_ACCELERATOR_NCIPHER_NF_OFF); },
         turnedOff("Rainbow"), kept("nCipher")},
    };
    for (const auto& [configure, rainbow, ncipher] : cases) {
        Environment env;
        configure(env.client().set(ZEL_SSL_FIPS_MODE_PROCESSING, ZEL_SSL_FIPS_MODE_PROCESSING_ON));
        // Tracing begins after the options are set and before init, so the messages must come from
        // init itself.
        const TraceCapture trace;
        env.init();
        EXPECT_THAT(trace.text(), testing::AllOf(HasSubstr(rainbow), HasSubstr(ncipher)));
    }
}

TEST(EnumAttributes, TeletexStringsReadAsLatin1OrT61) {
    const auto decoded = [](std::string_view text) {
        // The decoder is given no handle, so the option set on env below reaches it by another way
        // than its arguments, and each set must come before the decoding it is meant for.
        return der::decodeString({der::kTeletexString, asBytes(text), {}});
    };
    Environment env;
    env.set(ZEL_T61_AS_LATIN1, ZEL_T61_AS_LATIN1_OFF);
    // In T.61 the byte C8 is a diaeresis that stands before its letter, whereas Unicode puts the
    // combining mark after it, so the two swap places. FB is the sharp s.
    EXPECT_EQ(decoded("\xC8u \xFB"), "u\u0308 ß");
    // An accent with no letter after it makes the whole string undecodable.
    EXPECT_EQ(decoded("u\xC8"), std::nullopt);
    env.set(ZEL_T61_AS_LATIN1, ZEL_T61_AS_LATIN1_ON);
    EXPECT_EQ(decoded("\xC8u \xFB"), "Èu û");
}

}  // namespace
}  // namespace zel::test
