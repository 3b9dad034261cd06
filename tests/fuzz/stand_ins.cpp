#include "fuzz/stand_ins.h"

// A RAND_METHOD is the one source of random bytes that all of libcrypto's contexts obey.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sanitizer/lsan_interface.h>

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>

#include "fuzz/intercept.h"
#include "platform/base/trace.h"

namespace zel::fuzz {
namespace {

constexpr time_t kNow = 1'800'000'000;
constexpr int64_t kClockStart = 1'000'000;

std::atomic<int64_t> clockReading = kClockStart;
std::atomic<bool> signaturesAccepted = false;

std::mutex randomMutex;
uint64_t randomSeed = 0;
/// Each size of request has a sequence of its own, since libcrypto draws for RSA blinding only now and then.
std::map<int, uint64_t> drawsBySize;

/// The finaliser of SplitMix64.
uint64_t mix(uint64_t value) {
    value += 0x9E3779B97F4A7C15;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EB;
    return value ^ (value >> 31);
}

int drawBytes(unsigned char* out, int size) {
    const std::lock_guard lock(randomMutex);
    uint64_t state = mix(mix(mix(randomSeed) + size) + drawsBySize[size]++);
    for (int i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(state = mix(state));
    return 1;
}

}  // namespace

void installStandIns() {
    static const RAND_METHOD method{nullptr, drawBytes, nullptr, nullptr, drawBytes, [] { return 1; }};
    RAND_set_rand_method(&method);
}

void resetStandIns() {
    seedRandom(0);
    clockReading = kClockStart;
    signaturesAccepted = false;
    ZELTrace::setHook({});
}

void seedRandom(uint64_t seed) {
    const std::lock_guard lock(randomMutex);
    randomSeed = seed;
    drawsBySize.clear();
}

void advanceClock(int64_t milliseconds) {
    clockReading += milliseconds;
}

void acceptAllSignatures() {
    signaturesAccepted = true;
}

void traceEverything() {
    ZELTrace::setFilter(ZELTrace::kEverything, ZELTrace::kEverything);
    ZELTrace::setHook([](const TraceRecord&) {});
}

ZEL_INTERCEPT(_ZN3zel21monotonicMillisecondsEv, int64_t, readClock) {
    return clockReading++;
}

ZEL_INTERCEPT(_ZN3zel17sleepMillisecondsEl, void, sleep, int64_t milliseconds) {
    advanceClock(milliseconds);
}

ZEL_INTERCEPT(EVP_PKEY_verify, int, verify, EVP_PKEY_CTX* context, const uint8_t* signature, size_t signatureSize,
              const uint8_t* digest, size_t digestSize) {
    return signaturesAccepted ? 1 : verifyReal(context, signature, signatureSize, digest, digestSize);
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

ZEL_INTERCEPT(dlopen, void*, loadLibrary, const char*, int flags) {
    return loadLibraryReal("/nonexistent", flags);
}

}  // namespace zel::fuzz

/// Defined rather than wrapped, so that libcrypto sees the same date.
extern "C" time_t time(time_t* result) noexcept {
    if (result) *result = zel::fuzz::kNow;
    return zel::fuzz::kNow;
}
