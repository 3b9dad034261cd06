#pragma once

#include <string_view>

#include "common/result.h"
#include "platform/base/bytes.h"

namespace zel {

struct SSLHandle;
struct ZELSSLSocHandle;
class ZELContext;
class ZELKeyRecord;

/// Makes the key with this label the connection's `keyRecord` (null if there is none), and tells the socket's expiry
/// callbacks about it. A client always succeeds; a server fails if the key is missing, unusable or out of date.
Result cms_setSSLKey(std::string_view label, SSLHandle& connection);

/// The key whose certificate the application asks for, on a socket if one is given; null if there is none.
const ZELKeyRecord* cms_getCertByLabel(const ZELContext& context, std::string_view label,
                                       const ZELSSLSocHandle* socket);

/// What the session of a server that received a name is.
enum class NamedSession { New, ResumedWithSameName, ResumedWithOtherName };

enum class ServerNameMatch {
    /// The server has no names configured.
    NoMap,
    NotFound,
    /// The name's labels are now the socket's `d_keyringLabelList`, and the last one's key is installed. A session
    /// resumed with the same name only takes the first, unchecked.
    Installed,
    KeyUnusable,
};

/// Server: notes the name that the client sent as the connection's `serverName`, and installs the keys configured for
/// it. The session, the alerts and the trace lines for `NoMap` and `NotFound` are the caller's.
ServerNameMatch installKeysForServerName(SSLHandle& connection, std::string_view name,
                                         NamedSession session = NamedSession::New);

/// Client: lets the application's callback, if there is one, choose the key that answers a CertificateRequest. The
/// `caNames` are DER names, each behind a 2-byte length. Gives `Error::CoreBadCertificate` if the application refuses.
Result cms_processServerIssuersList(SSLHandle& connection, ByteView caNames);

}  // namespace zel
