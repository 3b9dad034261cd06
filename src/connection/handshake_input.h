#pragma once

#include <optional>

#include "common/protocol.h"
#include "platform/base/bytes.h"

namespace zel {

/// Joins the handshake records of a stream into whole messages. Application data never passes through here.
class HandshakeInput {
public:
    bool empty() const { return offset_ == bytes_.size(); }
    size_t size() const { return bytes_.size() - offset_; }

    ByteView held() const { return ByteView(bytes_).subspan(offset_); }

    void add(ByteView fragment) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(offset_));
        offset_ = 0;
        append(bytes_, fragment);
    }

    /// The length of the first message with its header, once that header is here.
    std::optional<size_t> nextLength() const {
        if (size() < kHandshakeHeaderLength) return std::nullopt;
        return kHandshakeHeaderLength + readBigEndian(held().subspan(1, kHandshakeHeaderLength - 1));
    }
    bool hasMessage() const { return nextLength().value_or(SIZE_MAX) <= size(); }

    /// The first message, which must be whole; nothing before its header is here. The view lasts until `add` or `pop`.
    ByteView front() const { return held().first(nextLength().value_or(0)); }
    void pop() {
        offset_ += nextLength().value_or(0);
        if (empty()) *this = {};
    }

private:
    Bytes bytes_;
    size_t offset_ = 0;
};

}  // namespace zel
