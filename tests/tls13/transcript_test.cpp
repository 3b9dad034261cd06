#include <gtest/gtest.h>

#include "tls13/record/transcript.h"

namespace zel::test {
namespace {

const ZELKRYCompositeAlgorithmFactory& factory() {
    return defaultAlgorithmFactory();
}

Bytes bytesOf(std::string_view text) {
    return toBytes(asBytes(text));
}

// A binder hashes the transcript up to its own list, and the transcript takes that hash on instead of hashing the hello
// twice. Whatever happens between, the transcript's hash stays that of its messages.
TEST(Tls13Transcript, HashesTheStartOfAHelloOnceForItsBinderAndItself) {
    const Bytes earlier = bytesOf("an earlier message");
    const Bytes hello = bytesOf("a hello whose last bytes are its binders");
    const Bytes other = bytesOf("another hello, whose binders are others");
    const ByteView head = ByteView(hello).first(20);
    const struct {
        const char* name;
        HashAlgorithm binderHash;
        int binders;
        const Bytes* added;
    } kCases[] = {
        {"the hello follows its binder", HashAlgorithm::Sha256, 1, &hello},
        {"a second binder of the same hello", HashAlgorithm::Sha256, 2, &hello},
        {"the binder under another hash", HashAlgorithm::Sha384, 1, &hello},
        {"other bytes follow the binder", HashAlgorithm::Sha256, 1, &other},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        tls13Transcript transcript(factory());
        transcript.add(earlier);
        for (int i = 0; i < c.binders; ++i) {
            EXPECT_EQ(toBytes(transcript.hashWithStartOf(c.binderHash, head)),
                      toBytes(Digest(factory(), c.binderHash).compute({earlier, head})));
        }
        transcript.add(*c.added);
        EXPECT_EQ(toBytes(transcript.transcriptHash(HashAlgorithm::Sha256)),
                  toBytes(Digest(factory(), HashAlgorithm::Sha256).compute({earlier, *c.added})));
    }
}

// A hello that is never added leaves no part of itself in the hash.
TEST(Tls13Transcript, ForgetsTheStartOfAHelloThatWasNotAdded) {
    const Bytes earlier = bytesOf("an earlier message");
    const Bytes hello = bytesOf("a hello that is dropped");
    tls13Transcript transcript(factory());
    transcript.add(earlier);
    transcript.hashWithStartOf(HashAlgorithm::Sha256, ByteView(hello).first(10));
    EXPECT_EQ(toBytes(transcript.transcriptHash(HashAlgorithm::Sha256)),
              toBytes(Digest(factory(), HashAlgorithm::Sha256).compute({earlier})));
}

}  // namespace
}  // namespace zel::test
