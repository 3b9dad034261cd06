#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "settings/connection_slot.h"
#include "settings/env_handle.h"
#include "settings/soc_mutex.h"

namespace zel {

class ZELKeyRecord;
class ZELVALManager;

enum class SocketState {
    Opened,
    /// A handshake was started; it has finished or failed.
    Started,
    HandshakeWantsRead,
    HandshakeWantsWrite,
    HandshakeWantsValidation,
    HandshakeWantsCall,
    OperationWantsRead,
    OperationWantsWrite,
};

/// What a client needs while it chooses its certificate, and a server while its post-handshake CertificateRequest
/// messages await their answers. Few sockets need any of it, so it is made when first needed.
struct CertificateChoice {
    std::vector<std::string> d_candidateKeyLabels;
    std::vector<std::string> d_serverIssuerNames;
    /// The keys found on tokens; the connection's own key may be one of them.
    std::vector<std::shared_ptr<const ZELKeyRecord>> d_keyVector;
    /// The post-handshake CertificateRequest messages that await their answer.
    std::vector<Bytes> d_certRequests;
};

/// What a socket handle points at. It is shared, so that a call or a queued validation can outlast the close.
struct ZELSSLSocHandle : HandleHeader, std::enable_shared_from_this<ZELSSLSocHandle> {
    static constexpr std::string_view kEyeCatcher = "ZELSOC";
    static constexpr size_t kMaxCertRequests = 4;

    explicit ZELSSLSocHandle(ZELSSLEnvHandle& environment)
        : HandleHeader(kEyeCatcher),
          d_env(environment),
          d_settings(environment.d_settings),
          d_sslHandle(environment.d_useSocMutex),
          d_socMutex(!environment.d_useSocMutex) {}
    ZELSSLSocHandle(const ZELSSLSocHandle&) = delete;
    ZELSSLSocHandle& operator=(const ZELSSLSocHandle&) = delete;
    ~ZELSSLSocHandle() { delete d_certificateChoice.load(std::memory_order_relaxed); }

    /// What the callbacks are given: the address of the user data, or null.
    void* userData() { return d_userData.empty() ? nullptr : d_userData.data(); }

    /// Made on first use. A server makes it for a post-handshake request while another thread may look for a key, so
    /// the part is published whole: a reader sees it complete or not at all.
    CertificateChoice& certificateChoice() {
        if (CertificateChoice* const choice = certificateChoiceIfAny()) return *choice;
        auto made = std::make_unique<CertificateChoice>();
        CertificateChoice* expected = nullptr;
        if (d_certificateChoice.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
            return *made.release();
        }
        return *expected;
    }
    /// Null until first used: a reader that finds none makes none.
    CertificateChoice* certificateChoiceIfAny() { return d_certificateChoice.load(std::memory_order_acquire); }
    const CertificateChoice* certificateChoiceIfAny() const {
        return d_certificateChoice.load(std::memory_order_acquire);
    }

    ZELSSLEnvHandle& d_env;
    ZELSSLConnSettings d_settings;
    SocketState d_state = SocketState::Opened;
    /// The application's reference, from open to close.
    std::shared_ptr<ZELSSLSocHandle> d_self;
    /// Made when the handshake starts.
    ConnectionSlot d_sslHandle;

    ZELSSLSOCMutex d_socMutex;
    /// Set as the close lets the mutex go: from then on a call finds no mutex to take.
    std::atomic<bool> d_mutexRetired = false;
    /// One reading and one writing call may be inside the socket at a time.
    std::atomic<bool> d_readerInside = false;
    std::atomic<bool> d_writerInside = false;
    /// While the application's callback runs, the key label may be set although the handshake has begun.
    bool d_inClientCertCallback = false;

    int d_fd = 0;
    SecretBytes d_userData;
    std::string d_peerId;
    /// What the attribute getters have handed out; made when first needed.
    std::shared_ptr<AttributeReadout> d_readout;

    /// Owned: see `certificateChoice`.
    std::atomic<CertificateChoice*> d_certificateChoice = nullptr;

    // Alerts; the last one sent or received gives the level and description
    bool d_alertReceived = false;
    bool d_alertSent = false;
    AlertLevel d_alertLevel{};
    Alert d_alertDescription{};

    // Certificate validation
    /// A validation worker may write it while the application reads it.
    std::atomic<int> d_lastValidationError = 0;
    std::shared_ptr<ZELVALManager> d_valManagerPtr;
    CertificateExpiryWatch d_certExpiry;
};

/// The socket behind a handle, or null if it is not one.
inline ZELSSLSocHandle* asSocket(zel_handle handle) {
    return HandleHeader::matches(handle, ZELSSLSocHandle::kEyeCatcher) ? static_cast<ZELSSLSocHandle*>(handle)
                                                                       : nullptr;
}

/// The environment behind a handle, or that of the socket behind it; null if it is neither.
inline ZELSSLEnvHandle* environmentOf(zel_handle handle) {
    ZELSSLSocHandle* socket = asSocket(handle);
    return socket ? &socket->d_env : asEnvironment(handle);
}

}  // namespace zel
