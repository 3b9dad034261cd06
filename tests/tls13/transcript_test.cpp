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

// A hash asked for again is that of the messages as they are now: after another message, under another hash, and after
// the first hello gives way to its message_hash, even one of the same length.
TEST(Tls13Transcript, HashesWhatItHoldsWhenAskedAgain) {
    const auto sha256 = [](std::initializer_list<ByteView> pieces) {
        return toBytes(Digest(factory(), HashAlgorithm::Sha256).compute(pieces));
    };
    const Bytes hello(4 + digestSize(HashAlgorithm::Sha256), 0x01);
    const Bytes reply = bytesOf("a reply");
    tls13Transcript transcript(factory());
    transcript.add(hello);
    EXPECT_EQ(toBytes(transcript.transcriptHash(HashAlgorithm::Sha256)), sha256({hello}));
    EXPECT_EQ(toBytes(transcript.transcriptHash(HashAlgorithm::Sha256)), sha256({hello}));
    EXPECT_EQ(toBytes(transcript.transcriptHash(HashAlgorithm::Sha384)),
              toBytes(Digest(factory(), HashAlgorithm::Sha384).compute({hello})));

    transcript.replaceByMessageHash(HashAlgorithm::Sha256);
    ASSERT_EQ(transcript.messages().size(), hello.size());
    EXPECT_EQ(toBytes(transcript.transcriptHash(HashAlgorithm::Sha256)), sha256({transcript.messages()}));
    EXPECT_NE(toBytes(transcript.transcriptHash(HashAlgorithm::Sha256)), sha256({hello}));

    const Bytes synthetic = toBytes(transcript.messages());
    transcript.add(reply);
    EXPECT_EQ(toBytes(transcript.transcriptHash(HashAlgorithm::Sha256)), sha256({synthetic, reply}));
}

}  // namespace
}  // namespace zel::test
