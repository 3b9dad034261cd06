// Work that the protocol repeats with the same values in input after input is done once per process. Each shortcut
// gives exactly what the work would, and draws the same random bytes, so that an input runs as it would in a process
// of its own.

#include <map>
#include <mutex>

#include "fuzz/intercept.h"
#include "platform/crypto/post_quantum/ml_dsa.h"
#include "platform/crypto/post_quantum/ml_kem.h"
#include "tls13/post_quantum/hello_mark.h"

namespace zel::fuzz {
namespace {

/// Calls of the factory's `randomBytes` from outside its own file.
size_t randomRequests = 0;

struct Marked {
    HelloRandom value;
    /// The fresh starts that the search drew, each the length of a head.
    size_t restarts;
};

constexpr size_t kHeadLength = 24;
constexpr size_t kMostMarked = 4096;
constexpr size_t kMostRemembered = 1024;

/// The results of a function of byte strings alone, by its arguments. What throws is not remembered.
template <class Result>
class Remembered {
public:
    template <class Compute, class... Arguments>
    Result operator()(Compute compute, const Arguments&... arguments) {
        Bytes key;
        (appendArgument(key, arguments), ...);
        {
            const std::lock_guard lock(mutex_);
            if (const auto found = known_.find(key); found != known_.end()) return found->second;
        }
        Result result = compute(arguments...);
        const std::lock_guard lock(mutex_);
        if (known_.size() >= kMostRemembered) known_.clear();
        return known_.try_emplace(std::move(key), std::move(result)).first->second;
    }

private:
    /// Each argument after its length, so that no two lists of them run together.
    static void appendArgument(Bytes& key, ByteView argument) {
        appendBigEndian(key, argument.size(), sizeof(uint64_t));
        append(key, argument);
    }

    std::mutex mutex_;
    std::map<Bytes, Result> known_;
};

}  // namespace

ZEL_INTERCEPT(_ZNK3zel31ZELKRYCompositeAlgorithmFactory11randomBytesESt4spanIhLm18446744073709551615EE, void,
              randomBytes, const ZELKRYCompositeAlgorithmFactory* factory, MutableByteView out) {
    ++randomRequests;
    randomBytesReal(factory, out);
}

/// Marking a random takes some 2^15 hashes, and each input starts from the same random bytes. As the library does, it
/// draws a random and marks it.
ZEL_INTERCEPT(_ZN3zel15makeHelloRandomERKNS_31ZELKRYCompositeAlgorithmFactoryEb, HelloRandom, makeHelloRandom,
              const ZELKRYCompositeAlgorithmFactory& factory, bool marked) {
    if (!marked) return makeHelloRandomReal(factory, marked);
    static std::mutex mutex;
    static auto& known = *new std::map<HelloRandom, Marked>;
    HelloRandom random;
    factory.randomBytes(random);
    {
        const std::lock_guard lock(mutex);
        if (const auto found = known.find(random); found != known.end()) {
            std::array<uint8_t, kHeadLength> head;
            for (size_t i = 0; i < found->second.restarts; ++i) factory.randomBytes(head);
            return found->second.value;
        }
    }
    const HelloRandom drawn = random;
    const size_t before = randomRequests;
    CryptoMASH(factory).markRandom(random);
    const std::lock_guard lock(mutex);
    if (known.size() >= kMostMarked) known.clear();
    known[drawn] = {random, randomRequests - before};
    return random;
}

// The post-quantum algorithms are the library's own code, and under the sanitizers a signature takes longer than a
// whole conversation of TLS 1.2. They are functions of their arguments, the randomness among them, and inputs that
// share a transcript up to a signature or a key share ask the same of them.

/// A key stands in by its identity, which tells apart any two that sign differently.
ZEL_INTERCEPT(_ZN3zel5mldsa4signERKNS0_10SigningKeyESt4spanIKhLm18446744073709551615EES6_, Bytes, signMlDsa,
              const mldsa::SigningKey& key, ByteView message, ByteView entropy) {
    static auto& memory = *new Remembered<Bytes>;
    const auto compute = [&](ByteView, ByteView, ByteView) { return signMlDsaReal(key, message, entropy); };
    return memory(compute, key.identity(), message, entropy);
}

ZEL_INTERCEPT(_ZN3zel5mldsa6verifyESt4spanIKhLm18446744073709551615EES3_S3_, bool, verifyMlDsa, ByteView publicKey,
              ByteView message, ByteView signature) {
    static auto& memory = *new Remembered<bool>;
    return memory(verifyMlDsaReal, publicKey, message, signature);
}

ZEL_INTERCEPT(_ZN3zel5mlkem15generateKeyPairESt4spanIKhLm18446744073709551615EE, mlkem::KeyPair, makeMlKemPair,
              ByteView seed) {
    static auto& memory = *new Remembered<mlkem::KeyPair>;
    return memory(makeMlKemPairReal, seed);
}

ZEL_INTERCEPT(_ZN3zel5mlkem11encapsulateESt4spanIKhLm18446744073709551615EES3_, mlkem::Encapsulation, encapsulateMlKem,
              ByteView publicKey, ByteView entropy) {
    static auto& memory = *new Remembered<mlkem::Encapsulation>;
    return memory(encapsulateMlKemReal, publicKey, entropy);
}

ZEL_INTERCEPT(_ZN3zel5mlkem11decapsulateESt4spanIKhLm18446744073709551615EES3_, SecretBytes, decapsulateMlKem,
              ByteView privateKey, ByteView ciphertext) {
    static auto& memory = *new Remembered<SecretBytes>;
    return memory(decapsulateMlKemReal, privateKey, ciphertext);
}

}  // namespace zel::fuzz
