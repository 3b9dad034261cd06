#pragma once

#include <utility>

#include "common/result.h"
#include "negotiation/suite_table.h"

namespace zel {

struct ZELSSLSocHandle;

/// The most records that AES-GCM may protect under one key: 2 to the power of 24.5 (RFC 8446, section 5.5).
inline constexpr uint64_t kAesGcmRecordLimit = 23'726'566;

/// Counts the records and bytes of one direction under one set of keys, and enforces the limits that the environment
/// has switched on. For both directions, `cipher` is the one in force for reading.
class UsageCounter {
public:
    UsageCounter() = default;
    UsageCounter(uint64_t records, uint64_t bytes) : records_(records), bytes_(bytes) {}

    /// The number of the next record.
    uint64_t sequence() const { return records_; }

    /// Counts one record. Gives `SequenceNumberExhausted` or `ByteCountExhausted` if it must not be used.
    Result advanceSequence(const ZELSSLSocHandle& socket, CipherKind cipher);
    /// Counts a record's bytes. Gives `ByteCountExhausted` beyond the limit of triple DES.
    Result CheckTDEAExhaustion(const ZELSSLSocHandle& socket, CipherKind cipher, size_t count);

    /// Whether the extended GCM limit has come near since the last call. If so, call `reportHighWater` as soon as
    /// application code may run.
    bool takeHighWater() { return std::exchange(highWater_, false); }
    static void reportHighWater(ZELSSLSocHandle& socket);

private:
    uint64_t records_ = 0;
    uint64_t bytes_ = 0;
    bool highWater_ = false;
};

}  // namespace zel
