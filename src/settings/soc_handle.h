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

    /// What the callbacks are given: the address of the user data, or null.
    void* userData() { return d_userData.empty() ? nullptr : d_userData.data(); }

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

    int d_fd = 0;
    SecretBytes d_userData;
    std::string d_peerId;
    /// What the attribute getters have handed out; made when first needed.
    std::shared_ptr<AttributeReadout> d_readout;

    // Choosing a client certificate
    /// While the application's callback runs, the key label may be set although the handshake has begun.
    bool d_inClientCertCallback = false;
    std::vector<std::string> d_candidateKeyLabels;
    std::vector<std::string> d_serverIssuerNames;
    /// The keys found on tokens; the connection's own key may be one of them.
    std::vector<std::shared_ptr<const ZELKeyRecord>> d_keyVector;

    // Alerts; the last one sent or received gives the level and description
    bool d_alertReceived = false;
    bool d_alertSent = false;
    AlertLevel d_alertLevel{};
    Alert d_alertDescription{};

    // Certificate validation
    std::shared_ptr<ZELVALManager> d_valManagerPtr;
    /// A validation worker may write it while the application reads it.
    std::atomic<int> d_lastValidationError = 0;
    CertificateExpiryWatch d_certExpiry;

    /// The post-handshake CertificateRequest messages that await their answer.
    std::vector<Bytes> d_certRequests;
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
