#pragma once

#include <array>

#include "common/protocol.h"
#include "platform/crypto/digest.h"

namespace zel {

/// The mark by which peers announce the post-quantum mode in a hello's random or in a cookie. It is a small proof of
/// work: the value's head, hashed a few times, shows 7 fixed bits and the value's own last byte. Finding such a head
/// takes about 2^15 hashes, and one random value in as many has the mark by chance.
class CryptoMASH {
public:
    explicit CryptoMASH(const ZELKRYCompositeAlgorithmFactory& factory)
        : factory_(factory), sha256_(factory, HashAlgorithm::Sha256) {}

    /// A value too short to have a head is unmarked.
    bool checkMarked(ByteView value);
    /// These two change nothing but the head.
    void markRandom(HelloRandom& value);
    void unmarkValue(HelloRandom& value);

private:
    static constexpr size_t headLength = 24;
    using Head = std::array<uint8_t, headLength>;

    static Head headOf(ByteView value);
    static bool testBytes(const Head& hashed, uint8_t lastByte);
    Head step(const Head& head);
    bool isMarked(Head head, uint8_t lastByte);
    Head generateMarked(Head head, uint8_t lastByte);

    const ZELKRYCompositeAlgorithmFactory& factory_;
    Digest sha256_;
};

/// Fresh random bytes that are marked, or are sure not to be.
HelloRandom makeHelloRandom(const ZELKRYCompositeAlgorithmFactory& factory, bool marked);

/// `CryptoMASH::checkMarked` for the displays, which belong to no environment.
bool carriesHelloMark(ByteView value);

}  // namespace zel
