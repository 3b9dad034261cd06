/*
 * Sorts the time left to a certificate into expired, nearly expired or neither, and runs the
 * matching callback under a guard, so that an exception in the application stops there.
 */
#include "settings/expiry_watch.h"

#include "platform/base/clock.h"
#include "settings/guarded_call.h"

namespace zel {

void CertificateExpiryWatch::check(zel_handle owner, const std::string& label, int64_t notAfter) const {
    constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
    if (!expired && !pending) return;

    const int64_t secondsLeft = notAfter - currentTime();
    if (expired && secondsLeft < 0) guardedCall("expiry", [&] { expired(owner, label.c_str()); });
    if (pending && secondsLeft > 0 && secondsLeft < pendingDays * kSecondsPerDay) {
        // Rounds down: 36 hours left gives 1, and anything under 24 hours gives 0.
        const int daysLeft = static_cast<int>(secondsLeft / kSecondsPerDay);
        guardedCall("pending expiry", [&] { pending(owner, label.c_str(), daysLeft); });
    }
}

}  // namespace zel
