#include "environment/context.h"
#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

constexpr size_t kMinSize = 2;
constexpr size_t kMaxSize = 0xFFFF;

void recordInNewSession(SSLHandle& handle, size_t length) {
    handle.session->extendedRandomLength = length;
    handle.session->extendedRandom = handle.environment().d_extendedRandomCritical;
}

bool offer(SSLHandle& handle, Bytes& out) {
    const ZelSSLSession& session = *handle.session;
    const size_t size = session.isNew ? handle.environment().d_extendedRandomSize : session.extendedRandomLength;
    if (size == 0) return false;
    if (size > kMaxSize) throw ZELSSLException(ZEL_INVALID_PARAMETER, "The extended random does not fit the hello");
    return sendWire(out, handle.handshake->clientExtendedRandom = handle.context.factory().randomBytes(size));
}

void checkReply(SSLHandle& handle, ByteView data) {
    const size_t requested = handle.handshake->clientExtendedRandom.size();
    if (requested == 0) refuse(handle, Alert::UnsupportedExtension, "ER Extension not requested");
    if (data.size() < kMinSize) refuse(handle, Alert::DecodeError, "ER Length Not valid");
    if (data.size() < requested) refuse(handle, Alert::IllegalParameter, "ER Length Not as requested");
    handle.handshake->serverExtendedRandom = toBytes(data);
    if (handle.session->isNew) recordInNewSession(handle, requested);
}

bool answer(SSLHandle& handle, ByteView data, Bytes& out) {
    const ZELSSLEnvHandle& environment = handle.environment();
    if (data.size() < kMinSize) refuse(handle, Alert::DecodeError, "ER Length Not valid");
    if (environment.d_extendedRandomCritical && data.size() < environment.d_extendedRandomSize) {
        refuse(handle, Alert::IllegalParameter, "ER Length Not valid");
    }
    if (handle.session->isNew) {
        recordInNewSession(handle, data.size());
    } else if (data.size() != handle.session->extendedRandomLength) {
        refuse(handle, Alert::UnsupportedExtension, "ER Extension not previously requested");
    }
    handle.handshake->clientExtendedRandom = toBytes(data);
    return sendWire(out, handle.handshake->serverExtendedRandom = handle.context.factory().randomBytes(data.size()));
}

void checkMissing(SSLHandle& handle) {
    requireReply(handle, handle.environment().d_extendedRandomCritical, Error::BadMessage,
                 "Did not get ER Reply from Server");
}

}  // namespace

const OBJECT ER{ExtensionType::ExtendedRandom, Protocol::Tls10, offer, checkReply, answer, checkMissing};

}  // namespace zel::TLSExtnMethod
