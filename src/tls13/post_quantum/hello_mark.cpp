/*
 * Makes hello randoms with or without a mark, and tests values for one. Marking, unmarking and
 * testing all share one `step`, a seeded SHA-256 cut to the head's length, so they walk the same
 * chain of heads. The value's last byte is an input to the test, and the bytes between it and the
 * head play no part.
 */
#include "tls13/post_quantum/hello_mark.h"

#include "common/exception.h"

namespace zel {
namespace {

// Peers recognise each other only if they agree on these, so they can never change.
constexpr std::string_view kSeed = "zelssl hello mark";
constexpr size_t kIterations = 2;
constexpr size_t kFirstPosition = 5;
constexpr size_t kSecondPosition = 18;
constexpr uint8_t kFirstMask = 0x7F;
constexpr uint8_t kFirstExpected = 0x51;

// All of the 2^22 steps fail with a probability of e^-128.
constexpr size_t kTries = 16;
constexpr size_t kStepsPerTry = size_t{1} << 18;

}  // namespace

bool CryptoMASH::checkMarked(ByteView value) {
    // The size is tested first because `headOf` copies 24 bytes unchecked and `back` needs a byte
    // to read.
    return value.size() >= headLength && isMarked(headOf(value), value.back());
}

void CryptoMASH::markRandom(HelloRandom& value) {
    copyBytes(generateMarked(headOf(value), value.back()), value.begin());
}

void CryptoMASH::unmarkValue(HelloRandom& value) {
    while (checkMarked(value)) copyBytes(step(headOf(value)), value.begin());
}

CryptoMASH::Head CryptoMASH::headOf(ByteView value) {
    Head head;
    std::copy_n(value.data(), headLength, head.data());
    return head;
}

bool CryptoMASH::testBytes(const Head& hashed, uint8_t lastByte) {
    // The mask drops the top bit, so 0x51 and 0xD1 both pass; with the whole byte at position 18
    // that makes 15 bits.
    return (hashed[kFirstPosition] & kFirstMask) == kFirstExpected && hashed[kSecondPosition] == lastByte;
}

CryptoMASH::Head CryptoMASH::step(const Head& head) {
    return headOf(sha256_.compute({head, asBytes(kSeed)}));
}

bool CryptoMASH::isMarked(Head head, uint8_t lastByte) {
    for (size_t i = 0; i < kIterations; ++i) head = step(head);
    return testBytes(head, lastByte);
}

// Walks one hash chain until a value passes the test. The marked head lies `kIterations` places before it.
CryptoMASH::Head CryptoMASH::generateMarked(Head head, uint8_t lastByte) {
    for (size_t tries = 0; tries < kTries; ++tries) {
        std::array<Head, kIterations> window;
        for (Head& entry : window) entry = head = step(head);
        for (size_t steps = 0; steps < kStepsPerTry; ++steps) {
            // This slot holds the head from two steps back. At step 0 the window is h1, h2 and the
            // new head is h3: if h3 passes, h1 is the answer, and if not, h3 takes its place.
            Head& oldest = window[steps % kIterations];
            head = step(head);
            if (testBytes(head, lastByte)) return oldest;
            oldest = head;
        }
        // Each head fixes the next, so a chain caught in a cycle would never pass; fresh bytes
        // start another.
        factory_.randomBytes(head);
    }
    throw ZELSSLException(Error::Crypto, "");
}

HelloRandom makeHelloRandom(const ZELKRYCompositeAlgorithmFactory& factory, bool marked) {
    HelloRandom random;
    factory.randomBytes(random);
    CryptoMASH marker(factory);
    if (marked) {
        marker.markRandom(random);
    } else {
        marker.unmarkValue(random);
    }
    return random;
}

bool carriesHelloMark(ByteView value) {
    return CryptoMASH(defaultAlgorithmFactory()).checkMarked(value);
}

}  // namespace zel
