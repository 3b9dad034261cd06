/*
 * Drives GnuTLS over in-memory channels, without sockets. The library object prepares priorities,
 * credentials and a ticket key once, and each end borrows them, so it must outlive its ends. A
 * pull from an empty channel reports that it would block, upon which the handshake returns false
 * and the caller can let the other end run. Resumption takes one of two ways: tickets in TLS 1.3,
 * a server-side session store in TLS 1.2. The client's last kept session lives in the library
 * object and is offered by the clients made after it.
 */
#include <gnutls/gnutls.h>

#include <cerrno>
#include <map>

#include "library.h"

namespace zel::bench {
namespace {

using Credentials = std::unique_ptr<gnutls_certificate_credentials_st, decltype(&gnutls_certificate_free_credentials)>;
using SessionStore = std::map<std::string, Bytes, std::less<>>;

// Negative results are errors and throw; others pass through, so calls that return a byte count
// can be wrapped too.
int check(ssize_t result) {
    if (result < 0) throw std::runtime_error(std::string("GnuTLS: ") + gnutls_strerror(static_cast<int>(result)));
    return static_cast<int>(result);
}

Credentials newCredentials() {
    gnutls_certificate_credentials_t credentials = nullptr;
    check(gnutls_certificate_allocate_credentials(&credentials));
    return {credentials, gnutls_certificate_free_credentials};
}

// Only a view: the datum's memory must outlive it.
ByteView viewOf(gnutls_datum_t datum) {
    return {datum.data, datum.size};
}

// Each callback gets the store's address as its first argument, so the lambdas need no captures
// and convert to C function pointers. The store must outlive the session.
void cacheSessions(gnutls_session_t session, SessionStore& sessions) {
    gnutls_db_set_ptr(session, &sessions);
    // Key and value are copied into the map; a value for a known key replaces the old one.
    gnutls_db_set_store_function(session, [](void* store, gnutls_datum_t key, gnutls_datum_t value) {
        (*static_cast<SessionStore*>(store))[std::string(asText(viewOf(key)))] = toBytes(viewOf(value));
        return 0;
    });
    gnutls_db_set_retrieve_function(session, [](void* store, gnutls_datum_t key) -> gnutls_datum_t {
        const auto found = static_cast<SessionStore*>(store)->find(asText(viewOf(key)));
        // An empty datum means that the session is unknown, and a full handshake follows.
        if (found == static_cast<SessionStore*>(store)->end()) return {};
        // GnuTLS releases the returned data itself, so it has to come from its own allocator and
        // cannot point into the map.
        auto* copy = static_cast<uint8_t*>(gnutls_malloc(found->second.size()));
        std::ranges::copy(found->second, copy);
        return {copy, static_cast<unsigned>(found->second.size())};
    });
}

class GnutlsEnd : public End {
public:
    GnutlsEnd(unsigned flags, gnutls_priority_t priority, const Credentials& credentials, Wire& wire, Bytes& kept)
        : kept_(kept) {
        check(gnutls_init(&session, flags | GNUTLS_NONBLOCK));
        check(gnutls_priority_set(session, priority));
        // The session refers to the credentials without copying them, so their owner has to stay
        // alive.
        check(gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials.get()));
        gnutls_transport_set_ptr(session, &wire);
        gnutls_transport_set_pull_function(session, [](void* from, void* buffer, size_t size) -> ssize_t {
            if (const size_t count = static_cast<Wire*>(from)->in->take(buffer, size))
                return static_cast<ssize_t>(count);
            // Returning 0 would mean the end of the stream. Minus one with EAGAIN says that data
            // may still come, and surfaces as GNUTLS_E_AGAIN.
            errno = EAGAIN;
            return -1;
        });
        gnutls_transport_set_push_function(session, [](void* to, const void* data, size_t size) {
            static_cast<Wire*>(to)->out->put(data, size);
            // The channel accepts everything, so a push is never partial.
            return static_cast<ssize_t>(size);
        });
    }
    ~GnutlsEnd() override { gnutls_deinit(session); }

    bool handshake() override {
        const int result = gnutls_handshake(session);
        // GNUTLS_E_AGAIN is negative too, so it has to be ruled out before check, which would
        // throw on it.
        return result != GNUTLS_E_AGAIN && check(result) == 0;
    }
    void write(ByteView data) override {
        while (!data.empty()) data = data.subspan(check(gnutls_record_send(session, data.data(), data.size())));
    }
    size_t read(MutableByteView buffer) override {
        ssize_t count = GNUTLS_E_AGAIN;  // Which is also what a ticket gives.
        while (count == GNUTLS_E_AGAIN) count = gnutls_record_recv(session, buffer.data(), buffer.size());
        return check(count);
    }
    bool resumed() override { return gnutls_session_is_resumed(session); }
    void keepSession() override {
        gnutls_datum_t data{};
        check(gnutls_session_get_data2(session, &data));
        // Copied, because the datum is allocated for the caller and freed right below. In TLS 1.3
        // the ticket must have been read before this.
        kept_ = toBytes(viewOf(data));
        gnutls_free(data.data);
    }

