/*
 * Implements the owning wrappers for environment and socket handles, turning short test settings
 * into library attributes. An environment is opened, given its store and versions, and initialised
 * at the latest by the first socket opened from it. Failures in opening, closing and setting
 * attributes are reported as test failures, while handshake, read and write statuses go back to
 * the caller.
 */
#include "support/handles.h"

namespace zel::test {
namespace {

struct VersionAttributes {
    Protocol version;
    const char* name;
    zel_enum_id enable;
    int on;
    int off;
    zel_buffer_id suites;
};

// `versions`, `suites` and `nameOf` all work from this table, so a new Protocol value needs a row
// before it is passed to them. The two SSL versions have on and off values of their own.
constexpr VersionAttributes kVersionAttributes[] = {
    {Protocol::Ssl2, "Ssl2", ZEL_PROTOCOL_SSLV2, ZEL_PROTOCOL_SSLV2_ON, ZEL_PROTOCOL_SSLV2_OFF, ZEL_V2_CIPHER_SPECS},
    {Protocol::Ssl3, "Ssl3", ZEL_PROTOCOL_SSLV3, ZEL_PROTOCOL_SSLV3_ON, ZEL_PROTOCOL_SSLV3_OFF, ZEL_V3_CIPHER_SPECS_EX},
    {Protocol::Tls10, "Tls10", ZEL_PROTOCOL_TLSV10, ZEL_TRUE, ZEL_FALSE, ZEL_TLSV10_CIPHER_SPECS_EX},
    {Protocol::Tls11, "Tls11", ZEL_PROTOCOL_TLSV11, ZEL_TRUE, ZEL_FALSE, ZEL_TLSV11_CIPHER_SPECS_EX},
    {Protocol::Tls12, "Tls12", ZEL_PROTOCOL_TLSV12, ZEL_TRUE, ZEL_FALSE, ZEL_TLSV12_CIPHER_SPECS_EX},
    {Protocol::Tls13, "Tls13", ZEL_PROTOCOL_TLSV13, ZEL_TRUE, ZEL_FALSE, ZEL_TLSV13_CIPHER_SPECS_EX},
    {Protocol::Dtls10, "Dtls10", ZEL_PROTOCOL_DTLSV10, ZEL_TRUE, ZEL_FALSE, ZEL_DTLSV10_CIPHER_SPECS_EX},
    {Protocol::Dtls12, "Dtls12", ZEL_PROTOCOL_DTLSV12, ZEL_TRUE, ZEL_FALSE, ZEL_DTLSV12_CIPHER_SPECS_EX},
};

const VersionAttributes& attributesOf(Protocol version) {
    return *std::ranges::find(kVersionAttributes, version, &VersionAttributes::version);
}

// The description sits above the low byte: 10242 gives 40, a handshake_failure. A value of 1 gives
// 0, which is close_notify, and so stays distinct from the -1 for no alert.
int descriptionOf(int alertValue) {
    return alertValue == 0 ? -1 : alertValue >> 8;
}

}  // namespace

const char* nameOf(Protocol version) {
    return attributesOf(version).name;
}

Environment::Environment() {
    // EXPECT and not ASSERT, here and in the other constructors and destructors, because a fatal
    // assertion contains a return that these cannot have.
    EXPECT_EQ(zel_environment_open(&handle), ZEL_OK);
}

Environment::~Environment() {
    if (handle) {
        EXPECT_EQ(zel_environment_close(&handle), ZEL_OK);
    }
}

Environment& Environment::store(const TestStore& store) {
    return set(ZEL_KEYRING_DATA, asText(store.bytes())).set(ZEL_KEYRING_PW, kStorePassword);
}

Environment& Environment::server(const Identity& identity) {
    return store(TestStore().addKey("server", identity)).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION);
}

// Leaves the session type at the library's default, where `server` sets it.
Environment& Environment::client(const Identity& root) {
    return store(TestStore().trust(root));
}

// Stream versions outside the mask are turned off explicitly; datagram versions outside it are
// left as they were.
Environment& Environment::versions(ProtocolMask enabled) {
    for (const VersionAttributes& row : kVersionAttributes) {
        if (enabled.has(row.version)) {
            set(row.enable, row.on);
        } else if (!traitsOf(row.version).datagram) {
            set(row.enable, row.off);
        }
    }
    if (enabled.has(Protocol::Ssl2)) set(ZEL_V2_CIPHER_SPECS, "713642");
    // Current servers refuse a TLS 1.2 hello that names no signature algorithms.
    if (enabled.has(Protocol::Dtls12) || (enabled.has(Protocol::Tls12) && !enabled.has(Protocol::Ssl2)))
        set(ZEL_SSL_EXTN_SIGALG_SELECT_ALL);
    return *this;
}

Environment& Environment::suites(Protocol version, std::string_view names) {
    return set(attributesOf(version).suites, names);
}

int Environment::init() {
    const int status = zel_environment_init(handle);
    // Stays true once an init has succeeded, even if a later call fails. After a failed first init
    // it is still false, so opening a socket tries again.
    initialised_ = initialised_ || status == ZEL_OK;
    return status;
}

Socket::Socket(Environment& environment) {
    if (!environment.initialised()) {
        EXPECT_EQ(environment.init(), ZEL_OK);
    }
    EXPECT_EQ(zel_secure_soc_open(environment, &handle), ZEL_OK);
}

Socket::Socket(Environment& environment, int fd) : Socket(environment) {
    set(ZEL_FD, fd);
}

Socket::~Socket() {
    if (handle) {
        EXPECT_EQ(close(), ZEL_OK);
    }
}

int Socket::write(std::string_view data) {
    int count = 0;
    const int status = zel_secure_soc_write(handle, data.data(), static_cast<int>(data.size()), &count);
    // A successful write must have taken all the data, or the test fails. On other statuses the
    // count is not looked at, and the caller judges the status.
    if (status == ZEL_OK && !data.empty()) {
        EXPECT_EQ(static_cast<size_t>(count), data.size());
    }
    return status;
}

Received Socket::read(size_t most) {
    std::string data(most, '\0');
    int count = 0;
    const int status = zel_secure_soc_read(handle, data.data(), static_cast<int>(most), &count);
    // `count` starts at 0, so a read that fails without setting it gives empty data.
    data.resize(count);
    return {status, data};
}

Received Socket::readExactly(size_t count) {
    Received all{ZEL_OK, ""};
    while (all.status == ZEL_OK && all.data.size() < count) {
        // Asks only for what is missing, so later data stays unread: with 4 wanted and 1 received,
        // the next read asks for 3. A failure ends the loop and keeps the bytes so far beside its
        // status; a count of 0 reads nothing.
        const Received part = read(count - all.data.size());
        all.status = part.status;
        all.data += part.data;
    }
    return all;
}

int Socket::alertSent() const {
    return descriptionOf(get(ZEL_TLS_ALERT_VALUE_SENT));
}

int Socket::alertReceived() const {
    return descriptionOf(get(ZEL_TLS_ALERT_VALUE_RECEIVED));
}

Bytes Socket::peerCertificate() const {
    const cms_cert_data_elem_t* elements = nullptr;
    int count = 0;
    // A refusal here means no certificate and does not fail the test, unlike the checked getters.
    if (zel_attribute_get_cert_info(handle, ZEL_PEER_CERT_INFO, &elements, &count) != ZEL_OK) return {};
    for (const cms_cert_data_elem_t& element : std::span(elements, count)) {
        if (element.id == ZEL_CERTDATA_DER)
            return toBytes(asBytes({element.data, static_cast<size_t>(element.length)}));
    }
    return {};
}

}  // namespace zel::test
