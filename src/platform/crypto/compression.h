#pragma once

#include <memory>

#include "platform/base/bytes.h"

struct z_stream_s;

namespace zel {

/// DEFLATE as TLS uses it (RFC 3749): one stream, flushed after each record.
class Compressor {
public:
    Compressor();
    ~Compressor();

    /// Replaces the content of `output`, whose storage is reused.
    void compress(ByteView input, Bytes& output);

private:
    std::unique_ptr<z_stream_s> stream_;
};

class Decompressor {
public:
    Decompressor();
    ~Decompressor();

    /// Replaces the content of `output`, whose storage is reused. False when the input expands to more than
    /// `limit` bytes; throws when it is corrupt.
    [[nodiscard]] bool decompress(ByteView input, size_t limit, Bytes& output);

private:
    std::unique_ptr<z_stream_s> stream_;
};

}  // namespace zel