    // Public because the library object finishes the configuration of a session after constructing
    // its end.
    gnutls_session_t session = nullptr;

private:
    Bytes& kept_;
};

/// Sends one ticket after the handshake, where the default is two.
class TicketingEnd : public GnutlsEnd {
public:
    using GnutlsEnd::GnutlsEnd;
    bool handshake() override {
        // The ticket goes out only once the handshake is complete. A further call after that would
        // send another one.
        return GnutlsEnd::handshake() && check(gnutls_session_ticket_send(session, 1, 0)) == 0;
    }
};

// Neither the session store nor the kept session has a lock. The row with several threads runs
// without resumption, so it writes to neither.
class Gnutls : public Library {
public:
    // The second flag is computed from the first, which works because tickets_ is declared before
    // ids_.
    explicit Gnutls(const Setup& setup)
        : tickets_(setup.resumption && setup.version == Protocol::Tls13), ids_(setup.resumption && !tickets_) {
        // Starting from NONE, a session can negotiate only what is listed.
        check(gnutls_priority_init(
            &priority_,
            setup.version == Protocol::Tls13
                ? "NONE:+VERS-TLS1.3:+AES-128-GCM:+AEAD:+GROUP-X25519:+SIGN-ECDSA-SECP256R1-SHA256:+SIGN-ECDSA-SHA256"
                : "NONE:+VERS-TLS1.2:+AES-128-GCM:+AEAD:+GROUP-SECP256R1:+ECDHE-RSA:+SIGN-RSA-SHA256",
            nullptr));
        // One key for all server sessions, so that a ticket from one connection can be decrypted
        // in the next.
        check(gnutls_session_ticket_key_generate(&ticketKey_));
        check(gnutls_certificate_set_x509_trust_file(client_.get(), setup.root.certificateFile().c_str(),
                                                     GNUTLS_X509_FMT_PEM));
        for (const test::Identity& identity : setup.servers) {
            // Credentials are appended in the setup's order, so the identity given to newServer is
            // the index here.
            check(gnutls_certificate_set_x509_key_file(servers_.emplace_back(newCredentials()).get(),
                                                       identity.certificateFile().c_str(), identity.keyFile().c_str(),
                                                       GNUTLS_X509_FMT_PEM));
        }
    }
    ~Gnutls() override {
        gnutls_priority_deinit(priority_);
        gnutls_free(ticketKey_.data);
    }

    std::unique_ptr<End> newClient(Wire& wire) override {
        auto end = std::make_unique<GnutlsEnd>(GNUTLS_CLIENT | (tickets_ ? 0 : GNUTLS_NO_TICKETS), priority_, client_,
                                               wire, kept_);
        // Makes the handshake itself verify the chain against the client's trusted root and fail
        // otherwise. The null name means that no host name is compared.
        gnutls_session_set_verify_cert(end->session, nullptr, 0);
        // Has to happen before the handshake begins; with nothing kept, the handshake is a full
        // one.
        if (!kept_.empty()) check(gnutls_session_set_data(end->session, kept_.data(), kept_.size()));
        return end;
    }

    std::unique_ptr<End> newServer(Wire& wire, size_t identity) override {
        if (tickets_) {
            // Automatic tickets are turned off, since TicketingEnd sends its own.
            auto end = std::make_unique<TicketingEnd>(GNUTLS_SERVER | GNUTLS_NO_AUTO_SEND_TICKET, priority_,
                                                      servers_[identity], wire, kept_);
            check(gnutls_session_ticket_enable_server(end->session, &ticketKey_));
            return end;
        }
        auto end =
            std::make_unique<GnutlsEnd>(GNUTLS_SERVER | GNUTLS_NO_TICKETS, priority_, servers_[identity], wire, kept_);
        if (ids_) cacheSessions(end->session, sessions_);
        return end;
    }

private:
    const bool tickets_;
    const bool ids_;
    gnutls_priority_t priority_ = nullptr;
    gnutls_datum_t ticketKey_{};
    Credentials client_ = newCredentials();
    std::vector<Credentials> servers_;
    SessionStore sessions_;
    Bytes kept_;
};

}  // namespace

std::unique_ptr<Library> makeGnutls(const Setup& setup) {
    return std::make_unique<Gnutls>(setup);
}

}  // namespace zel::bench
