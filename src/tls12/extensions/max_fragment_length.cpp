#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

/// Nothing if the client asks for no limit.
std::optional<uint8_t> codeToOffer(const SSLHandle& handle) {
    const ZelSSLSession& session = *handle.session;
    const size_t size = session.isNew ? handle.environment().d_maxFragmentSize : session.maxFragmentLength;
    const auto found = std::ranges::find(kMaxFragmentLengths, size);
    if (found == std::end(kMaxFragmentLengths)) return std::nullopt;
    return static_cast<uint8_t>(found - kMaxFragmentLengths + 1);
}

void agree(SSLHandle& handle, ByteView data, const char* textIfWrongLength) {
    if (data.size() != 1) refuse(handle, Alert::DecodeError, textIfWrongLength);
    const uint8_t code = data[0];
    if (code < 1 || code > std::size(kMaxFragmentLengths)) refuse(handle, Alert::IllegalParameter, "MFL Not valid");
    handle.session->maxFragmentLength = kMaxFragmentLengths[code - 1];
}

bool offer(SSLHandle& handle, Bytes& out) {
    const auto code = codeToOffer(handle);
    if (!code) return false;
    return sendWire(out, *code);
}

void checkReply(SSLHandle& handle, ByteView data) {
    if (!codeToOffer(handle)) refuse(handle, Alert::UnsupportedExtension, "MFL Extension not requested");
    agree(handle, data, "MFL Not valid");
    ZEL_TRACE_INFO("MFL set to : ", handle.session->maxFragmentLength);
}

bool answer(SSLHandle& handle, ByteView data, Bytes& out) {
    if (!handle.session->isNew) return false;
    agree(handle, data, "MFL Length Not valid");
    return sendWire(out, data);
}

}  // namespace

const OBJECT MFL{ExtensionType::MaxFragmentLength, Protocol::Tls10, offer, checkReply, answer};

}  // namespace zel::TLSExtnMethod
