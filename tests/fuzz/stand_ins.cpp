#include "fuzz/stand_ins.h"

// A RAND_METHOD is the one source of random bytes that all of libcrypto's contexts obey.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sanitizer/lsan_interface.h>

#include <array>
#include <atomic>
#include <ctime>
#include <map>
#include <mutex>

#include "fuzz/intercept.h"
#include "fuzz/target.h"
#include "platform/base/trace.h"
#include "platform/crypto/algorithm_factory.h"
#include "platform/crypto/crypto_library.h"
#include "platform/crypto/random_reserve.h"
#include "session/session.h"
#include "session/ticket_keys.h"

namespace zel::fuzz {
namespace {

constexpr time_t kNow = 1'800'000'000;
constexpr int64_t kClockStart = 1'000'000;
/// The library serves each thread's small requests for random bytes from a reserve that it refills so many at a time.
constexpr int kReserveSize = 1024;
constexpr size_t kLargestServed = 64;

constexpr size_t kParties = 2;

std::atomic<Party> acting = Party::Tested;
std::atomic<int64_t> clockReadings[kParties];
std::atomic<bool> signaturesAccepted = false;

std::mutex randomMutex;
uint64_t randomSeed = 0;
/// Each size of request has a sequence of its own, since libcrypto draws for RSA blinding only now and then.
std::map<std::pair<Party, int>, uint64_t> drawsBySize;
/// The peer draws on this one, and the end under test on the thread's own.
RandomReserve peerReserve;

/// An environment counts its TLS 1.3 ticket nonces from a random start.
struct NonceCount {
    TicketNonce first;
    uint64_t calls = 0;
};
std::map<const void*, NonceCount> nonceCounts;

/// An SSL 2.0 session id holds the process id and the number of sessions that the process has made before.
constexpr uint32_t kProcessId = 4242;
constexpr size_t kSsl2IdFieldSize = 4;
uint32_t ssl2Sessions = 0;

/// The finaliser of SplitMix64.
uint64_t mix(uint64_t value) {
    value += 0x9E3779B97F4A7C15;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EB;
    return value ^ (value >> 31);
}

int drawBytes(unsigned char* out, int size) {
    const std::lock_guard lock(randomMutex);
    const Party party = acting;
    uint64_t state =
        mix(mix(mix(mix(randomSeed) + static_cast<uint64_t>(party)) + size) + drawsBySize[{party, size}]++);
    for (int i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(state = mix(state));
    return 1;
}

}  // namespace

void installStandIns() {
    static const RAND_METHOD method{nullptr, drawBytes, nullptr, nullptr, drawBytes, [] { return 1; }};
    RAND_set_rand_method(&method);
    for (auto& reading : clockReadings) reading = kClockStart;
}

void resetStandIns() {
    for (auto& [ring, count] : nonceCounts) count.calls = 0;
    ssl2Sessions = 0;
    seedRandom(0);
    for (auto& reading : clockReadings) reading = kClockStart;
    signaturesAccepted = false;
    ZELTrace::setHook({});
}

void seedRandom(uint64_t seed) {
    {
        const std::lock_guard lock(randomMutex);
        randomSeed = seed;
        drawsBySize.clear();
    }
    peerReserve.clear();
    actAs(Party::Tested);
    // What an earlier input left in the library's reserve would otherwise reach this one: so it is emptied, and the
    // first draw refills it from the new seed.
    if (RandomReserve* const reserve = RandomReserve::ofThisThread()) reserve->clear();
    std::array<uint8_t, kLargestServed> taken;
    defaultAlgorithmFactory().randomBytes(taken);
    const std::lock_guard lock(randomMutex);
    check(drawsBySize.contains({Party::Tested, kReserveSize}),
          "the library's reserve of random bytes refills from the stand-in");
}

void advanceClock(int64_t milliseconds) {
    clockReadings[static_cast<size_t>(acting.load())] += milliseconds;
}

void actAs(Party party) {
    acting = party;
}

void acceptAllSignatures() {
    signaturesAccepted = true;
}

void traceEverything() {
    ZELTrace::setFilter(ZELTrace::kEverything, ZELTrace::kEverything);
    ZELTrace::setHook([](const TraceRecord&) {});
}

ZEL_INTERCEPT(_ZN3zel21monotonicMillisecondsEv, int64_t, readClock) {
    return clockReadings[static_cast<size_t>(acting.load())]++;
}

ZEL_INTERCEPT(_ZN3zel13RandomReserve12ofThisThreadEv, RandomReserve*, reserveOfThisThread) {
    return acting == Party::Peer ? &peerReserve : reserveOfThisThreadReal();
}

ZEL_INTERCEPT(_ZN3zel17sleepMillisecondsEl, void, sleep, int64_t milliseconds) {
    advanceClock(milliseconds);
}

ZEL_INTERCEPT(EVP_PKEY_verify, int, verify, EVP_PKEY_CTX* context, const uint8_t* signature, size_t signatureSize,
              const uint8_t* digest, size_t digestSize) {
    return signaturesAccepted ? 1 : verifyReal(context, signature, signatureSize, digest, digestSize);
}

/// An EC signature that the library checks through the provider's own functions, which never call EVP_PKEY_verify.
ZEL_INTERCEPT(_ZN3zel12verifyDigestERKNS_18SignatureFunctionsEPvSt4spanIKhLm18446744073709551615EES6_, bool,
              verifyThroughProvider, const SignatureFunctions& functions, void* key, ByteView digest,
              ByteView signature) {
    return signaturesAccepted || verifyThroughProviderReal(functions, key, digest, signature);
}

/// libcrypto 3.0 leaks the policy constraints of a certificate that has no certificate policies, once per certificate,
/// when it fills its policy cache. Nothing that the library frees or keeps is involved. Ignoring what this call
/// allocates spares every other allocation the slow unwinder that a suppression by name would need to see past
/// libcrypto.
ZEL_INTERCEPT(X509_policy_check, int, checkPolicies, X509_POLICY_TREE** tree, int* explicitPolicy,
              STACK_OF(X509) * path, STACK_OF(ASN1_OBJECT) * policies, unsigned int flags) {
    const __lsan::ScopedDisabler ignored;
    return checkPoliciesReal(tree, explicitPolicy, path, policies, flags);
}

/// Each input draws a start at its first ticket and counts from it, as a new environment would: the ring draws only
/// once for as long as it lives, and an input would otherwise draw differently from the one before it.
ZEL_INTERCEPT(_ZN3zel13TicketKeyRing9nextNonceERKNS_31ZELKRYCompositeAlgorithmFactoryE, TicketNonce, nextNonce,
              void* ring, const ZELKRYCompositeAlgorithmFactory& factory) {
    NonceCount& count = nonceCounts[ring];
    if (count.calls == 0) factory.randomBytes(count.first);
    TicketNonce nonce = count.first;
    uint64_t carry = count.calls++;
    for (size_t i = nonce.size(); i-- > 0 && carry != 0; carry >>= 8) {
        carry += nonce[i];
        nonce[i] = static_cast<uint8_t>(carry);
    }
    return nonce;
}

/// As if each input ran in a process of its own, and always of the same id.
ZEL_INTERCEPT(_ZN3zel13ZelSSLSession17generateSessionIDERKNS_31ZELKRYCompositeAlgorithmFactoryE, void,
              generateSessionId, ZelSSLSession* session, const ZELKRYCompositeAlgorithmFactory& factory) {
    generateSessionIdReal(session, factory);
    if (session->majorVersion != kSsl2Generation) return;
    const MutableByteView id(session->sessionID);
    writeBigEndian(id.first(kSsl2IdFieldSize), kProcessId);
    writeBigEndian(id.last(kSsl2IdFieldSize), ssl2Sessions++);
}

ZEL_INTERCEPT(dlopen, void*, loadLibrary, const char*, int flags) {
    return loadLibraryReal("/nonexistent", flags);
}

}  // namespace zel::fuzz

/// Defined rather than wrapped, so that libcrypto sees the same date.
extern "C" time_t time(time_t* result) noexcept {
    if (result) *result = zel::fuzz::kNow;
    return zel::fuzz::kNow;
}
