#pragma once

#include <bitset>
#include <optional>
#include <span>

#include "tls12/extensions/extension_method.h"
#include "wire/data.h"

namespace zel {

/// The width of a block's length, and of the length of each extension in it.
constexpr size_t kExtensionLengthSize = 2;
constexpr size_t kExtensionHeaderSize = 4;
constexpr size_t kMaxExtensionBlockSize = kExtensionLengthSize + 0xFFFF;

/// Every method, in the order in which a client makes its offers.
std::span<const TLSExtnMethod::OBJECT* const> extensionMethods();
/// Null for an unknown type.
const TLSExtnMethod::OBJECT* findExtensionMethod(ExtensionType type);

struct ReceivedExtension {
    ExtensionType type;
    ByteView data;
};

/// Steps through a peer's block in wire order, and refuses the hello on reaching a place where it is malformed, or an
/// extension of a type that came before (RFC 5246, section 7.4.1.4).
class ExtensionWalk {
public:
    ExtensionWalk(SSLHandle& handle, ByteView block);

    /// Nothing after the last one.
    std::optional<ReceivedExtension> next();

private:
    SSLHandle& handle_;
    ByteView rest_;
    /// One bit for each value of the two-byte type.
    std::bitset<size_t{1} << 8 * sizeof(ExtensionType)> seen_;
};

/// The data of the first extension of a type. Looks no further than the block is well formed.
std::optional<ByteView> findExtension(ByteView block, ExtensionType type);

/// A block without extensions, which `finishBlock` completes once they have been appended.
Bytes startBlock();
/// Fills in the length, or empties a block that nothing was appended to.
void finishBlock(Bytes& block);
void appendExtension(Bytes& block, ExtensionType type, ByteView data);

}  // namespace zel
