#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

void agree(SSLHandle& handle) {
    handle.handshake->agreed.encryptThenMacNegotiated = true;
    handle.session->encryptThenMAC = true;
}

bool offer(SSLHandle& handle, Bytes&) {
    const ZelSSLSession& session = *handle.session;
    const bool wanted = session.isNew ? handle.settings().d_encryptThenMacClientEnable : session.encryptThenMAC;
    if (!wanted) return false;
    handle.handshake->encryptThenMacRequested = true;
    return true;
}

void checkReply(SSLHandle& handle, ByteView data) {
    const ZelSSLSession& session = *handle.session;
    const bool requested = session.isNew ? handle.handshake->encryptThenMacRequested : session.encryptThenMAC;
    if (!requested) {
        refuse(handle, Alert::UnsupportedExtension,
               session.isNew ? "ETM Extension not requested" : "Extension not requested");
    }
    if (!data.empty()) refuse(handle, Alert::DecodeError, "ETM Length Not valid as it must be an empty reply");
    agree(handle);
}

bool answer(SSLHandle& handle, ByteView, Bytes&) {
    const ZelSSLSession& session = *handle.session;
    if (session.isNew && !handle.settings().d_encryptThenMacServerEnable) return false;
    if (!session.isNew && !session.encryptThenMAC) ZEL_TRACE_ERROR("upgrade to ETM request");
    handle.handshake->encryptThenMacRequested = true;
    agree(handle);
    return true;
}

void checkMissing(SSLHandle& handle) {
    const ZELSSLConnSettings& settings = handle.settings();
    requireReply(
        handle,
        (settings.d_encryptThenMacCritical && settings.d_encryptThenMacClientEnable) || handle.session->encryptThenMAC,
        Result::fromCode(ZEL_ERROR_NO_ENCRYPTTHENMAC_EXTENSION), "Did not get ETM Extension Reply from Server");
}

}  // namespace

const OBJECT ETM{ExtensionType::EncryptThenMac, Protocol::Tls10, offer, checkReply, answer, checkMissing};

}  // namespace zel::TLSExtnMethod
