#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

bool offer(SSLHandle& handle, Bytes& out) {
    if (!handle.environment().d_paddingEnable || handle.protocol().traits().datagram) return false;
    const auto padding = SSLV3Extension_PADDING::forHello(handle.handshake->clientHelloLength);
    if (!padding) return false;
    return sendWire(out, *padding);
}

void checkReply(SSLHandle&, ByteView) {
    ZEL_TRACE_INFO("Reply not allowed but ignored");
}

bool answer(SSLHandle& handle, ByteView data, Bytes&) {
    readFormat<SSLV3Extension_PADDING>(
        handle, data, handle.environment().d_paddingEnable ? "PADDING Not correct" : "PADDING Not valid");
    return false;
}

}  // namespace

const OBJECT PADDING{ExtensionType::Padding, Protocol::Tls10, offer, checkReply, answer};

}  // namespace zel::TLSExtnMethod
