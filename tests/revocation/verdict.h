/*
 * Reduces the validation of a peer's chain to a value that tests can compare: the status of the
 * call and the reason that the socket reports afterwards. The check runs on a caller's socket,
 * whose other attributes can then be read too, or on a temporary one made from an environment.
 */
#pragma once

#include <gmock/gmock.h>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "support/connection_pair.h"

namespace zel::test {

using namespace std::chrono_literals;
using testing::HasSubstr;

struct Verdict {
    int status;
    /// The last validation error, or else warning.
    int reason;

    bool operator==(const Verdict&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Verdict& verdict) {
        return out << "status " << verdict.status << ", reason " << verdict.reason;
    }
};

constexpr Verdict refused(int reason) {
    return {ZEL_ERROR_CERT_VALIDATION, reason};
}

inline constexpr Verdict kGood{ZEL_OK, ZEL_OK};
// Validation succeeds here as it does for kGood; the reason alone tells them apart.
inline constexpr Verdict kUndetermined{ZEL_OK, ZELVAL_ERROR_REVOCATIONSTATUS_UNDETERMINED};
inline constexpr Verdict kRevoked = refused(ZELVAL_ERROR_REVOKED_CERT);
inline constexpr Verdict kNoCrl = refused(ZELVAL_ERROR_NO_CRLS_FOR_CRL_DIST_PTS);

inline Verdict judge(const Socket& socket, const Identity& peer) {
    const Bytes chain = peer.chainEntries();
    const int status = zel_validate_certificate_chain(socket, chain.data(), static_cast<unsigned>(chain.size()));
    return {status, socket.get(ZEL_LAST_VALIDATION_ERROR_INCLUDING_WARNINGS)};
}

inline Verdict judge(Environment& environment, const Identity& peer) {
    return judge(Socket(environment), peer);
}

/// For a source that is given one second, and says nothing.
inline Verdict judgeAfterTimeout(Environment& environment, const Identity& peer) {
    // Made before the clock starts, so its setup does not count as waiting.
    const Socket socket(environment);
    const int64_t start = monotonicMilliseconds();
    const Verdict verdict = judge(socket, peer);
    // The lower bound shows that the source was waited for, the upper one that the wait ended.
    EXPECT_THAT(monotonicMilliseconds() - start, testing::AllOf(testing::Ge(900), testing::Lt(8000)));
    return verdict;
}

/// A quick certificate with these further extensions.
inline Identity issue(const Identity& issuer, std::map<std::string, std::string> extensions = {}) {
    return issuer.issue({.key = KeyKind::P256, .extensions = std::move(extensions)});
}

}  // namespace zel::test
