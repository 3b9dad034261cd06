#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

bool offer(SSLHandle& handle, Bytes& out) {
    const ZELSSLConnSettings& settings = handle.settings();
    if (!settings.d_supportedVersionClientEnable) return false;

    zelsslDissector_List<1, ProtocolVersion> versions;
    for (const Protocol protocol : {Protocol::Tls12, Protocol::Tls11, Protocol::Tls10, Protocol::Ssl3}) {
        if (settings.d_protocolMask.has(protocol)) versions.push_back(traitsOf(protocol).wire);
    }
    if (versions.empty()) throw ZELSSLException(Error::InvalidState, "No supported version from the api.");
    return sendWire(out, versions);
}

void checkReply(SSLHandle& handle, ByteView) {
    refuse(handle, Alert::IllegalParameter, "SV Extension in server hello");
}

}  // namespace

// A server has used the list to choose its version long before it answers any extension.
const OBJECT SV{ExtensionType::SupportedVersions, Protocol::Tls10, offer, checkReply, nullptr};

}  // namespace zel::TLSExtnMethod
