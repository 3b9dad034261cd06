/*
 * Reads and writes lists of extensions, each a type, a 2-byte length and data. Plain and
 * length-prefixed lists share `decodeEntries`, which copies the input once and points every
 * extension into that copy. SSLV3HelloExtensions adds just the outer length.
 */
#include "wire/tls12/extension_list.h"

#include <utility>

#include "wire/trace.h"

namespace zel::zelsslProtocolDissector {

const SSLV3SingleExtension* SSLV3ExtensionList::find(ExtensionType type) const {
    const auto found = std::ranges::find(*this, type, &SSLV3SingleExtension::extension_type);
    return found == end() ? nullptr : &*found;
}

SSLV3SingleExtension* SSLV3ExtensionList::find(ExtensionType type) {
    // `as_const` picks the const overload; without it this function would call itself. Casting the
    // const away is allowed because the list is not const here.
    return const_cast<SSLV3SingleExtension*>(std::as_const(*this).find(type));
}

size_t countWholeExtensions(ByteView list) {
    constexpr size_t kTypeSize = 2;
    constexpr size_t kLengthSize = 2;
    size_t count = 0;
    while (list.size() >= kTypeSize + kLengthSize) {
        const size_t length = readBigEndian(list.subspan(kTypeSize, kLengthSize));
        // The loop condition keeps this subtraction from wrapping. With 5 bytes left and a length
        // of 2, only 1 byte follows the header, so counting stops.
        if (list.size() - kTypeSize - kLengthSize < length) break;
        list = list.subspan(kTypeSize + kLengthSize + length);
        ++count;
    }
    return count;
}

void SSLV3ExtensionList::decodeEntries(zelsslData& in, std::string_view entryTrace) {
    clear();
    const ByteView list = in.remaining();
    reserve(countWholeExtensions(list));
    if (list.empty()) return;
    // One copy of the list, which its extensions borrow from.
    const std::shared_ptr<uint8_t[]> block = std::make_shared_for_overwrite<uint8_t[]>(list.size());
    std::copy(list.begin(), list.end(), block.get());
    while (!in.atEnd()) {
        const ZELFunctionTrace traced(__FILE__, __LINE__, entryTrace, traceComponentIf(!entryTrace.empty()));
        const auto type = in.read<ExtensionType>();
        const ByteView data = in.readVector(2);
        // The data's offset in the input is also its offset in the copy: the first extension's
        // data starts at 4.
        const ByteView copy(block.get() + (data.data() - list.data()), data.size());
        push_back({type, ExtensionData(block, copy)});
    }
}

void SSLV3ExtensionList::encode(zelsslWriter& out) const {
    for (const auto& extension : *this) out.encode(extension);
}

void SSLV3ExtensionList::decodeBlock(zelsslData& in) {
    zelsslData block(in.atEnd() ? ByteView() : in.readVector(2));
    decode(block);
}

void SSLV3HelloExtensions::decode(zelsslData& in) {
    decodeBlock(in);
}

void SSLV3HelloExtensions::encode(zelsslWriter& out) const {
    // The qualified call writes the bare entries; an unqualified one would recurse.
    if (!empty()) out.writeVector(2, [&] { SSLV3ExtensionList::encode(out); });
}

}  // namespace zel::zelsslProtocolDissector
