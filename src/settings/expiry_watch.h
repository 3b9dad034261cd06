#pragma once

#include <cstdint>
#include <string>

#include "zelssl.h"

namespace zel {

/// The application's wish to hear of own certificates that have expired or soon will. An environment and each of its
/// sockets have one of their own.
struct CertificateExpiryWatch {
    /// Tests a certificate whose validity ends at `notAfter` (seconds since 1970) and calls the callback that applies,
    /// if any, with the watch's `owner` and the key's label.
    void check(zel_handle owner, const std::string& label, int64_t notAfter) const;

    zel_cert_expiry_callback expired = nullptr;
    zel_cert_pending_expiry_callback pending = nullptr;
    int pendingDays = 0;
};

}  // namespace zel
