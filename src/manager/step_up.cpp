/*
 * Moves a client from an export suite to the step-up suites through a second handshake on the same
 * connection.
 */
#include "environment/context.h"
#include "manager/protocol_manager.h"

namespace zel {

Result renegotiateForStepUp(SSLHandle& handle) {
    const bool oldVersion = handle.speaks(Protocol::Ssl3) || handle.speaks(Protocol::Tls10);
    if (handle.isServer || !oldVersion || !handle.stepUpApproved) return {};
    const std::optional<SSLCipherSpec> spec = DecodeCipherSuite(handle.agreed.negotiatedCipher, *handle.agreed.version);
    if (!spec || spec->exportKind == ExportKind::Ordinary) return {};

    // Taken out before the second handshake, so a later lookup in the cache cannot find the export
    // session.
    handle.context.sidCache().Delete(*handle.session);
    handle.session->isNew = true;
    handle.settings().d_cipherSuite.setStepUpCipherSpecs();
    return handle.protocol().ReHandshake();
}

}  // namespace zel
