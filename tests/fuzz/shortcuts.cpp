// Work that the protocol repeats with the same values in input after input is done once per process. Each shortcut
// gives exactly what the work would, and draws the same random bytes, so that an input runs as it would in a process
// of its own.

#include <map>
#include <mutex>

#include "fuzz/intercept.h"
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

}  // namespace

ZEL_INTERCEPT(_ZNK3zel31ZELKRYCompositeAlgorithmFactory11randomBytesESt4spanIhLm18446744073709551615EE, void,
              randomBytes, const AlgorithmFactory* factory, MutableByteView out) {
    ++randomRequests;
    randomBytesReal(factory, out);
}

/// Marking a random takes some 2^15 hashes, and each input starts from the same random bytes. As the library does, it
/// draws a random and marks it.
ZEL_INTERCEPT(_ZN3zel15makeHelloRandomERKNS_31ZELKRYCompositeAlgorithmFactoryEb, HelloRandom, makeHelloRandom,
              const AlgorithmFactory& factory, bool marked) {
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

}  // namespace zel::fuzz
