#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

bool offer(SSLHandle& handle, Bytes&) {
    const ZelSSLSession& session = *handle.session;
    const bool wanted =
        session.isNew ? handle.settings().d_extendedMasterSecretClientEnable : session.extendedMasterSecret;
    if (!wanted) return false;
    handle.handshake->extendedMasterSecretOffered = true;
    return true;
}

void checkReply(SSLHandle& handle, ByteView data) {
    ZelSSLSession& session = *handle.session;
    const bool requested = session.isNew ? handle.handshake->extendedMasterSecretOffered : session.extendedMasterSecret;
    if (!requested) refuse(handle, Alert::UnsupportedExtension, "EMS Extension not requested");
    if (!data.empty()) refuse(handle, Alert::DecodeError, "EMS Length Not valid as it must be an empty reply");
    session.extendedMasterSecret = true;
}

bool answer(SSLHandle& handle, ByteView, Bytes&) {
    ZelSSLSession& session = *handle.session;
    if (session.isNew) session.extendedMasterSecret = handle.settings().d_extendedMasterSecretServerEnable;
    if (!session.extendedMasterSecret) return false;
    handle.handshake->extendedMasterSecretOffered = true;
    return true;
}

/// A session that has the extended master secret never goes without it.
void checkMissing(SSLHandle& handle) {
    const ZELSSLConnSettings& settings = handle.settings();
    requireReply(handle,
                 (settings.d_extendedMasterSecretCritical && settings.d_extendedMasterSecretClientEnable) ||
                     handle.session->extendedMasterSecret,
                 Result::fromCode(ZEL_ERROR_NO_EXTENDEDMASTERSECRET_EXTENSION),
                 "Did not get EMS Extension Reply from Server");
}

}  // namespace

const OBJECT EMS{ExtensionType::ExtendedMasterSecret, Protocol::Tls10, offer, checkReply, answer, checkMissing};

}  // namespace zel::TLSExtnMethod
