#pragma once

#include <initializer_list>

#include "platform/base/bytes.h"

namespace zel {

/// The functions of FIPS 202 that the lattice schemes are built on.
enum class Sha3 { Hash256, Hash512, Shake128, Shake256 };

/// Hashes the pieces in order. `size` is the output's, which only the two SHAKEs can choose.
SecretBytes sha3(Sha3 function, size_t size, std::initializer_list<ByteView> pieces);

/// SHAKE output without end, for rejection sampling.
class ShakeStream {
public:
    /// `expected` bytes are made at once.
    ShakeStream(Sha3 function, size_t expected, std::initializer_list<ByteView> pieces);

    /// The next `count` bytes as a little-endian number.
    uint64_t next(size_t count = 1);

private:
    Sha3 function_;
    SecretBytes input_;
    SecretBytes output_;
    size_t position_ = 0;
};

}  // namespace zel
