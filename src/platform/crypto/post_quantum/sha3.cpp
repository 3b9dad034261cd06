/*
 * Computes SHA-3 hashes and SHAKE output through libcrypto's EVP digests, either in one call or as
 * a stream of little-endian numbers. The stream keeps its joined input, because it gets more
 * output by hashing that input again from the start.
 */
#include "platform/crypto/post_quantum/sha3.h"

#include <openssl/evp.h>

#include "platform/crypto/crypto_library.h"
#include "platform/crypto/libcrypto.h"

namespace zel {
namespace {

const EVP_MD* algorithmOf(Sha3 function) {
    const auto fetch = [](const char* name) {
        return require(EVP_MD_fetch(CryptoLibrary::software().context(), name, nullptr), name);
    };
    // Fetched once, on first use, and kept for the life of the process. The order must be that of
    // `Sha3`, whose value is the index.
    static const EVP_MD* const kAlgorithms[] = {fetch("SHA3-256"), fetch("SHA3-512"), fetch("SHAKE128"),
                                                fetch("SHAKE256")};
    return kAlgorithms[static_cast<size_t>(function)];
}

}  // namespace

SecretBytes sha3(Sha3 function, size_t size, std::initializer_list<ByteView> pieces) {
    const EVP_MD* algorithm = algorithmOf(function);
    const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    require(context && EVP_DigestInit_ex2(context.get(), algorithm, nullptr), "hashing");
    for (const ByteView piece : pieces) require(EVP_DigestUpdate(context.get(), piece.data(), piece.size()), "hashing");

    const bool extendable = function == Sha3::Shake128 || function == Sha3::Shake256;
    // For the two fixed hashes `size` is ignored: Hash256 gives 32 bytes whatever was asked for.
    SecretBytes output(extendable ? size : EVP_MD_get_size(algorithm));
    require(extendable ? EVP_DigestFinalXOF(context.get(), output.data(), size)
                       : EVP_DigestFinal_ex(context.get(), output.data(), nullptr),
            "hashing");
    return output;
}

ShakeStream::ShakeStream(Sha3 function, size_t expected, std::initializer_list<ByteView> pieces) : function_(function) {
    for (const ByteView piece : pieces) append(input_, piece);
    output_ = sha3(function_, expected, {input_});
}

// Needs a SHAKE, whose output can grow. With all 168 bytes used, a count of 3 makes 342 bytes, and
// reading goes on at 168. Doubling keeps such rehashes rare.
uint64_t ShakeStream::next(size_t count) {
    // libcrypto 3.0 squeezes only once, but a longer output begins with the shorter one.
    if (position_ + count > output_.size()) output_ = sha3(function_, 2 * (position_ + count), {input_});
    uint64_t value = 0;
    // The first byte is the lowest: 0x34, 0x12 gives 0x1234. A `count` above 8 would shift past
    // the 64 bits.
    for (size_t i = 0; i < count; ++i) value |= uint64_t{output_[position_++]} << 8 * i;
    return value;
}

}  // namespace zel
