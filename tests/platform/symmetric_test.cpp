/*
 * Checks the platform's cryptographic wrappers, from the algorithm factory and its random bytes to
 * ciphers, record sealing, compression and Base64. Results are compared with published vectors,
 * with a second way of computing the same thing, or with the input after a round trip, and forged
 * or malformed input has to be refused. Many objects are used again after a finished, abandoned or
 * refused operation, because a single known answer would not reveal leftover state. The tests of
 * the random reserve go further and read raw memory to see what remains of it.
 */
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "platform/crypto/base64.h"
#include "platform/crypto/cipher.h"
#include "platform/crypto/compression.h"
#include "platform/crypto/crypto_library.h"
#include "platform/crypto/memory_encryptor.h"
#include "platform/crypto/random_reserve.h"
#include "platform/helpers.h"

namespace zel::test {
namespace {

using enum HashAlgorithm;
using enum CipherDirection;

// Shared by the tests that leave the factory's settings alone. A test that attaches a provider or
// changes a setting makes its own instance, as the change would otherwise reach whatever runs next
// in the process.
const ZELKRYCompositeAlgorithmFactory& factory() {
    return defaultAlgorithmFactory();
}

TEST(AlgorithmFactory, PassesItsSelfTestAndNeverPretendsToHaveAProvider) {
    using Provider = ZELKRYCompositeAlgorithmFactory::Provider;
    ZELKRYCompositeAlgorithmFactory own;
    EXPECT_TRUE(own.selfTest());
    EXPECT_EQ(own.getLastImplHandlerMap().at("RC4"), "legacy");
    EXPECT_EQ(errorOf([&] { own.attachImpl(Provider::NCipher); }), PlatformError::NotSupported);
    EXPECT_EQ(errorOf([&] { own.attachImpl(Provider::Rainbow); }), PlatformError::NotSupported);

    // Whether a FIPS provider can be attached depends on the libcrypto at hand, so both outcomes
    // pass if they agree: success goes with isFips() and no MD5, NotSupported with the opposite.
    const PlatformError fips = errorOf([&] { own.attachImpl(Provider::Fips); });
    EXPECT_EQ(fips, own.isFips() ? kNoError : PlatformError::NotSupported);
    EXPECT_EQ(own.supports(Md5), !own.isFips());
    EXPECT_EQ(ERR_peek_error(), 0U) << "the application's error queue was touched";
}

// Without libcrypto's legacy provider RC2, RC4 and DES are missing: asking for them is 572006, and the rest stays.
TEST(AlgorithmFactoryDeathTest, AnAlgorithmThatNoProviderOffersIsUnavailable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // A new process, whose libcrypto has not loaded its providers.
    const auto withoutLegacyProvider = [] {
        // OPENSSL_MODULES names the directory from which libcrypto loads provider modules, so it
        // must be set before the factory is built. This runs in the death test's own process and
        // leaves the environment of the other tests alone.
        setenv("OPENSSL_MODULES", "/nonexistent", 1);
        const ZELKRYCompositeAlgorithmFactory own;
        const auto make = [&](CipherAlgorithm algorithm, size_t keySize, size_t ivSize) {
            return static_cast<int>(
                errorOf([&] { Cipher(own, algorithm, Encrypt, Bytes(keySize, 1), Bytes(ivSize, 2)); }));
        };
        // EXPECT_EXIT matches its pattern against stderr, so the results go there. The exit code
        // reports the self-test, which must succeed without the legacy algorithms too.
        std::fprintf(stderr, "RC4 %d, RC2 %d, DES %d, AES %d, listed %zu\n", make(CipherAlgorithm::Rc4, 16, 0),
                     make(CipherAlgorithm::Rc2Cbc, 16, 8), make(CipherAlgorithm::DesCbc, 8, 8),
                     make(CipherAlgorithm::AesCbc, 16, 16), own.getLastImplHandlerMap().count("RC4"));
        std::exit(own.selfTest() ? 0 : 1);
    };
    EXPECT_EXIT(withoutLegacyProvider(), testing::ExitedWithCode(0),
                "RC4 572006, RC2 572006, DES 572006, AES 0, listed 0");
}

TEST(AlgorithmFactory, RandomBytesRepeatNeitherOverTimeNorInAForkedChild) {
    // The 200 draws take 4,800 bytes, several times what a thread's reserve holds, so a repeat
    // after a refill would be noticed as well.
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(seen.insert(toHex(factory().randomBytes(24))).second);

    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    // The fork comes after the draws above, so the child starts with a copy of the parent's random
    // state. Both processes run the next line, and without a renewal they would draw the same 16
    // bytes.
    const pid_t child = fork();
    const Bytes own = factory().randomBytes(16);
    if (child == 0) _exit(write(channel[1], own.data(), own.size()) < 0);
    // If the parent kept its own write end open, the read below would wait forever for a child
    // that ended without writing.
    close(channel[1]);
    Bytes childs(16);
    EXPECT_EQ(read(channel[0], childs.data(), childs.size()), 16);
    EXPECT_NE(childs, own);
    close(channel[0]);
    waitpid(child, nullptr, 0);
}

// A thread's reserve holds the randomness of its next requests: once the reserve ends, with its thread, none is left.
TEST(AlgorithmFactory, ARandomReserveLeavesNoFutureBytesBehind) {
    // Placement new puts the reserve into a zeroed buffer that outlives it, so its bytes can still
    // be looked at after the destructor has run.
    alignas(RandomReserve) std::array<uint8_t, sizeof(RandomReserve)> storage{};
    auto* const reserve = new (storage.data()) RandomReserve;
    Bytes first(16);
    reserve->take(CryptoLibrary::software(), first);
    EXPECT_NE(first, Bytes(16, 0));
    // A random byte is zero once in 256, so about a thousand unused bytes hold some 996 others.
    // The bound of 500 leaves wide room for chance and still shows that the reserve was filled
    // ahead of the request.
    EXPECT_GT(std::ranges::count_if(storage, [](uint8_t byte) { return byte != 0; }), 500);
    reserve->~RandomReserve();
    EXPECT_EQ(std::ranges::count_if(storage, [](uint8_t byte) { return byte != 0; }), 0);

    // What a thread's exit handlers draw after its reserve has gone comes straight from libcrypto.
    static Bytes drawnLast;
    struct DrawsAtExit {
        ~DrawsAtExit() { drawnLast = factory().randomBytes(8); }
    };
    std::thread([] {
        // Thread-local objects are destroyed in reverse order of construction. This one is built
        // before the thread's first draw sets up the reserve, so its destructor draws when the
        // reserve is gone. With the draw placed first, the test would miss that case.
        thread_local const DrawsAtExit last;
        static_cast<void>(&last);
        factory().randomBytes(8);
    }).join();
    EXPECT_EQ(drawnLast.size(), 8U);
}

// A thread's reserve holds future randomness, and it goes with the thread. The thread runs on a stack of ours, where
// its thread-local storage lies too, so that what it leaves behind can still be read once it has been joined.
TEST(AlgorithmFactory, AThreadsReserveIsWipedWhenTheThreadEnds) {
    constexpr size_t kStackSize = 1 << 20;
    // aligned_alloc() wants a size that is a multiple of the alignment: 1 MiB is 16 times 64 KiB.
    const std::unique_ptr<uint8_t, decltype(&std::free)> stack(
        static_cast<uint8_t*>(std::aligned_alloc(size_t{1} << 16, kStackSize)), &std::free);
    ASSERT_NE(stack, nullptr);
    std::fill_n(stack.get(), kStackSize, uint8_t{0});

    struct Seen {
        const uint8_t* reserve = nullptr;
        ptrdiff_t heldWhileRunning = 0;
    } seen;
    // pthread_create() takes a plain function pointer, to which a lambda converts only if it
    // captures nothing, so seen arrives through the argument. The thread writes it and the test
    // reads it after the join, which makes a lock unnecessary.
    const auto run = [](void* argument) -> void* {
        auto& seen = *static_cast<Seen*>(argument);
        factory().randomBytes(8);
        seen.reserve = reinterpret_cast<const uint8_t*>(RandomReserve::ofThisThread());
        seen.heldWhileRunning =
            std::count_if(seen.reserve, seen.reserve + sizeof(RandomReserve), [](uint8_t byte) { return byte != 0; });
        return nullptr;
    };
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstack(&attributes, stack.get(), kStackSize), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &seen), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);

