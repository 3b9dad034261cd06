#pragma once

#include "platform/base/bytes.h"

namespace zel::fuzz {

/// Where a script can take hold of what the hostile end sends, or of what the end under test has stored.
enum class Layer : uint8_t {
    Message,  ///< A handshake message's type and body, before it enters the sender's transcript.
    Record,   ///< A record's type and content, before it is protected.
    Wire,     ///< What one call of the write callback is given.
    Cached,   ///< An encoded session, before it is sealed and cached.
    Opened,   ///< An encoded session, as it comes out of a ticket or the cache callback.
};
inline constexpr size_t kLayerCount = 5;

enum class Action : uint8_t {
    Replace,    ///< With the data.
    Overwrite,  ///< At the offset.
    Splice,     ///< The data takes the place of `count` bytes at the offset, and enclosing lengths follow.
    SetVector,  ///< The same for the vector whose length field, of 1 + `count` % 3 bytes, is at the offset.
    Truncate,   ///< At the offset.
    Grow,       ///< By 256 times `count` bytes.
    Drop,
    Repeat,   ///< 1 + `count` more times.
    Precede,  ///< With the data, as an item of its own.
    Follow,   ///< Likewise.
    Delay,    ///< Until after the next item.
};
inline constexpr size_t kActionCount = 11;

struct Edit {
    Layer layer;
    /// Which item of that layer, from 0.
    uint8_t index;
    Action action;
    uint8_t count = 0;
    uint16_t offset = 0;
    Bytes data = {};

    Bytes encode() const;
};

/// Parts of an input are set apart by a mark, not by lengths, so that a mutation can resize one.
std::vector<ByteView> splitParts(ByteView input);
void appendMark(Bytes& input);
/// The same with a mark of the caller's and no more than `most` parts, the last of which takes the rest.
std::vector<ByteView> splitParts(ByteView input, std::string_view mark, size_t most);

/// The edits of one input, applied to the items of a real connection as they pass.
class Script {
public:
    explicit Script(ByteView input);

    /// What is to pass in place of the next item of a layer. None of it is empty.
    std::vector<Bytes> apply(Layer layer, ByteView item);

    bool touchesOnly(Layer layer) const;
    /// The items so far, as they were before any edit.
    const std::vector<Bytes>& seen(Layer layer) const { return seen_[static_cast<size_t>(layer)]; }

private:
    std::vector<Edit> edits_;
    std::vector<Bytes> seen_[kLayerCount];
    std::vector<Bytes> delayed_[kLayerCount];
};

}  // namespace zel::fuzz
