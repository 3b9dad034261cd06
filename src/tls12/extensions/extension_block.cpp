#include "tls12/extensions/extension_block.h"

#include <bitset>

#include "tls12/extensions/extension_support.h"
#include "tls12/extensions/hello_extensions.h"

namespace zel {
namespace {

using namespace TLSExtnMethod;

constexpr const OBJECT* kMethods[] = {&SA,    &TCA, &LTS,  &MFL, &SNI, &ER,  &CSR, &MCSR, &EC_NC,
                                      &EC_PF, &NPN, &ALPN, &ST,  &ETM, &EMS, &SV,  &RI,   &PADDING};

/// Not the order of the offers: when several replies are missing, the first here is the one refused.
constexpr const OBJECT* kMissingReplyChecks[] = {&ER, &SNI, &EMS, &ETM, &RI};

constexpr size_t kMaxExtensionLength = 0xFFFF;

/// Room for the extensions of a usual hello.
constexpr size_t kUsualBlockSize = 256;

/// Up to this many, each extension's type is compared with those before it; a longer list is marked in a set.
constexpr size_t kComparedOneByOne = 32;

/// One bit for each value of the two-byte type.
using TypeSet = std::bitset<size_t{1} << 8 * sizeof(ExtensionType)>;

std::optional<size_t> firstRepeatInSet(std::span<const ReceivedExtension> extensions) {
    TypeSet seen;
    for (size_t i = 0; i < extensions.size(); ++i) {
        const uint16_t type = toWire(extensions[i].type);
        if (seen.test(type)) return i;
        seen.set(type);
    }
    return std::nullopt;
}

/// The first place whose type came before, if any.
std::optional<size_t> firstRepeat(std::span<const ReceivedExtension> extensions) {
    if (extensions.size() > kComparedOneByOne) return firstRepeatInSet(extensions);
    for (size_t i = 1; i < extensions.size(); ++i) {
        if (std::ranges::find(extensions.first(i), extensions[i].type, &ReceivedExtension::type) !=
            extensions.first(i).end())
            return i;
    }
    return std::nullopt;
}

}  // namespace

void TLSExtnMethod::OBJECT::appendRequest(SSLHandle& handle, Bytes& extensions) const {
    const size_t start = startExtension(extensions, type);
    if (!getExtensionRequest(handle, extensions)) return extensions.resize(start);
    finishExtension(extensions, start);
}

std::span<const TLSExtnMethod::OBJECT* const> extensionMethods() {
    return kMethods;
}

std::span<const TLSExtnMethod::OBJECT* const> missingReplyChecks() {
    return kMissingReplyChecks;
}

const TLSExtnMethod::OBJECT* findExtensionMethod(ExtensionType type) {
    const auto found = std::ranges::find(kMethods, type, &OBJECT::type);
    return found == std::end(kMethods) ? nullptr : *found;
}

ReceivedExtensions::ReceivedExtensions(ByteView block) : block_(block) {
    if (block.empty()) return;
    zelsslData in(block);
    const auto list = in.tryRead<zelsslDissector_Vector<kExtensionLengthSize, ByteView>>();
    if (!list) {
        fault_ = Fault::BadBlockLength;
        wholeList_.reset();
        return;
    }
    decodeList(*list);
    if (fault_ == Fault::BrokenExtension) wholeList_.reset();
    if (in.atEnd()) return;
    // Bytes after the block make all of it unfit; they are only shown.
    fault_ = Fault::BadBlockLength;
    count_ = 0;
    more_.clear();
    firstRepeat_ = kNoRepeat;
}

void ReceivedExtensions::decodeList(ByteView list) {
    wholeList_ = list;
    if (list.empty()) fault_ = Fault::EmptyBlock;

    // The count is of the same whole extensions that the reads below take.
    const size_t count = zelsslProtocolDissector::countWholeExtensions(list);
    const bool spills = count > kInPlaceExtensions;
    if (spills) more_.reserve(count);
    zelsslData in(list);
    // Asked only while there is more, for a failed read costs an exception.
    while (!in.atEnd()) {
        const auto extension = in.tryRead<ReceivedExtension>();
        if (!extension) {
            fault_ = Fault::BrokenExtension;
            break;
        }
        if (spills) {
            more_.push_back(*extension);
        } else {
            inPlace_.at(count_) = *extension;
        }
        ++count_;
    }
    firstRepeat_ = firstRepeat(all()).value_or(kNoRepeat);
}

std::optional<ByteView> ReceivedExtensions::find(ExtensionType type) const {
    const auto extensions = all();
    const auto found = std::ranges::find(extensions, type, &ReceivedExtension::type);
    if (found == extensions.end()) return std::nullopt;
    return found->data;
}

ExtensionWalk::ExtensionWalk(SSLHandle& handle, const ReceivedExtensions& block) : handle_(handle), block_(block) {
    using enum ReceivedExtensions::Fault;
    if (block.fault_ == BadBlockLength) refuse(handle, Alert::DecodeError, "Bad Extension len in handshake content");
    if (block.fault_ == EmptyBlock) refuse(handle, Alert::DecodeError, "Extension Len Bad");
}

const ReceivedExtension* ExtensionWalk::next() {
    if (position_ == block_.count_) {
        if (block_.fault_ == ReceivedExtensions::Fault::BrokenExtension) {
            refuse(handle_, Alert::DecodeError, "Extension Len Bad");
        }
        return nullptr;
    }
    if (position_ == block_.firstRepeat_) refuse(handle_, Alert::IllegalParameter, "Extension repeated");
    return &block_.all()[position_++];
}

Bytes startBlock() {
    Bytes block;
    block.reserve(kUsualBlockSize);
    block.resize(kExtensionLengthSize);
    return block;
}

size_t fillInLength(Bytes& bytes, size_t at) {
    const MutableByteView length = MutableByteView(bytes).subspan(at, kExtensionLengthSize);
    const size_t value = bytes.size() - at - kExtensionLengthSize;
    if (value > kMaxExtensionLength) {
        // What does not fit is refused as by every encoder.
        zelsslWriter(length).writeInteger(value, kExtensionLengthSize);
    }
    writeBigEndian(length, value);
    return value;
}

void finishBlock(Bytes& block, size_t start) {
    if (fillInLength(block, start) == 0) block.resize(start);
}

// Every method passes through these, whether it sends its extension or not, so they write the bytes themselves.
size_t startExtension(Bytes& block, ExtensionType type) {
    const size_t start = block.size();
    const uint16_t code = toWire(type);
    const uint8_t header[kExtensionHeaderSize] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    block.insert(block.end(), std::begin(header), std::end(header));
    return start;
}

void finishExtension(Bytes& block, size_t start) {
    fillInLength(block, start + kExtensionHeaderSize - kExtensionLengthSize);
}

void appendExtension(Bytes& block, ExtensionType type, ByteView data) {
    appendWire(block, type, zelsslDissector_Vector<kExtensionLengthSize, ByteView>(data));
}

void pruneReplyExtensions(Bytes& block, ExtensionType type) {
    const ReceivedExtensions replies(block);
    Bytes kept = startBlock();
    for (const ReceivedExtension& extension : replies.all()) {
        if (extension.type != type) appendExtension(kept, extension.type, extension.data);
    }
    finishBlock(kept);
    block = std::move(kept);
}

}  // namespace zel