    // These have to stop the test: a reserve outside our stack would lie in memory that may be
    // gone with the thread, and the count below could not read it.
    ASSERT_GE(seen.reserve, stack.get());
    ASSERT_LE(seen.reserve + sizeof(RandomReserve), stack.get() + kStackSize);
    EXPECT_GT(seen.heldWhileRunning, 500);
    // Of the 1,016 bytes it held only their count may be left, which the compiler need not store once the reserve is
    // gone.
    EXPECT_LE(std::count_if(seen.reserve, seen.reserve + sizeof(RandomReserve), [](uint8_t byte) { return byte != 0; }),
              sizeof(size_t));
}

/// The digests of "abc".
constexpr std::pair<HashAlgorithm, const char*> kAbc[] = {
    {Md5, "900150983cd24fb0d6963f7d28e17f72"},
    {Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {Md5Sha1, "900150983cd24fb0d6963f7d28e17f72a9993e364706816aba3e25717850c26c9cd0d89d"},
    {Sha224, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {Sha384, "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {Sha512,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
};

// peek() gives the digest of the input so far without ending it, so finish() right after it
// returns the same value. The object then takes a new message, which compute() is given in three
// parts, one of them empty.
TEST(Digest, KnownAnswersAlsoFromCopiesAndAfterReuse) {
    for (const auto& [hash, expected] : kAbc) {
        Digest digest(factory(), hash);
        // This copies the digest after "a". The original takes "bc" and finishes before the copy
        // gets its own "bc", so state shared between the two would spoil a result.
        Digest copy = digest.update(asBytes("a"));
        EXPECT_EQ(toBytes(digest.update(asBytes("bc")).peek()), fromHex(expected));
        EXPECT_EQ(toBytes(digest.finish()), fromHex(expected));
        EXPECT_EQ(toBytes(digest.compute({asBytes("ab"), {}, asBytes("c")})), fromHex(expected));
        copy.update(asBytes("bc"));
        // A copy that is done with, and then the digest it came from.
        EXPECT_EQ(toBytes(Digest(copy).finish()), fromHex(expected));
        EXPECT_EQ(toBytes(copy.finish()), fromHex(expected));
    }
}

// MD5, SHA-1, SHA-256 and SHA-384 are kept in place, and the rest held by the provider.
TEST(HashState, KnownAnswersAlsoFromCopiesAndAfterARestart) {
    for (const auto& [hash, expected] : kAbc) {
        HashState state(factory(), hash);
        state.update(asBytes("a"));
        const HashState copy = state;
        EXPECT_EQ(toBytes(state.update(asBytes("bc")).peek()), fromHex(expected));
        // This state already holds other input. restartFrom() must discard it and take over the
        // state after "a", so that adding "bc" completes "abc".
        HashState other = HashState::software(factory(), hash);
        other.update(asBytes("what the restart drops"));
        other.restartFrom(copy);
        EXPECT_EQ(toBytes(std::move(other.update(asBytes("bc"))).finish()), fromHex(expected));
        EXPECT_EQ(toBytes(std::move(state).finish()), fromHex(expected));
    }
}

// A new digest starts from nothing, whatever the digests made before it on the thread were left holding.
TEST(Digest, StartsFromNothingAfterAnotherEndedHalfway) {
    const DigestValue empty = Digest(factory(), Sha256).finish();
    for (int round = 0; round < 3; ++round) {
        std::vector<Digest> digests;
        // The digests, the HMAC and the message are dropped at the end of the round without
        // finish(). If their contexts are handed on to later objects, those must clear the input
        // still in them.
        for (int i = 0; i < 10; ++i) digests.emplace_back(factory(), Sha256).update(asBytes("left halfway"));
        Hmac hmac(factory(), Sha256, asBytes("key"));
        hmac.update(asBytes("left halfway"));
        const PrimedHmac primed(factory(), Sha256, asBytes("key"));
        HashState message = primed.start();
        message.update(asBytes("left halfway"));
    }
    std::vector<Digest> fresh;
    // Twelve digests are alive at once, two more than a round left behind, so reused and newly
    // made contexts can both occur here.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(toBytes(fresh.emplace_back(factory(), Sha256).peek()), toBytes(empty));
    EXPECT_EQ(toBytes(Digest(factory(), Sha1).finish()), fromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

TEST(Hmac, KnownAnswersOfRfc2202And4231AlsoWithThePaddedKeyKept) {
    const Bytes jefe = toBytes(asBytes("Jefe"));
    // 131 bytes exceed the 64-byte block of SHA-256 as well as the 128-byte block of SHA-384 and
    // SHA-512, so HMAC has to hash this key before padding it.
    const Bytes longKey(131, 0xAA);
    const char* question = "what do ya want for nothing?";
    const char* longKeyText = "Test Using Larger Than Block-Size Key - Hash Key First";
    const std::tuple<HashAlgorithm, Bytes, const char*, const char*> kCases[] = {
        {Md5, jefe, question, "750c783e6ab0b503eaa86e310a5db738"},
        {Sha1, jefe, question, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Sha256, {}, "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
        {Sha256, longKey, longKeyText, "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Sha384, longKey, longKeyText,
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952"},
        // Not among the hashes that a primed HMAC keeps in place, so it goes through the provider.
        {Sha512, longKey, longKeyText,
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
         "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
    };
    for (const auto& [hash, key, text, expected] : kCases) {
        // The HMAC starts with another key and an unfinished message, and setKey() must drop both.
        // The two rounds then show that compute() uses up neither object: the key stays for the
        // next message.
        Hmac hmac(factory(), hash, Bytes(64, 1));
        hmac.update(asBytes("abandoned")).setKey(key);
        const PrimedHmac primed(factory(), hash, key);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(toBytes(hmac.compute({asBytes(text)})), fromHex(expected));
            EXPECT_EQ(toBytes(primed.compute({{}, asBytes(text)})), fromHex(expected));
        }
    }
}

TEST(Hkdf, KnownAnswerOfRfc5869) {
    const DigestValue secret = hkdfExtract(factory(), Sha256, fromHex("000102030405060708090a0b0c"), Bytes(22, 0x0B));
    Bytes output(42);
    // The size of the output decides how much is derived. SHA-256 yields 32 bytes a block, so 42
    // bytes take one full block and 10 bytes of a second, which depends on the first.
    hkdfExpand(factory(), Sha256, secret, fromHex("f09d82478f0519d27ef4"), output);
    EXPECT_EQ(output, fromHex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));
}

TEST(Cipher, KnownAnswersWithStateKeptBetweenCalls) {
    const std::tuple<CipherAlgorithm, const char*, const char*, const char*, const char*> kCases[] = {
        // SP 800-38A, FIPS 81, SP 800-67, RFC 2268 and RFC 6229.
        {CipherAlgorithm::AesCbc, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {CipherAlgorithm::AesCbc, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "000102030405060708090a0b0c0d0e0f", "6bc1bee22e409f96e93d7e117393172a", "f58c4c04d6e5f1ba779eabfb5f7bfbd6"},
        {CipherAlgorithm::DesCbc, "0123456789abcdef", "1234567890abcdef", "4e6f77206973207468652074696d6520",
         "e5c7cdde872bf27c43e934008c389c0f"},
        {CipherAlgorithm::TripleDesCbc, "0123456789abcdef23456789abcdef01456789abcdef0123", "", "5468652071756663",
         "a826fd8ce53b855f"},
        {CipherAlgorithm::Rc2Cbc, "88bca90e90875a7f0f79c384627bafb2", "", "0000000000000000", "2269552ab0f85ca6"},
        {CipherAlgorithm::Rc4, "0102030405060708090a0b0c0d0e0f10", "", "0000000000000000", "9ac7cc9a609d1ef7"},
    };
    for (const auto& [algorithm, key, iv, plaintext, ciphertext] : kCases) {
        Cipher encryptor(factory(), algorithm, Encrypt, fromHex(key), fromHex(iv));
        Bytes data = fromHex(plaintext);
        const size_t step = encryptor.blockSize();
        // One block per call, in place, so the chaining value must survive between calls. The
        // first AES case has 32 bytes and takes two calls; its second block comes out right only
        // if the first one's ciphertext is kept.
        for (size_t i = 0; i < data.size(); i += step) encryptor.process(MutableByteView(data).subspan(i, step));
        EXPECT_EQ(data, fromHex(ciphertext));

        Cipher decryptor(factory(), algorithm, Decrypt, fromHex(key), fromHex(iv));
        decryptor.process(data);
        EXPECT_EQ(data, fromHex(plaintext));
        if (*iv == '\0') continue;
        // After a message the chain stands at its last ciphertext block. setIv() takes it back to
        // the start under the same key, and the second decryption writes to a separate output.
        decryptor.setIv(fromHex(iv));
        decryptor.process(fromHex(ciphertext), data.data());
        EXPECT_EQ(data, fromHex(plaintext));
    }
}

TEST(Cipher, TripleDesKeyCheckIgnoresParity) {
    ZELKRYCompositeAlgorithmFactory own;
    // The third key part is the first with the lowest bit of two bytes flipped, 01 to 00 and ef to
    // ee. DES ignores these parity bits, so both parts are the same key although their bytes
    // differ.
    const auto key = [&] {
        Cipher(own, CipherAlgorithm::TripleDesCbc, Encrypt,
               fromHex("0123456789abcdef23456789abcdef010023456789abcdee"));
    };
    EXPECT_EQ(errorOf(key), kNoError);
    own.setTdeaKeyCheck(true);
    EXPECT_EQ(errorOf(key), PlatformError::CryptoFailed);
}

TEST(Cipher, PaddedAesRefusesBadPadding) {
    const Bytes key(32, 7);
    Bytes iv(16, 9);
    const Bytes sealed = encryptAesCbc(factory(), key, iv, asBytes("thirteen byte"));
    EXPECT_EQ(asText(decryptAesCbc(factory(), key, iv, sealed).value()), "thirteen byte");
    // The text has 13 bytes, so bytes 13 to 15 of its single block are padding. In CBC a changed
    // IV bit flips the same bit of the first plaintext block: here a padding byte, while the text
    // would still decrypt correctly.
    iv[13] ^= 1;
    EXPECT_FALSE(decryptAesCbc(factory(), key, iv, sealed));
    EXPECT_FALSE(decryptAesCbc(factory(), key, iv, {}));
}

TEST(Aead, KnownAnswers) {
    using Hex = const char*;
    // The last field is the end of the sealed output, ciphertext followed by tag. The first two
    // cases give the whole of it, the ChaCha20-Poly1305 case just the 16-byte tag.
    const std::tuple<AeadAlgorithm, Hex, Hex, Hex, Bytes, Hex> kCases[] = {
        // Test case 14 of the GCM paper, SP 800-38C example 3 and RFC 8439.
        {AeadAlgorithm::AesGcm, "0000000000000000000000000000000000000000000000000000000000000000",
         "000000000000000000000000", "", Bytes(16), "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
        {AeadAlgorithm::AesCcm8, "404142434445464748494a4b4c4d4e4f", "101112131415161718191a1b",
         "000102030405060708090a0b0c0d0e0f10111213", fromHex("202122232425262728292a2b2c2d2e2f3031323334353637"),
         "e3b201a9f5b71a7a9b1ceaeccd97e70b6176aad9a4428aa5484392fbc1b09951"},
        {AeadAlgorithm::ChaCha20Poly1305, "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f",
         "070000004041424344454647", "50515253c0c1c2c3c4c5c6c7",
         toBytes(asBytes("Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
                         "sunscreen would be it.")),
         "1ae10b594f09e26a7e902ecbd0600691"},
    };
    for (const auto& [algorithm, key, nonce, additional, plaintext, ending] : kCases) {
        Aead aead(factory(), algorithm, Encrypt, fromHex(key));
        Bytes sealed(plaintext.size() + aead.tagSize());
        // The repeated call shows that sealing leaves nothing behind that alters the next result.
        // Outside a test, a nonce must not be used twice under one key.
        for (int round = 0; round < 2; ++round) {
            aead.seal(fromHex(nonce), fromHex(additional), plaintext, sealed.data());
            EXPECT_TRUE(toHex(sealed).ends_with(toHex(fromHex(ending)))) << toHex(sealed);
        }
    }
}

TEST(Aead, RefusesEveryChangedByteAndStaysUsable) {
    using enum AeadAlgorithm;
    const Bytes key(32, 1), nonce(12, 2), additional(13, 3);
    for (const AeadAlgorithm algorithm : {AesGcm, AesCcm, AesCcm8, ChaCha20Poly1305}) {
        Aead sealer(factory(), algorithm, Encrypt, key);
        Aead opener(factory(), algorithm, Decrypt, key);
        for (const size_t size : {0, 1, 70}) {
            Bytes sealed(size + sealer.tagSize(), 'x');
            sealer.seal(nonce, additional, ByteView(sealed).first(size), sealed.data());
            for (size_t i = 0; i < sealed.size(); ++i) {
                Bytes forged = sealed;
                forged[i] ^= 1;
                // The output starts as ones, so zeros after the refusal show that open() cleared
                // it and hands out no plaintext of a forged message.
                Bytes output(size, 1);
                EXPECT_FALSE(opener.open(nonce, additional, forged, output.data()));
                EXPECT_EQ(output, Bytes(size));
            }
            EXPECT_FALSE(opener.open(nonce, {}, sealed, Bytes(size).data()));
            // A message shorter than its tag holds no plaintext, so the refusal must come without
            // touching the output, which is null here.
            EXPECT_FALSE(opener.open(nonce, additional, ByteView(sealed).first(sealer.tagSize() - 1), nullptr));
            ASSERT_TRUE(opener.open(nonce, additional, sealed, sealed.data()));
            EXPECT_EQ(asText(sealed).substr(0, size), std::string(size, 'x'));
        }
    }
    EXPECT_EQ(ERR_peek_error(), 0U);
}

// The head comes from elsewhere and the tail is sealed where it stands; the record must be that of the whole message.
TEST(Aead, SealsAJoinedMessageAsOne) {
    using enum AeadAlgorithm;
    const Bytes key(32, 1), nonce(12, 2), additional(5, 3);
    for (const AeadAlgorithm algorithm : {AesGcm, AesCcm, AesCcm8, ChaCha20Poly1305}) {
        Aead sealer(factory(), algorithm, Encrypt, key);
        // Pairs of head and tail size. In 1500+1 the tail starts inside a 16-byte block, as 1500
        // is 93 blocks and 12 bytes; 0+1 has no head and 17+0 no tail.
        for (const auto& [headSize, tailSize] : {std::pair{0, 1}, {1, 1}, {17, 0}, {1500, 1}, {1500, 300}}) {
            Bytes message(headSize + tailSize);
            for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 7);
            Bytes whole(message.size() + sealer.tagSize());
            sealer.seal(nonce, additional, message, whole.data());

            // Just the tail is put in place. The filler stays where the head's ciphertext and the
            // tag belong, so a byte that sealJoined() leaves out shows up in the comparison.
            Bytes joined(whole.size(), 0xEE);
            std::copy(message.begin() + headSize, message.end(), joined.begin() + headSize);
            sealer.sealJoined(nonce, additional, ByteView(message).first(headSize), tailSize, joined.data());
            EXPECT_EQ(toHex(joined), toHex(whole))
                << static_cast<int>(algorithm) << ": " << headSize << "+" << tailSize;
        }
    }
}

// A whole TLS 1.2 record must be, byte for byte, what the separate calls make of it, also where the two ways take turns
// on one context, where the counting nonce carries into higher bytes, and in contexts made after the first of a kind.
TEST(Aead, TakesWholeRecordsAsTheSeparateCallsDo) {
    using enum AeadAlgorithm;
    for (const AeadAlgorithm algorithm : {AesCcm, AesCcm8, ChaCha20Poly1305})
        EXPECT_FALSE(Aead(factory(), algorithm, Encrypt, Bytes(32, 1)).takeRecords());

    constexpr size_t kExplicit = 8, kTag = 16;
    // The field whole chooses between the record calls and the separate calls on the same object;
    // the order switches from one to the other in both directions.
    const struct {
        size_t length;
        bool whole;
    } kRecords[] = {{0, true}, {1, true}, {64, false}, {15, true}, {300, true}, {16, false}, {4000, false}, {7, true}};
    for (const size_t keySize : {16, 32, 16}) {
        SCOPED_TRACE(keySize);
        const Bytes key(keySize, 1);
        Aead sealer(factory(), AesGcm, Encrypt, key), reference(factory(), AesGcm, Encrypt, key);
        Aead opener(factory(), AesGcm, Decrypt, key);
        ASSERT_TRUE(sealer.takeRecords());
        ASSERT_TRUE(opener.takeRecords());
        // The third record uses 0x00FFFFFFFFFFFFFF and the fourth 0x0100000000000000, so the carry
        // runs through seven bytes. The fourth is also a whole record that follows one sealed by
        // the separate calls.
        uint64_t count = 0x00FFFFFFFFFFFFFD;
        const auto nonceOf = [](uint64_t count) {
            Bytes nonce = fromHex("a1b2c3d4");
            appendBigEndian(nonce, count, kExplicit);
            return nonce;
        };
        // The record's fields, and the additional data that they and the length make.
        const Aead::RecordFields fields{0x0102030405060708, 0x17, 0x0303};
        for (const auto& [length, whole] : kRecords) {
            const Bytes nonce = nonceOf(count++);
            // Eight bytes of sequence number, the type and the version, as in fields, then two
            // bytes of plaintext length: 300 becomes 01 2c. The record calls are not given the
            // length and must get it from the record's size.
            Bytes additional = fromHex("01020304050607081703030000");
            writeBigEndian(MutableByteView(additional).last(2), length);
            Bytes plaintext(length);
            for (size_t i = 0; i < length; ++i) plaintext[i] = static_cast<uint8_t>(i * 7 + 1);
            Bytes expected = toBytes(ByteView(nonce).last(kExplicit));
            expected.resize(kExplicit + length + kTag);
            reference.seal(nonce, additional, plaintext, expected.data() + kExplicit);

            // The explicit part of the nonce is left as filler, because sealRecord() has to write
            // it; on the separate path the test copies it in.
            Bytes record(kExplicit + length + kTag, 0xEE);
            std::copy(plaintext.begin(), plaintext.end(), record.begin() + kExplicit);
            if (whole) {
                sealer.sealRecord(nonce, fields, record);
            } else {
                std::copy_n(nonce.end() - kExplicit, kExplicit, record.begin());
                sealer.seal(nonce, additional, plaintext, record.data() + kExplicit);
            }
            EXPECT_EQ(toHex(record), toHex(expected)) << length;

            // The copy with a changed tag must be refused and its plaintext area zeroed, and the
            // real record with the same nonce must still open afterwards.
            if (length == 300) {
                Bytes forged = record;
                forged.back() ^= 1;
                EXPECT_FALSE(opener.openRecord(nonce, fields, forged));
                EXPECT_EQ(Bytes(forged.begin() + kExplicit, forged.end() - kTag), Bytes(length));
            }
            Bytes opened(length);
            if (whole) {
                ASSERT_TRUE(opener.openRecord(nonce, fields, record));
                std::copy_n(record.begin() + kExplicit, length, opened.begin());
            } else {
                ASSERT_TRUE(opener.open(nonce, additional, ByteView(record).subspan(kExplicit), opened.data()));
            }
            EXPECT_EQ(opened, plaintext);
        }
        // A nonce that does not follow on is not sent in place of the one asked for, and the next is again right.
        Bytes record(kExplicit + kTag);
        // The last record used count - 1, so count would follow on, while count + 1 leaves a gap
        // and must throw. The call with count + 2 then has to succeed and carry that number in its
        // explicit nonce.
        EXPECT_ANY_THROW(sealer.sealRecord(nonceOf(count + 1), {}, record));
        sealer.sealRecord(nonceOf(count + 2), {}, record);
        EXPECT_EQ(toHex(ByteView(record).first(kExplicit)), toHex(ByteView(nonceOf(count + 2)).last(kExplicit)));
    }
    EXPECT_EQ(ERR_peek_error(), 0U);
}

TEST(MemoryEncryptor, OpensOnlyWhatTheSameKeyMaterialSealed) {
    const Bytes sealed = ZELMemoryEncryptor(asBytes("phrase")).encrypt(asBytes("master secret"));
    const ZELMemoryEncryptor other(asBytes("phrase"));
    EXPECT_EQ(asText(other.decrypt(sealed).value()), "master secret");
    // Equal text under an equal key must not give equal output, or stored values could be matched
    // without opening them.
    EXPECT_NE(other.encrypt(asBytes("master secret")), sealed);
    EXPECT_FALSE(ZELMemoryEncryptor(asBytes("Phrase")).decrypt(sealed));
    for (size_t size = 0; size < sealed.size(); ++size) EXPECT_FALSE(other.decrypt(ByteView(sealed).first(size)));
}

TEST(Compression, KeepsOneStreamAndBoundsTheOutput) {
    Compressor compressor;
    Decompressor decompressor;
    const Bytes noise = factory().randomBytes(16384);
    Bytes packed, unpacked;
    // Random bytes hardly compress by themselves. The third record repeats the first, so it
    // shrinks from 16,384 bytes to under 1,000 only if the history survives from record to record,
    // past the empty one between.
    for (const Bytes& record : {noise, Bytes(), noise}) {
        compressor.compress(record, packed);
        ASSERT_TRUE(decompressor.decompress(packed, noise.size(), unpacked));
        EXPECT_EQ(unpacked, record);
    }
    EXPECT_LT(packed.size(), 1000U) << "the repeat was not found in the earlier record";

    // One byte over the limit: 16,385 zeros pack into very little, so the limit has to count the
    // output and not the packed size. Exceeding it returns false, whereas malformed input throws.
    compressor.compress(Bytes(noise.size() + 1), packed);
    EXPECT_FALSE(decompressor.decompress(packed, noise.size(), unpacked));
    EXPECT_NE(errorOf([&] { (void)Decompressor().decompress(asBytes("garbage"), 100, unpacked); }), kNoError);
}

TEST(Base64, DecodesPaddedTextAndRefusesTheRest) {
    // The line break is skipped: "Zm9v" gives "foo" and "Yg==" gives "b". The refused texts lack
    // padding, have a stray character after a full group, or have one inside a group.
    EXPECT_EQ(asText(decodeBase64("Zm9v\nYg==")), "foob");
    EXPECT_TRUE(decodeBase64("").empty());
    for (const char* bad : {"Zm9", "Zm9v-", "Zm*v"}) EXPECT_NE(errorOf([&] { decodeBase64(bad); }), kNoError) << bad;
}

}  // namespace
}  // namespace zel::test
