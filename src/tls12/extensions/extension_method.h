#pragma once

#include <optional>

#include "common/protocol.h"
#include "platform/base/bytes.h"

namespace zel {

struct SSLHandle;

namespace TLSExtnMethod {

/// The rules of one hello extension up to TLS 1.2. A step that is null has nothing to do. A step that refuses the
/// peer's extension sends a fatal alert and throws. TLS 1.3 has the same steps, with one `tls13ExtnProcessor` for each
/// message that carries the extension.
struct OBJECT {
    ExtensionType type;
    /// The first version that knows the extension.
    Protocol since;
    /// Client: appends what follows the offer's type and length to the block, and answers whether it makes one. One
    /// that it does not make leaves the block as it was.
    bool (*getExtensionRequest)(SSLHandle&, Bytes& block);
    /// Client: checks the server's reply and records what it agrees.
    void (*parseExtensionReply)(SSLHandle&, ByteView data);
    /// Server: checks the offer, records what it agrees, and appends what follows the reply's type and length to the
    /// block, answering whether it sends one. One that it does not send leaves the block as it was.
    bool (*parseExtensionRequest)(SSLHandle&, ByteView data, Bytes& block);
    /// Client: judges a ServerHello without the extension.
    void (*checkMissing)(SSLHandle&) = nullptr;

    /// Appends the whole offer, type and length included, if the connection makes one.
    void appendRequest(SSLHandle& handle, Bytes& extensions) const;
};

extern const OBJECT ALPN;     ///< application_layer_protocol_negotiation (RFC 7301)
extern const OBJECT CSR;      ///< status_request (RFC 6066)
extern const OBJECT EC_NC;    ///< elliptic_curves (RFC 8422)
extern const OBJECT EC_PF;    ///< ec_point_formats (RFC 8422)
extern const OBJECT EMS;      ///< extended_master_secret (RFC 7627)
extern const OBJECT ER;       ///< extended random
extern const OBJECT ETM;      ///< encrypt_then_mac (RFC 7366)
extern const OBJECT LTS;      ///< long_term_support
extern const OBJECT MCSR;     ///< status_request_v2 (RFC 6961)
extern const OBJECT MFL;      ///< max_fragment_length (RFC 6066)
extern const OBJECT NPN;      ///< next_protocol_negotiation
extern const OBJECT PADDING;  ///< padding (RFC 7685)
extern const OBJECT RI;       ///< renegotiation_info (RFC 5746)
extern const OBJECT SA;       ///< signature_algorithms (RFC 5246)
extern const OBJECT SNI;      ///< server_name (RFC 6066)
extern const OBJECT ST;       ///< session_ticket (RFC 5077)
extern const OBJECT SV;       ///< supported_versions (RFC 8446), in a hello without TLS 1.3
extern const OBJECT TCA;      ///< trusted_ca_keys

}  // namespace TLSExtnMethod
}  // namespace zel
