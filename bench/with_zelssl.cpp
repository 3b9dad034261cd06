/*
 * Plugs zelssl into the benchmark, with a Wire's in and out taking the place of a socket
 * descriptor. All environments, one for clients and one per server identity, are built up front; a
 * connection then only opens a secure socket on one of them. Each socket carries its Wire as user
 * data, which is how the two I/O callbacks find it. Environments must outlive the ends made from
 * them. An unexpected status becomes an exception.
 */
#include <cerrno>

#include "library.h"
#include "zelssl.h"

namespace zel::bench {
namespace {

void check(int status) {
    if (status != ZEL_OK) throw std::runtime_error(zel_strerror(status));
}

// Returning 0 would mean that the peer has gone, so an empty wire reports -1 with EAGAIN. The
// handshake then pauses with ZEL_EVENT_IO_WANT_READ.
int readWire(int, void* buffer, int length, void* wire) {
    const size_t count = static_cast<Wire*>(wire)->in->take(buffer, length);
    if (count != 0) return static_cast<int>(count);
    errno = EAGAIN;
    return -1;
}

// Reports the full length, so the library sees neither a short nor a blocked write, and
// handshake() needs to handle only the wait for input.
int writeWire(int, const void* buffer, int length, void* wire) {
    static_cast<Wire*>(wire)->out->put(buffer, length);
    return length;
}

class Environment {
public:
    Environment(const Setup& setup, const test::TestStore& store, int sessionType) {
        const bool tls13 = setup.version == Protocol::Tls13;
        // A local is enough because the library copies the structure. The null members leave its
        // current functions in place.
        zel_io_callbacks callbacks{readWire, writeWire, nullptr, nullptr, nullptr};
        check(zel_environment_open(&handle));
        check(zel_attribute_set_callback(handle, ZEL_IO_CALLBACK, &callbacks));
        set(ZEL_KEYRING_DATA, asText(store.bytes()));
        set(ZEL_KEYRING_PW, test::kStorePassword);
        set(ZEL_SESSION_TYPE, sessionType);
        set(ZEL_USE_IO_EVENTS_HANDSHAKE, ZEL_TRUE);
        set(ZEL_CERTIFICATEMESSAGE_NOROOT, ZEL_TRUE);
        set(ZEL_PROTOCOL_SSLV3, ZEL_PROTOCOL_SSLV3_OFF);
        set(ZEL_PROTOCOL_TLSV10, ZEL_FALSE);
        set(ZEL_PROTOCOL_TLSV11, ZEL_FALSE);
        set(tls13 ? ZEL_PROTOCOL_TLSV13 : ZEL_PROTOCOL_TLSV12, ZEL_TRUE);
        if (tls13) {
            set(ZEL_TLSV13_CIPHER_SPECS_EX, "TLS_AES_128_GCM_SHA256");
            set(ZEL_TLS_EXTN_SUPPORTED_GROUPS, "ZEL_TLS_SUPPORTED_GROUP_ECDHE_X25519");
            set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE, setup.resumption);
            set(ZEL_SSL_EXTN_SESSIONTICKET_NUMBER, 1);
        } else {
            // The most that one write takes is 16384 bytes in TLS 1.3, but 16320 in TLS 1.2 with
            // AES-GCM.
            largestWrite -= 64;
            set(ZEL_TLSV12_CIPHER_SPECS_EX, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256");
            set(ZEL_SSL_EXTN_SIGALG, "ZEL_TLS_SIGALG_RSA_WITH_SHA256");
            set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE, ZEL_TRUE);
        }
        if (!setup.resumption) set(ZEL_V3_SIDCACHE_SIZE, 0);
        check(zel_environment_init(handle));
    }
    Environment(const Environment&) = delete;
    ~Environment() { zel_environment_close(&handle); }

    zel_handle handle = nullptr;
    /// With I/O events a write takes one record at most, and before TLS 1.3 the cipher's overhead counts towards that.
    size_t largestWrite = kMaxPlaintextLength;

private:
    // The enum type of the id selects the overload, and with it the matching attribute function.
    void set(zel_enum_id id, int value) { check(zel_attribute_set_enum(handle, id, value)); }
    void set(zel_numeric_id id, int value) { check(zel_attribute_set_numeric_value(handle, id, value)); }
    void set(zel_buffer_id id, std::string_view value) {
        check(zel_attribute_set_buffer(handle, id, value.data(), static_cast<int>(value.size())));
    }
};

class ZelsslEnd : public End {
public:
    ZelsslEnd(const Environment& environment, const Wire& wire, const char* peerId)
        : largestWrite_(environment.largestWrite) {
        check(zel_secure_soc_open(environment.handle, &socket_));
        // This copies the two pointers, not what they point to, so those targets must outlive the
        // socket.
        check(zel_attribute_set_buffer(socket_, ZEL_USER_DATA, reinterpret_cast<const char*>(&wire), sizeof wire));
        // Without a peer id the library picks a random one, and a client never finds an earlier
        // session.
        if (peerId) check(zel_attribute_set_buffer(socket_, ZEL_PEER_ID, peerId, 0));
    }
    ~ZelsslEnd() override { zel_secure_soc_close(&socket_); }

    // False means that the peer must act first: run the other end, then call this again.
    bool handshake() override {
        const int status = zel_secure_soc_init(socket_);
        if (status != ZEL_EVENT_IO_WANT_READ) check(status);
        return status == ZEL_OK;
    }

    void write(ByteView data) override {
        // Cuts the data into single records: with a limit of 16320, 40000 bytes go out as 16320,
        // 16320 and 7360.
        for (int count = 0; !data.empty(); data = data.subspan(count)) {
            check(zel_secure_soc_write(socket_, data.data(), static_cast<int>(std::min(data.size(), largestWrite_)),
                                       &count));
        }
    }

    // Unlike handshake(), this throws if input is still missing, so a complete record must already
    // be on the wire.
    size_t read(MutableByteView buffer) override {
        int count = 0;
        check(zel_secure_soc_read(socket_, buffer.data(), static_cast<int>(buffer.size()), &count));
        return count;
    }

    bool resumed() override {
        int first = 0;
        check(zel_attribute_get_enum(socket_, ZEL_SID_FIRST, &first));
        return first == ZEL_SID_NOT_FIRST;
    }

private:
    const size_t largestWrite_;
    zel_handle socket_ = nullptr;
};

class Zelssl : public Library {
public:
    explicit Zelssl(const Setup& setup)
        : peerId_(setup.resumption ? "server" : nullptr),
          client_(setup, test::TestStore().trust(setup.root), ZEL_CLIENT_SESSION) {
        for (const test::Identity& identity : setup.servers) {
            // The temporary store lives until the end of this statement, by which time the
            // constructor has initialised the environment from its bytes.
            servers_.push_back(
                std::make_unique<Environment>(setup, test::TestStore().addKey("server", identity), ZEL_SERVER_SESSION));
        }
    }

    std::unique_ptr<End> newClient(Wire& wire) override { return std::make_unique<ZelsslEnd>(client_, wire, peerId_); }
    std::unique_ptr<End> newServer(Wire& wire, size_t identity) override {
        return std::make_unique<ZelsslEnd>(*servers_[identity], wire, nullptr);
    }

private:
    const char* peerId_;
    Environment client_;
    // Held by pointer because an Environment can be neither copied nor moved, which a growing
    // vector would require.
    std::vector<std::unique_ptr<Environment>> servers_;
};

}  // namespace

std::unique_ptr<Library> makeZelssl(const Setup& setup) {
    return std::make_unique<Zelssl>(setup);
}

}  // namespace zel::bench
