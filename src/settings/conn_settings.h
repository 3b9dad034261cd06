#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/copy_on_write.h"
#include "common/protocol.h"
#include "negotiation/cipher_suite.h"
#include "negotiation/protocol_name_list.h"
#include "platform/base/bytes.h"
#include "settings/default_callbacks.h"
#include "settings/server_name_key_map.h"
#include "zelssl.h"

namespace zel {

/// The options that a socket copies from its environment when it is opened, and may then override.
struct ZELSSLConnSettings {
    bool isServer() const { return d_sessionType != ZEL_CLIENT_SESSION; }

    int d_sessionType = ZEL_CLIENT_SESSION;

    // Versions and suites
    ProtocolMask d_protocolMask = ProtocolMask::of(Protocol::Ssl2, Protocol::Ssl3, Protocol::Tls10, Protocol::Tls11);
    CipherSuite d_cipherSuite;
    bool d_sslv2HelloEnable = true;
    bool d_sslv2HelloServerEnable = true;
    bool d_supportedVersionClientEnable = false;
    bool d_supportedVersionServerEnable = true;
    bool d_tls12SafeCurvesEnable = false;
    bool d_sendEmptyKeyShare = false;

    // The own key
    std::string d_keyringLabel;
    std::vector<std::string> d_keyringLabelList;
    std::vector<std::string> d_extendedKeyUsageFilter;
    bool d_clientDefaultCertEnable = false;
    bool d_certificateMessageNoRoot = false;
    bool d_certificateMessageNoChain = false;

    // The peer
    bool d_allowUnauthenticatedResume = false;
    bool d_postHandshakeAuthEnable = false;
    bool d_useValidationEvents = false;
    uint32_t d_minRsaKeySize = 0;
    bool d_minRsaKeySizeSet = false;
    std::vector<std::string> d_hostUriRefIds;
    /// The reference identity that waits for its pinned chain.
    std::string d_hostPinUriRefId;
    /// Chain bytes to reference identity.
    CopyOnWrite<std::map<std::string, std::string>> d_hostPinnedChains;

    // Transport
    uint64_t d_skioTimeout = 0;
    /// Let the socket mutex go while a call waits in the transport.
    bool d_useSessionProtectionIO = true;
    bool d_useVknDefaultIoCallbacks = false;
    int d_dtlsPmtu = -1;

    // Callbacks. Only the first two are never null.
    zel_read_callback d_ioRead = defREAD;
    zel_write_callback d_ioWrite = defWRITE;
    zel_get_peer_id_callback d_ioGetPeerId = nullptr;
    zel_set_socket_options_callback d_ioSetSocketOptions = nullptr;
    zel_would_block_callback d_ioWouldBlock = nullptr;
    zel_dtls_read_callback d_dtlsIoRead = nullptr;
    zel_dtls_write_callback d_dtlsIoWrite = nullptr;
    zel_handle_callback d_cipherSessionReset = nullptr;
    zel_cipher_highwater_callback d_cipherHighwaterCallback = nullptr;
    zel_reset_session_type_callback d_resetSessionTypeCallback = nullptr;
    zel_pkcs11_callbacks d_pkcs11Callback{};

    // Extensions
    Bytes d_serverNameRequest;
    bool d_serverNameRequestCritical = false;
    bool d_serverNameRequestOnResume = true;
    bool d_serverNameListCritical = false;
    CopyOnWrite<ZELServerNameKeyMap> d_serverNameKeyMap;
    ZELAPIList_NPN d_npnList;
    ZELAPIList_ALPN d_alpnList;
    bool d_encryptThenMacClientEnable = false;
    bool d_encryptThenMacServerEnable = true;
    bool d_encryptThenMacCritical = false;
    bool d_extendedMasterSecretClientEnable = false;
    bool d_extendedMasterSecretServerEnable = true;
    bool d_extendedMasterSecretCritical = false;
    bool d_longTermSupport = false;
    bool d_longTermSupportCritical = false;
    bool d_tcaEnable = false;
    uint32_t d_tcaIdType = 0;

    // The post-quantum mode: one switch, and four results of the handshake
    bool d_pqcDemoEnable = false;
    bool d_pqcDemoNegotiated = false;
    bool d_pqcDemoFallback = false;
    bool d_pqcDemoCertFallback = false;
    bool d_pqcDemoPqcCertNegotiated = false;
};

}  // namespace zel
