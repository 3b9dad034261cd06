/*
 * Compresses and expands TLS records with zlib, one long-lived stream for each object. Each call
 * points the stream at the caller's buffers, makes one flushing pass and trims the output to what
 * was written. History carries over from call to call, so records must be expanded in the order
 * they were compressed.
 */
#include "platform/crypto/compression.h"

#define ZLIB_CONST
#include <zlib.h>

#include "platform/crypto/libcrypto.h"

namespace zel {
namespace {

/// What a flush may add to `deflateBound`.
constexpr size_t kFlushOverhead = 16;

void connect(z_stream& stream, ByteView input, Bytes& output) {
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
}

/// `Z_BUF_ERROR` only says that there was nothing to do.
bool wentWell(int result) {
    return result == Z_OK || result == Z_BUF_ERROR;
}

}  // namespace

// The stream lives on the heap because zlib's state points back at it. Its zeroed fields select
// zlib's own allocator.
Compressor::Compressor() : stream_(std::make_unique<z_stream>()) {
    require(deflateInit(stream_.get(), Z_DEFAULT_COMPRESSION) == Z_OK, "starting compression");
}

Compressor::~Compressor() {
    deflateEnd(stream_.get());
}

void Compressor::compress(ByteView input, Bytes& output) {
    output.resize(deflateBound(stream_.get(), input.size()) + kFlushOverhead);
    connect(*stream_, input, output);
    // Space left over shows that the flush is complete; a full buffer could leave bytes pending.
    require(wentWell(deflate(stream_.get(), Z_SYNC_FLUSH)) && stream_->avail_out > 0, "compression");
    output.resize(output.size() - stream_->avail_out);
}

Decompressor::Decompressor() : stream_(std::make_unique<z_stream>()) {
    require(inflateInit(stream_.get()) == Z_OK, "starting decompression");
}

Decompressor::~Decompressor() {
    inflateEnd(stream_.get());
}

bool Decompressor::decompress(ByteView input, size_t limit, Bytes& output) {
    // The extra byte tells a full result from an excess: with a limit of 100, a 101st byte means
    // false.
    output.resize(limit + 1);
    connect(*stream_, input, output);
    const int result = inflate(stream_.get(), Z_SYNC_FLUSH);
    output.resize(output.size() - stream_->avail_out);
    if (output.size() > limit) return false;
    require((wentWell(result) || result == Z_STREAM_END) && stream_->avail_in == 0, "decompression");
    return true;
}

}  // namespace zel
