#pragma once

#include <atomic>

#include "common/protocol.h"
#include "common/result.h"
#include "platform/base/bytes.h"

namespace zel {

struct SSLHandle;
class tls13RecordProcessor;

/// Where a TLS 1.3 connection sends and receives its alerts. It sends one at most, and any received one ends it.
class tls13AlertProcessor {
public:
    tls13AlertProcessor(SSLHandle& handle, tls13RecordProcessor& records) : handle_(handle), records_(records) {}

    /// Refuses what the peer sent: queues the fatal alert and throws `Error::Tls13Alert`. The operation that was
    /// running then sends the alert, and ends with `code`.
    [[noreturn]] void encode(Alert description, Result code);
    /// Queues an alert, unless one has passed already.
    void queue(AlertLevel level, Alert description);
    /// Takes an alert record, answers close_notify, and gives the code with which the connection ends.
    Result decode(ByteView fragment);

    bool isAlertSent() const { return alertSent_; }
    bool isAlertReceived() const { return alertReceived_; }
    Result getError() const { return error_; }

private:
    void note(AlertLevel level, Alert description);
    Result descriptionToError(Alert description) const;

    SSLHandle& handle_;
    tls13RecordProcessor& records_;
    // A reader and a writer may be at work at once.
    std::atomic<bool> alertSent_ = false;
    std::atomic<bool> alertReceived_ = false;
    Result error_;
};

}  // namespace zel
