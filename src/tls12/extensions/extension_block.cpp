#include "tls12/extensions/extension_block.h"

#include "tls12/extensions/extension_support.h"
#include "tls12/extensions/hello_extensions.h"

namespace zel {
namespace {

using namespace TLSExtnMethod;

constexpr const OBJECT* kMethods[] = {&SA,    &TCA, &LTS,  &MFL, &SNI, &ER,  &CSR, &MCSR, &EC_NC,
                                      &EC_PF, &NPN, &ALPN, &ST,  &ETM, &EMS, &SV,  &RI,   &PADDING};

/// Room for the extensions of a usual hello.
constexpr size_t kUsualBlockSize = 256;

/// Takes one whole extension off the front of `rest`, if there is one.
std::optional<ReceivedExtension> takeExtension(ByteView& rest) {
    if (rest.size() < kExtensionHeaderSize) return std::nullopt;
    zelsslData in(rest);
    const auto type = in.read<ExtensionType>();
    const auto length = in.read<uint16_t>();
    if (length > in.getRemainingLength()) return std::nullopt;
    const ReceivedExtension extension{type, in.readOpaque(length)};
    rest = in.remaining();
    return extension;
}

ByteView extensionsOf(ByteView block) {
    return wholeVector(block, kExtensionLengthSize).value_or(ByteView());
}

}  // namespace

void TLSExtnMethod::OBJECT::appendRequest(SSLHandle& handle, Bytes& extensions) const {
    if (const Data offer = getExtensionRequest(handle)) appendExtension(extensions, type, *offer);
}

std::span<const TLSExtnMethod::OBJECT* const> extensionMethods() {
    return kMethods;
}

const TLSExtnMethod::OBJECT* findExtensionMethod(ExtensionType type) {
    const auto found = std::ranges::find(kMethods, type, &OBJECT::type);
    return found == std::end(kMethods) ? nullptr : *found;
}

ExtensionWalk::ExtensionWalk(SSLHandle& handle, ByteView block) : handle_(handle) {
    const auto extensions = wholeVector(block, kExtensionLengthSize);
    if (!extensions) refuse(handle, Alert::DecodeError, "Bad Extension len in handshake content");
    if (extensions->empty()) refuse(handle, Alert::DecodeError, "Extension Len Bad");
    rest_ = *extensions;
}

std::optional<ReceivedExtension> ExtensionWalk::next() {
    const auto extension = takeExtension(rest_);
    if (!extension && !rest_.empty()) refuse(handle_, Alert::DecodeError, "Extension Len Bad");
    if (!extension) return extension;
    const uint16_t type = toWire(extension->type);
    if (seen_.test(type)) refuse(handle_, Alert::IllegalParameter, "Extension repeated");
    seen_.set(type);
    return extension;
}

std::optional<ByteView> findExtension(ByteView block, ExtensionType type) {
    ByteView rest = extensionsOf(block);
    while (const auto extension = takeExtension(rest)) {
        if (extension->type == type) return extension->data;
    }
    return std::nullopt;
}

Bytes startBlock() {
    Bytes block;
    block.reserve(kUsualBlockSize);
    block.resize(kExtensionLengthSize);
    return block;
}

void finishBlock(Bytes& block) {
    const size_t length = block.size() - kExtensionLengthSize;
    writeBigEndian(MutableByteView(block).first(kExtensionLengthSize), length);
    if (length == 0) block.clear();
}

void appendExtension(Bytes& block, ExtensionType type, ByteView data) {
    appendWire(block, type, zelsslDissector_Vector<kExtensionLengthSize, ByteView>(data));
}

void pruneReplyExtensions(Bytes& block, ExtensionType type) {
    Bytes kept = startBlock();
    ByteView rest = extensionsOf(block);
    while (const auto extension = takeExtension(rest)) {
        if (extension->type != type) appendExtension(kept, extension->type, extension->data);
    }
    finishBlock(kept);
    block = std::move(kept);
}

}  // namespace zel
