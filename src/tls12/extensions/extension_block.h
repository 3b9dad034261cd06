#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "tls12/extensions/extension_method.h"
#include "wire/dissector.h"

namespace zel {

/// The width of a block's length, and of the length of each extension in it.
constexpr size_t kExtensionLengthSize = 2;
constexpr size_t kExtensionHeaderSize = 4;
constexpr size_t kMaxExtensionBlockSize = kExtensionLengthSize + 0xFFFF;

/// Every method, in the order in which a client makes its offers.
std::span<const TLSExtnMethod::OBJECT* const> extensionMethods();
/// Every method that has a `checkMissing` step, in the order in which a client judges the replies that a ServerHello
/// lacks. A method with the step that is not here is never asked.
std::span<const TLSExtnMethod::OBJECT* const> missingReplyChecks();
/// Null for an unknown type.
const TLSExtnMethod::OBJECT* findExtensionMethod(ExtensionType type);

struct ReceivedExtension {
    ExtensionType type{};
    /// Borrowed from the message.
    zelsslDissector_Vector<kExtensionLengthSize, ByteView> data;
    ZEL_FIELDS(type, data)
};

/// A peer's block, decoded once: its extensions in wire order, as far as it is well formed. A block that is malformed
/// is refused only when it is walked, so that what comes before the fault is handled as it comes; a look-up sees
/// what stands before the fault.
class ReceivedExtensions {
public:
    /// `block` is the extensions field with its length, and whatever follows it; empty if the hello has none.
    explicit ReceivedExtensions(ByteView block);

    /// Whether the hello has a block at all.
    bool present() const { return !block_.empty(); }
    /// The block as it stands on the wire.
    ByteView bytes() const { return block_; }
    /// The data of the first extension of a type.
    std::optional<ByteView> find(ExtensionType type) const;
    bool contains(ExtensionType type) const { return find(type).has_value(); }
    std::span<const ReceivedExtension> all() const {
        return more_.empty() ? std::span<const ReceivedExtension>(inPlace_).first(count_) : more_;
    }
    /// Whether an extension runs past the end of the block, so that `all` ends before it.
    bool isBroken() const { return fault_ == Fault::BrokenExtension; }
    /// The extensions that the leading block holds, without its length, if they are all whole, whatever follows the
    /// block: what a decode of the whole hello would show. Empty if there is no block.
    std::optional<ByteView> wholeList() const { return wholeList_; }

private:
    friend class ExtensionWalk;

    enum class Fault { None, BadBlockLength, EmptyBlock, BrokenExtension };

    void decodeList(ByteView list);

    static constexpr size_t kNoRepeat = SIZE_MAX;
    /// Hellos seldom have more, so that their extensions are kept without allocating.
    static constexpr size_t kInPlaceExtensions = 16;

    ByteView block_;
    /// The extensions, in `inPlace_` as long as they fit, and else all in `more_`.
    std::array<ReceivedExtension, kInPlaceExtensions> inPlace_{};
    std::vector<ReceivedExtension> more_;
    size_t count_ = 0;
    /// The first place whose type came before (RFC 5246, section 7.4.1.4).
    size_t firstRepeat_ = kNoRepeat;
    Fault fault_ = Fault::None;
    std::optional<ByteView> wholeList_ = ByteView();
};

/// Steps through a peer's block in wire order, and refuses the hello on reaching a place where it is malformed, or an
/// extension of a type that came before.
class ExtensionWalk {
public:
    ExtensionWalk(SSLHandle& handle, const ReceivedExtensions& block);

    /// Nothing after the last one.
    const ReceivedExtension* next();

private:
    SSLHandle& handle_;
    const ReceivedExtensions& block_;
    size_t position_ = 0;
};

/// Fills in the two-byte length at `at` of all that follows it, and gives that length. What does not fit is refused
/// as by every encoder.
size_t fillInLength(Bytes& bytes, size_t at);
/// A block without extensions, which `finishBlock` completes once they have been appended.
Bytes startBlock();
/// Fills in the length of the block that begins at `start`, or drops a block that nothing was appended to.
void finishBlock(Bytes& block, size_t start = 0);
void appendExtension(Bytes& block, ExtensionType type, ByteView data);
/// Appends an extension's type and a length yet to be filled in, and gives the extension's place, for the data to be
/// appended behind it. `finishExtension` then fills in the length; resizing the block to the place drops it again.
size_t startExtension(Bytes& block, ExtensionType type);
void finishExtension(Bytes& block, size_t start);

}  // namespace zel
