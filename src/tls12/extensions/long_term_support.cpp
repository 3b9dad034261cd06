#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

void applyProfile(SSLHandle& handle) {
    ZELSSLConnSettings& settings = handle.settings();
    (handle.isServer ? settings.d_sslv2HelloServerEnable : settings.d_sslv2HelloEnable) = false;
    settings.d_protocolMask.clear(Protocol::Ssl2, Protocol::Ssl3, Protocol::Tls10, Protocol::Tls11);
    settings.d_cipherSuite.pruneNonLTSCipherSpecs();
    handle.handshake->agreed.ltsNegotiated = true;
    handle.session->longTermSupport = true;
}

bool offer(SSLHandle& handle, Bytes&) {
    if (!handle.settings().d_longTermSupport) return false;
    handle.handshake->ltsOffered = true;
    return true;
}

void checkReply(SSLHandle& handle, ByteView data) {
    if (!handle.handshake->ltsOffered) refuse(handle, Alert::UnsupportedExtension, "LTS Extension not requested");
    if (!data.empty()) refuse(handle, Alert::DecodeError, "LTS Not valid");
    applyProfile(handle);
}

bool answer(SSLHandle& handle, ByteView data, Bytes&) {
    if (!data.empty()) refuse(handle, Alert::DecodeError, "LTS Length Not valid");
    handle.handshake->ltsOffered = true;
    if (!handle.settings().d_longTermSupport) return false;
    applyProfile(handle);
    return true;
}

}  // namespace

const OBJECT LTS{ExtensionType::LongTermSupport, Protocol::Tls12, offer, checkReply, answer};

}  // namespace zel::TLSExtnMethod
