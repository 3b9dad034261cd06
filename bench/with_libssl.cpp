/*
 * Drives libssl over in-memory channels through a custom BIO. Contexts are configured once, one
 * for the clients and one per server identity, and each end makes its connection from one of them.
 * An empty channel turns into a retry, so the handshake returns false and the other end can take
 * its turn. A client keeps its session in the library object, where later clients find it, while a
 * server gets no such place.
 */
#include <openssl/ssl.h>

#include "library.h"

namespace zel::bench {
namespace {

using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;
using Session = std::shared_ptr<SSL_SESSION>;

const BIO_METHOD* wireMethod() {
    // Built on first use and kept for the life of the process. Initialisation of a local static is
    // thread-safe, which the handshakes on several threads rely on.
    static const BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_TYPE_SOURCE_SINK | BIO_get_new_index(), "wire");
        BIO_meth_set_read(made, [](BIO* bio, char* buffer, int length) {
            const size_t count = static_cast<Wire*>(BIO_get_data(bio))->in->take(buffer, length);
            // Clears what an earlier empty read left behind. The retry flag set below is what
            // makes SSL_get_error answer SSL_ERROR_WANT_READ instead of a failure.
            BIO_clear_retry_flags(bio);
            if (count != 0) return static_cast<int>(count);
            BIO_set_retry_read(bio);
            return -1;
        });
        BIO_meth_set_write(made, [](BIO* bio, const char* data, int length) {
            static_cast<Wire*>(BIO_get_data(bio))->out->put(data, length);
            return length;
        });
        // libssl flushes its output during the handshake and needs success for that; other
        // commands are answered with 0.
        BIO_meth_set_ctrl(made, [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
        return made;
    }();
    return method;
}

Context newContext(const Setup& setup) {
    const bool tls13 = setup.version == Protocol::Tls13;
    Context context(SSL_CTX_new(TLS_method()), SSL_CTX_free);
    SSL_CTX* raw = context.get();
    // Equal minimum and maximum pin the version, so of the two cipher settings only the one for
    // that version takes effect. The resumption flag converts to a count of 1 or 0 tickets.
    require(raw && SSL_CTX_set_min_proto_version(raw, traitsOf(setup.version).wire.toWire()) &&
                SSL_CTX_set_max_proto_version(raw, traitsOf(setup.version).wire.toWire()) &&
                SSL_CTX_set_ciphersuites(raw, "TLS_AES_128_GCM_SHA256") &&
                SSL_CTX_set_cipher_list(raw, "ECDHE-RSA-AES128-GCM-SHA256") &&
                SSL_CTX_set1_groups_list(raw, tls13 ? "X25519" : "P-256") &&
                SSL_CTX_set1_sigalgs_list(raw, tls13 ? "ECDSA+SHA256" : "RSA+SHA256") &&
                SSL_CTX_set_num_tickets(raw, setup.resumption),
            "libssl: configuring");
    // Without tickets, TLS 1.2 resumes by session id, for which the server's cache is switched on
    // below.
    if (!tls13) SSL_CTX_set_options(raw, SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(raw, setup.resumption && !tls13 ? SSL_SESS_CACHE_SERVER : SSL_SESS_CACHE_OFF);
    // Stops libssl from adding further certificates to the server's own.
    SSL_CTX_set_mode(raw, SSL_MODE_NO_AUTO_CHAIN);
    return context;
}

class LibsslEnd : public End {
public:
    /// A client is given the place where its session is kept.
    LibsslEnd(SSL_CTX* context, Wire& wire, Session* kept) : ssl_(SSL_new(context)), kept_(kept) {
        BIO* bio = BIO_new(wireMethod());
        BIO_set_data(bio, &wire);
        // A custom BIO must be marked as initialised, or reads and writes on it fail.
        BIO_set_init(bio, 1);
        // The same BIO serves both directions. The connection takes over its one reference and
        // frees it in the end.
        SSL_set_bio(ssl_, bio, bio);
        // A place for the session marks a client, null a server.
        kept ? SSL_set_connect_state(ssl_) : SSL_set_accept_state(ssl_);
        if (kept && *kept) SSL_set_session(ssl_, kept->get());
    }
    ~LibsslEnd() override {
        // Without this libssl would take the connection for broken, and drop its session.
        SSL_set_shutdown(ssl_, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
        SSL_free(ssl_);
    }

    bool handshake() override {
        const int result = SSL_do_handshake(ssl_);
        // Waiting for input is the only acceptable reason to stop early, since writes to the
        // channel never block.
        require(result == 1 || SSL_get_error(ssl_, result) == SSL_ERROR_WANT_READ, "libssl: handshake");
        return result == 1;
    }
    void write(ByteView data) override {
        // Partial writes are not enabled, so success means that all the data was taken; it must
        // not be empty.
        require(SSL_write(ssl_, data.data(), static_cast<int>(data.size())) > 0, "libssl: write");
    }
    size_t read(MutableByteView buffer) override {
        // Tickets ahead of the data are processed within this call. With nothing waiting it
        // throws.
        const int count = SSL_read(ssl_, buffer.data(), static_cast<int>(buffer.size()));
        require(count > 0, "libssl: read");
        return count;
    }
    bool resumed() override { return SSL_session_reused(ssl_); }
    // Takes a reference of its own, so the session outlives the connection, and releases the one
    // kept before. For clients only, as a server's pointer is null.
    void keepSession() override { *kept_ = Session(SSL_get1_session(ssl_), SSL_SESSION_free); }

private:
    SSL* ssl_;
    Session* kept_;
};

class Libssl : public Library {
public:
    explicit Libssl(const Setup& setup) : client_(newContext(setup)) {
        require(SSL_CTX_load_verify_file(client_.get(), setup.root.certificateFile().c_str()), "libssl: root");
        // Makes a failed validation of the server's certificate end the handshake.
        SSL_CTX_set_verify(client_.get(), SSL_VERIFY_PEER, nullptr);
        for (const test::Identity& identity : setup.servers) {
            // Each identity has its own context and with it its own session cache, so a TLS 1.2
            // session resumes only with the identity that issued it.
            SSL_CTX* server = servers_.emplace_back(newContext(setup)).get();
            require(SSL_CTX_use_certificate_file(server, identity.certificateFile().c_str(), SSL_FILETYPE_PEM) &&
                        SSL_CTX_use_PrivateKey_file(server, identity.keyFile().c_str(), SSL_FILETYPE_PEM),
                    "libssl: key");
        }
    }

    std::unique_ptr<End> newClient(Wire& wire) override {
        return std::make_unique<LibsslEnd>(client_.get(), wire, &session_);
    }
    std::unique_ptr<End> newServer(Wire& wire, size_t identity) override {
        return std::make_unique<LibsslEnd>(servers_[identity].get(), wire, nullptr);
    }

private:
    Context client_;
    std::vector<Context> servers_;
    Session session_;
};

}  // namespace

std::unique_ptr<Library> makeLibssl(const Setup& setup) {
    return std::make_unique<Libssl>(setup);
}

}  // namespace zel::bench
