/*
 * Counts what one set of keys has protected and refuses further use at the limits that the
 * environment enables. Each record is counted before it is checked, so a limit itself still passes
 * and the next record fails. Nearing the extended GCM limit just raises a flag, which the caller
 * collects and reports later through the application's callback.
 */
#include "connection/usage_counter.h"

#include "common/trace.h"
#include "settings/soc_handle.h"

namespace zel {
namespace {

constexpr uint64_t kMaxRc4Records = uint64_t{1} << 26;
constexpr uint64_t kMaxGcmRecords = (uint64_t{1} << 32) - 1;
// 23,710,182, which leaves 16,384 records in which to change the keys.
constexpr uint64_t kGcmHighWater = kAesGcmRecordLimit - 16'384;
constexpr uint64_t kMaxTdeaBytes = (uint64_t{1} << 35) - 1;

Result exhausted(Error error, const char* text) {
    ZEL_TRACE_ERROR(text);
    return error;
}

}  // namespace

Result UsageCounter::advanceSequence(const ZELSSLSocHandle& socket, CipherKind cipher) {
    // The counter stays at its end: wrapping would use the numbers, and so the nonces, again.
    if (records_ == UINT64_MAX) return exhausted(Error::SequenceNumberExhausted, "Sequence number exhaustion.");
    ++records_;

    const ZELSSLEnvHandle& environment = socket.d_env;
    if (cipher == CipherKind::Rc4 && environment.d_enforceRc4Restriction && records_ > kMaxRc4Records)
        return exhausted(Error::ByteCountExhausted, "RC4 exhaustion.");
    if (cipher != CipherKind::AesGcm) return {};
    if (environment.d_enforceGcmRestriction && records_ > kMaxGcmRecords)
        return exhausted(Error::ByteCountExhausted, "GCM exhaustion.");
    if (!environment.d_enforceGcmRestrictionEx) return {};
    if (records_ > kAesGcmRecordLimit) return exhausted(Error::ByteCountExhausted, "GCM exhaustion EX.");
    // Equality raises the flag once as the count passes, not again for each later record.
    if (records_ == kGcmHighWater) highWater_ = true;
    return {};
}

Result UsageCounter::CheckTDEAExhaustion(const ZELSSLSocHandle& socket, CipherKind cipher, size_t count) {
    // Bytes are added whatever the cipher, and the record that crosses the limit is itself
    // refused.
    bytes_ += count;
    if (cipher == CipherKind::TripleDes && socket.d_env.d_enforceTdeaRestriction && bytes_ > kMaxTdeaBytes)
        return exhausted(Error::ByteCountExhausted, "TDEA exhaustion.");
    return {};
}

void UsageCounter::reportHighWater(ZELSSLSocHandle& socket) {
    ZEL_TRACE_FUNCTION("CipherHighwaterCallback");
    try {
        if (const auto callback = socket.d_settings.d_cipherHighwaterCallback)
            callback(&socket, socket.d_fd, socket.userData());
    } catch (...) {
        // An exception from the application must not disturb the connection, so it ends here.
        ZEL_TRACE_INFO("Disregarded exception from callback");
    }
}

}  // namespace zel
