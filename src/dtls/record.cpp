/*
 * Supplies what reading and writing records share: usage limits per epoch, the MTU setting, and
 * the call into the application's I/O function. The result of `callApplication` only says whether
 * the call could be made and the socket still has this connection; how the I/O went is in
 * `answer`, which the caller must examine.
 */
#include "dtls/record.h"

#include <cerrno>

#include "common/trace.h"
#include "connection/ssl_handle.h"

namespace zel {
namespace {

constexpr int kSmallestMtu = 17;
constexpr int kFailed = -1;

Result unexpected() {
    ZEL_TRACE_FIRST_FAILURE("Unexpected");
    return Error::InvalidState;
}

}  // namespace

Result DTLSEpochState::checkLimits(const ZELSSLSocHandle& socket, uint64_t sequence, size_t length, bool& highWater) {
    const CipherKind cipher = protection.spec().cipherAlgorithm;
    ZEL_TRY(bytes.CheckTDEAExhaustion(socket, cipher, length));
    // Number 0 has no predecessor: `sequence - 1` below would wrap to the largest value.
    if (sequence == 0) return {};
    // Records get lost, so the limits go by a record's number and not by how many were seen.
    UsageCounter records(sequence - 1, 0);
    ZEL_TRY(records.advanceSequence(socket, cipher));
    highWater = records.takeHighWater();
    return {};
}

void DTLSRecord::SetMTU(int mtu) {
    if (mtu != 0 && (mtu < kSmallestMtu || mtu > kLargestMtu)) return;
    // A stream has no datagram limit, so 0 selects the largest MTU; an accepted nonzero value ends
    // stream mode.
    isStream_ = mtu == 0;
    mtu_ = mtu == 0 ? kLargestMtu : mtu;
}

Result DTLSRecord::callApplication(Direction direction, MutableByteView bytes, Answer& answer) const {
    ZELSSLSocHandle& socket = handle_.socket;
    const ZELSSLConnSettings& settings = socket.d_settings;
    const bool reading = direction == Direction::Read;
    const zel_dtls_read_callback read = settings.d_dtlsIoRead;
    const zel_dtls_write_callback write = settings.d_dtlsIoWrite;
    if (reading ? !read : !write) {
        ZEL_TRACE_ERROR("No IO callback function defined");
        return unexpected();
    }
    if (settings.d_useSessionProtectionIO)
        ZEL_TRACE_INFO("Protected IO and retain mutex modes activated within ", reading ? "S_Read()" : "S_Write()");

    const int fd = socket.d_fd;
    const int length = static_cast<int>(bytes.size());
    void* const userData = socket.userData();
    try {
        const ReleasedForIO released(socket.d_socMutex, settings.d_useSessionProtectionIO);
        // Cleared so that an old `errno` is not taken for the callback's.
        errno = 0;
        answer.value = reading ? read(&handle_, fd, bytes.data(), length, userData)
                               : write(&socket, fd, bytes.data(), length, userData);
        answer.error = errno;
    } catch (...) {
        ZEL_TRACE_INFO("Exception from ", reading ? "read" : "write", " callback caught");
        // A callback that throws counts as one that returned -1 without an `errno`; the connection
        // check below still runs.
        answer = {kFailed, 0};
    }
    return socket.d_sslHandle.get() == &handle_ ? Result() : unexpected();
}

}  // namespace zel
