#pragma once

#include "platform/base/bytes.h"

namespace zel {

/// The messages of one handshake, in order and in wire form: what Finished, the session hash and CertificateVerify
/// cover.
class Transcript {
public:
    /// Adds one message, given as its header and its body.
    void append(ByteView header, ByteView body) {
        if (bytes_.empty()) bytes_.reserve(kUsualSize);
        lastMessageOffset_ = bytes_.size();
        zel::append(bytes_, header);
        zel::append(bytes_, body);
    }

    ByteView bytes() const { return bytes_; }
    /// Without the latest message: what a received CertificateVerify or Finished vouches for.
    ByteView beforeLast() const { return bytes().first(lastMessageOffset_); }

private:
    static constexpr size_t kUsualSize = 4096;

    Bytes bytes_;
    size_t lastMessageOffset_ = 0;
};

}  // namespace zel
