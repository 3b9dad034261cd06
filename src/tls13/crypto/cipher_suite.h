#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/crypto/algorithms.h"

namespace zel {

/// How many records one traffic key may protect (RFC 8446 section 5.5). A key update starts well before it is spent.
struct RecordLimits {
    uint64_t writeKeyUpdateLimit;
    uint64_t readKeyUpdateLimit;
    uint64_t exhaustionLimit;
};

struct tls13CipherSuite {
    uint16_t code;
    AeadAlgorithm aead;
    size_t keyLength;
    HashAlgorithm hash;
    RecordLimits limits;

    constexpr size_t hashLength() const { return digestSize(hash); }

    /// Null unless the code is that of a TLS 1.3 suite.
    static const tls13CipherSuite* find(uint32_t code);
    /// Throws where `find` gives null.
    static const tls13CipherSuite& decode(uint32_t code);
};

}  // namespace zel
