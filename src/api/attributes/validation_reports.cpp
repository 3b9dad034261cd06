// The attributes that tell how a socket's last certificate validation went.

#include "api/attributes/int_accessors.h"
#include "api/call_frame.h"
#include "common/trace.h"
#include "platform/validation/validator.h"

namespace zel::attributes {
namespace {

constexpr size_t kAbsent = std::string_view::npos;

// Gives a reference to the live record in the socket's validation manager, so clearLog changes
// what later reads see. It needs a target with a socket, which is why the rows below are
// registered for sockets.
ValidationRecord& recordOf(const Target& target) {
    return target.socket->d_valManagerPtr->record();
}

/// The value of a tagged field, which the next tag ends. A value that nothing ends counts as malformed.
std::string_view getInfo(std::string_view log, std::string_view tag) {
    // For the text "[Error=]0[Info=]late[" and the tag "[Info=]", the prefix up to and including
    // the tag is dropped, the next '[' is found at 4, and "late" is returned. The result is a view
    // into the caller's log and must not outlive it.
    const size_t start = log.find(tag);
    if (start == kAbsent) {
        ZEL_TRACE_INFO("ZEL_LAST_VALIDATION_ERRORINCLUDING_WARNINGS getInfo: ignored malformed log, no info");
        return {};
    }
    log.remove_prefix(start + tag.size());
    const size_t end = log.find('[');
    if (end == kAbsent) {
        ZEL_TRACE_INFO("ZEL_LAST_VALIDATION_ERROR_INCLUDING_WARNINGS getInfo: ignored malformed log, no info end");
        return {};
    }
    return log.substr(0, end);
}

// A failed connection by the HTTP client counts as an undetermined revocation status. A name that
// neither lookup knows is traced and becomes ZELVAL_ERROR_UNKNOWN_ERROR.
int statusOfError(std::string_view name) {
    if (const auto status = validationStatusFromName(name)) return static_cast<int>(*status);
    if (name == "ZEL_HTTPCLN_ERR_OPEN_CONNECTION_FAILED") return ZELVAL_ERROR_REVOCATIONSTATUS_UNDETERMINED;
    ZEL_TRACE_INFO("getLastCertificateValidationWarning unknown error:", name);
    return ZELVAL_ERROR_UNKNOWN_ERROR;
}

// Expects the message that findLastWarning builds, not a raw log entry, so the texts carry no
// brackets. For a warning that message has an empty Error part, so the second text can match just
// inside the subject or the info.
int statusOfWarning(std::string_view message) {
    if (message.find("Info=undetermined") != kAbsent) return ZELVAL_ERROR_REVOCATIONSTATUS_UNDETERMINED;
    if (message.find("Error=ZELVAL_ERR_NO_CHAIN_BUILT") != kAbsent) return ZELVAL_ERROR_NO_CHAIN_BUILT;
    return ZELVAL_ERROR_UNKNOWN_ERROR;
}

/// The newest error in the log, or else its newest warning.
int findLastWarning(const Target& target) {
    constexpr std::string_view kErrorTag = "[Error=]";
    constexpr int kMalformedLog = -1;
    int status = ZEL_OK;
    std::string message;

    std::string_view log = recordOf(target).log;
    // Walks from the newest entry to the oldest. Cutting the log at the tag just handled keeps the
    // next search, and the field lookups in it, inside one older entry; the last field of that
    // entry therefore needs a '[' of its own to end it.
    for (size_t start; (start = log.rfind(kErrorTag)) != kAbsent; log = log.substr(0, start)) {
        const std::string_view entry = log.substr(start);
        // An error value with no end gives up the whole walk with -1, even if a newer warning was
        // already found.
        if (entry.find('[', kErrorTag.size()) == kAbsent) {
            ZEL_TRACE_INFO("getLastCertificateValidationWarning ignored malformed log");
            return kMalformedLog;
        }
        const std::string_view name = getInfo(entry, kErrorTag);
        const std::string_view info = getInfo(entry, "[Info=]");
        // The name "0" marks a warning; another name, even an empty one, counts as an error.
        const bool isError = name != "0";
        // The first warning with an info text is kept and older ones are skipped, but the walk
        // goes on, since an older error outranks it. With an error followed by warnings A and B, B
        // is kept, A is skipped, and then the error replaces B and ends the loop.
        if (!isError && (status != ZEL_OK || info.empty())) continue;

        message = concat("Subject=", getInfo(entry, "[Subject=]"), ", Error=", isError ? name : "", ", Info=", info);
        status = isError ? statusOfError(name) : statusOfWarning(message);
        if (isError) break;
    }
    if (!message.empty()) ZEL_TRACE_INFO("getLastCertificateValidationWarning:", message);
    return status;
}

/// A failure while the log is read becomes the value, not the status of the call.
Reading<int> getLastCertificateValidationWarning(const Target& target) {
    ZEL_TRACE_FUNCTION("getLastCertificateValidationWarning");
    return catchToStatus([&] { return findLastWarning(target); });
}

// The field is a template argument, so one function serves several rows of the table.
template <std::string ValidationRecord::*Field>
Reading<Buffer> getFinding(const Target& target) {
    return Buffer::copyUnlessEmpty(recordOf(target).*Field).withTerminator();
}

Reading<Buffer> getUnknownRevocationSubject(const Target& target) {
    const ValidationRecord& record = recordOf(target);
    // The flag decides, not the text: an unknown revocation status with an empty subject is still
    // copied, where getFinding would treat the empty field as absent.
    return record.revocationUnknown ? Buffer::copy(record.revocationUnknownSubject).withTerminator() : Buffer();
}

int clearLog(const Target& target, std::string_view value) {
    // The log can be cleared but not written, so a value other than none is refused, with a status
    // that depends on whether the target is still configurable. The other findings in the record
    // stay.
    if (!isNoneValue(value)) return target.isConfigurable() ? ZEL_INVALID_PARAMETER : ZEL_INVALID_STATE;
    recordOf(target).log.clear();
    return ZEL_OK;
}

constexpr IntAttribute kNumbers[] = {
    {NAMED(ZEL_LAST_VALIDATION_ERROR), kSocket, {getField<&ZELSSLSocHandle::d_lastValidationError>}},
    {NAMED(ZEL_LAST_VALIDATION_ERROR_INCLUDING_WARNINGS), kSocket, {getLastCertificateValidationWarning}},
};

constexpr BufferAttribute kBuffers[] = {
    {NAMED(ZEL_VALIDATION_LOG), kSocketAnyTime, {getFinding<&ValidationRecord::log>, clearLog}},
    {NAMED(ZEL_VALIDATIONFAIL_SUBJECT), kSocket, {getFinding<&ValidationRecord::failedSubject>}},
    {NAMED(ZEL_UNKNOWNREVOCATIONSTATUS_SUBJECT), kSocket, {getUnknownRevocationSubject}},
    {NAMED(ZEL_UNKNOWNREVOCATIONSTATUS_SUBJECT_NOAIA),
     kSocket,
     {getFinding<&ValidationRecord::revocationUnknownNoAiaSubject>}},
};

}  // namespace

constexpr Table<IntAttribute> kValidationNumbers = kNumbers;
constexpr Table<BufferAttribute> kValidationBuffers = kBuffers;

}  // namespace zel::attributes
