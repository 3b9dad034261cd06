// Each part of an input is one setting: where it is made, the attribute's id in two bytes, and the value as text.
// The environment is then initialised, and connects to itself.

#include <list>

#include "api/attributes/attribute_names.h"
#include "fuzz/cast.h"
#include "fuzz/conversation.h"
#include "fuzz/target.h"

namespace zel::fuzz {
namespace {

using namespace test;

// kPlaces counts the real places, so a remainder maps any byte to one of them: 7 % 3 is 1,
// OnSockets.
enum Place : uint8_t { OnEnvironment, OnSockets, InVariable, kPlaces };
constexpr size_t kHeaderLength = 3;

/// These name files, or take seconds.
constexpr int kLeftOut[] = {ZEL_KEYRING_FILE, ZEL_KEYRING_STASH_FILE, ZEL_SSL_DH_PARAMS_EPHEMERAL,
                            ZEL_CRYPTOTEST_ENABLE};

struct Assignment {
    Place place;
    int id;
    std::string text;

    /// An id belongs to one of the three calls, and the others refuse it.
    void applyTo(zel_handle handle) const {
        // Text that does not start with a number gives 0, and "12ab" gives 12. Conversion stops at
        // a zero byte, while the buffer call is given the full length.
        const auto number = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
        zel_attribute_set_buffer(handle, id, text.c_str(), static_cast<int>(text.size()));
        zel_attribute_set_numeric_value(handle, id, number);
        zel_attribute_set_enum(handle, id, number);
    }
};

// Parts too short for a header are skipped, while one of exactly three bytes is kept with an empty
// text. The bytes 02 01 02 stand for a variable with id 258. Input order is kept, so a later
// setting of the same attribute is applied after an earlier one.
std::vector<Assignment> parse(ByteView input) {
    std::vector<Assignment> assignments;
    for (const ByteView part : splitParts(input)) {
        if (part.size() < kHeaderLength) continue;
        const auto id = static_cast<int>(readBigEndian(part.subspan(1, 2)));
        if (std::ranges::count(kLeftOut, id) != 0) continue;
        assignments.push_back({Place(part[0] % kPlaces), id, std::string(asText(part.subspan(kHeaderLength)))});
    }
    return assignments;
}

zel_handle openWithVariables(const std::vector<Assignment>& assignments) {
    // putenv stores the pointer it is given, so the strings must not move while more are added.
    // List nodes stay where they are, whereas a growing vector would relocate its strings.
    std::list<std::string> variables;
    for (const auto& [place, id, text] : assignments) {
        // Unlike setenv, this keeps no copy for ever.
        if (place == InVariable) putenv(variables.emplace_back(getAttributeName(id) + '=' + text).data());
    }
    zel_handle environment = nullptr;
    zel_environment_open(&environment);
    // This must happen before the list is destroyed, or the process environment would point into
    // freed memory. It also keeps one input's variables from reaching the next. Removing a name
    // twice does no harm.
    for (const std::string& variable : variables) unsetenv(variable.substr(0, variable.find('=')).c_str());
    return environment;
}

void run(ByteView input) {
    static const Bytes store = TestStore().addKey("own", Cast::get().elaborate).bytes();
    const std::vector<Assignment> assignments = parse(input);
    const auto applyAll = [&](Place place, zel_handle handle) {
        for (const Assignment& assignment : assignments) {
            if (assignment.place == place) assignment.applyTo(handle);
        }
    };

    zel_handle environment = openWithVariables(assignments);
    if (!environment) return;
    // The key store, its password and the protocols are set before the input's own settings, so
    // that an input without them can still complete a handshake and any input can override them.
    Assignment{OnEnvironment, ZEL_KEYRING_DATA, std::string(asText(store))}.applyTo(environment);
    zel_attribute_set_buffer(environment, ZEL_KEYRING_PW, kStorePassword, 0);
    zel_attribute_set_enum(environment, ZEL_PROTOCOL_TLSV12, ZEL_TRUE);
    zel_attribute_set_enum(environment, ZEL_PROTOCOL_TLSV13, ZEL_TRUE);
    applyAll(OnEnvironment, environment);
    // Bad settings may well make this fail, which is an accepted result. Only the conversation is
    // skipped then; the attributes are still read, and closing must succeed either way.
    if (zel_environment_init(environment) == ZEL_OK)
        converseWithItself(environment, [&](zel_handle socket, Role) { applyAll(OnSockets, socket); });
    readAllAttributes(environment);
    check(zel_environment_close(&environment) == ZEL_OK, "an environment closes");
}

// The inverse of parse() for a single part: place, id with its high byte first, text, and the mark
// that ends the part.
Bytes encode(Place place, int id, std::string_view text) {
    Bytes input{place};
    appendBigEndian(input, id, 2);
    append(input, asBytes(text));
    appendMark(input);
    return input;
}

/// Every attribute with its default or some value, and texts of each kind that is parsed.
std::vector<Bytes> seeds() {
    const std::pair<int, std::string> texts[] = {
        {ZEL_KEYRING_LABEL_EX, "own,a\\,b c"},
        {ZEL_FILTER_BY_EXTENDEDKEYUSAGE, "serverAuth,clientAuth"},
        {ZEL_TLSV12_TLSV11_TLSV10_CIPHER_SPECS, "TLS_RSA_WITH_AES_128_CBC_SHA TLS_RSA_WITH_RC4_128_MD5"},
        {ZEL_V2_CIPHER_SPECS, "713642"},
        {ZEL_SSL_EXTN_ALPN, "h2,http/1.1"},
        {ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("localhost")},
        {ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("localhost") + terminated("own")},
        {ZEL_SSL_EXTN_SESSIONTICKET_KEY, std::string(64, 'k')},
        {ZEL_SSL_EXTN_TCA_ID, "X509_NAME"},
        {ZEL_HOST_URI_REFID, "https://user@www.zel.test:443/path"},
        {ZEL_HOST_URI_REFID, "CN=localhost+OU=\"a,b\",O=z\\65l,2.5.4.6=#13024e4c"},
        {ZEL_HOST_URI_REFID, "::1"},
        {ZEL_HOST_URI_REFID, "a@zel.test"},
        {ZEL_HOST_PIN_CERT_CHAIN, std::string(asText(Cast::get().ec.chainEntries()))},
        {ZEL_VALIDATION_USER_INITIAL_POLICY_SET, "1.2.3.4,2.5.29.32.0"},
        {ZEL_OCSP_URL, "http://127.0.0.1:80/ocsp?a=%20"},
        {ZEL_LDAP_SERVER, "URI"},
    };
    std::vector<Bytes> inputs;
    // Each text is tried in all three places, because parsing may differ between them: 17 texts
    // make 51 inputs.
    for (const Place place : {OnEnvironment, OnSockets, InVariable}) {
        for (const auto& [id, text] : texts) inputs.push_back(encode(place, id, text));
    }
    const Environment fresh;
    // The range has gaps, and ids without a proper name are passed over.
    for (int id = ZEL_USER_DATA; id <= ZEL_USE_WINDOWS_CERT_STORE; ++id) {
        if (!getAttributeName(id).starts_with("ZEL_") || id == ZEL_KEYRING_PW_EX) continue;
        const char* value = nullptr;
        int length = 0;
        zel_attribute_get_buffer(fresh, id, &value, &length);
        // An attribute with no text to read gets "1", which applyTo() can also use as a number or
        // an enum value.
        const std::string text = length > 0 ? std::string(value, length) : "1";
        for (const Place place : {OnEnvironment, OnSockets, InVariable}) inputs.push_back(encode(place, id, text));
    }
    return inputs;
}

}  // namespace

Target attributeTarget() {
    return {"attributes", run, seeds};
}

}  // namespace zel::fuzz
