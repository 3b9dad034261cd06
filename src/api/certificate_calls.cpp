/*
 * Validates a certificate chain handed in by the application, finds certificates and tests
 * passwords by key label, and reports a socket's last validation error. The exported functions
 * trace the handle and run their work inside exportedCall, so an exception comes back as a status.
 * Chain validation needs a socket and holds its lock throughout. The label functions also accept
 * an environment handle, and the keys they search belong to the environment's context, which
 * therefore has to be initialised.
 */
#include <optional>

#include "api/call_frame.h"
#include "api/socket_guards.h"
#include "certificates/certificate_list.h"
#include "certificates/certificate_testers.h"
#include "certificates/own_key.h"
#include "certificates/peer_chain.h"
#include "environment/chain_entries.h"
#include "environment/context.h"
#include "platform/validation/validator.h"

using namespace zel;

namespace {

/// No certificate list passes for one certificate: its first length would have to be some three million.
bool isSingleCertificate(const ZELKRYCompositeAlgorithmFactory& factory, ByteView bytes) {
    // Reading the first byte needs at least one, which zel_validate_certificate_chain ensures by
    // refusing a length of 0. A parse that fails is no error here: the bytes are then read as a
    // list.
    if (bytes.front() != der::kSequence) return false;
    return catchToResult([&] { Certificate::parse(factory, bytes); }).ok();
}

Result validateChain(ZELSSLSocHandle& socket, ByteView chain) {
    const ZELKRYCompositeAlgorithmFactory& factory = socket.d_env.d_context->factory();
    // Start from an empty record, so that the log and the subjects read afterwards belong to this
    // chain and not to an earlier one.
    socket.d_valManagerPtr->record() = {};

    if (isSingleCertificate(factory, chain)) {
        Bytes entries;
        // A lone certificate is put into the form of a chain entry first, so
        // validateForApplication gets list-shaped bytes on both paths.
        appendChainEntry(entries, chain);
        return validateForApplication(socket, entries, false);
    }
    // The list is parsed to test the public keys of its certificates; what goes on to validation
    // is the caller's original bytes.
    const SSLCertificateList list(factory, chain);
    if (!SSLCertificateValidECPublicKeyTester(socket.d_env, list.certificates())) return Error::CoreBadCertificate;
    return validateForApplication(socket, chain, true);
}

int getCertByLabel(zel_handle handle, const char* label, const cms_cert_data_elem_t** elements, int* count) {
    // Past this check the outputs are null and 0 on every refusal up to the key lookup, so a
    // caller sees no stale pointer.
    if (!elements || !count) return ZEL_INVALID_PARAMETER;
    *elements = nullptr;
    *count = 0;

    ZELSSLSocHandle* const socket = asSocket(handle);
    // A socket's state and the keys found on its tokens change under its mutex.
    std::optional<ZELSSLSOCLocker> guard;
    // The lock is taken before the state is read and is held until the function returns. For an
    // environment handle the guard stays empty.
    if (socket) guard.emplace(*socket);
    const ZELSSLEnvHandle* const environment = environmentOf(handle);
    if (!environment) return ZEL_INVALID_HANDLE;
    // A socket must have been started; for an environment handle it is enough that the environment
    // is initialised.
    if (socket ? socket->d_state != SocketState::Started : !environment->isInitialised()) {
        return ZEL_INVALID_STATE;
    }

    const ZELKeyRecord* const key = cms_getCertByLabel(*environment->d_context, label ? label : "", socket);
    if (!key) return old2newerr(Error::BadKeyFileLabel);
    *elements = key->certificateInfo().data();
    *count = key->certificateInfo().count();
    // The outputs are already filled in here, so a key that loaded with an error returns that
    // error together with its certificate data.
    return old2newerr(key->loadStatus());
}

Result cms_validatePassword(const ZELContext& context, std::string_view label, std::string_view password) {
    ZEL_TRACE_FUNCTION("cms_validatePassword");
    const ZELKeyRecord* const key = context.GetKeyByLabel(label);
    if (!key) return Error::BadKeyFileLabel;
    // An unusable key reports its own error before the password is tried, so it is not mistaken
    // for a wrong password.
    ZEL_TRY(key->usability());
    return key->getIsPasswordValid(password) ? Result() : Error::BadKeyFilePassword;
}

int validatePassword(zel_handle handle, const char* label, const char* password) {
    if (!label || !password) return ZEL_INVALID_PARAMETER;
    const ZELSSLEnvHandle* const environment = environmentOf(handle);
    if (!environment) return ZEL_INVALID_HANDLE;
    if (!environment->isInitialised()) return ZEL_INVALID_STATE;
    return old2newerr(cms_validatePassword(*environment->d_context, label, password));
}

}  // namespace

int zel_validate_certificate_chain(zel_handle soc, const void* chain, unsigned int length) {
    return exportedCall("zel_validate_certificate_chain", [&] {
        traceHandle(soc);
        ZELSSLSocHandle* const socket = asSocket(soc);
        if (!socket) return traceNewError(ZEL_INVALID_HANDLE);
        if (!chain || length == 0) return traceNewError(ZEL_INVALID_PARAMETER);
        // Taken after the argument checks and held through the validation, because validateChain
        // resets and refills the socket's record.
        const ZELSSLSOCLocker guard(*socket);
        return traceNewError(old2newerr(validateChain(*socket, {static_cast<const uint8_t*>(chain), length})));
    });
}

int zel_get_cert_by_label(zel_handle handle, const char* label, const cms_cert_data_elem_t** elements, int* count) {
    return exportedCall("zel_get_cert_by_label", [&] {
        traceHandle(handle);
        return traceNewError(getCertByLabel(handle, label, elements, count));
    });
}

int zel_get_last_validation_error(zel_handle soc) {
    return exportedCall("zel_get_last_validation_error", [&]() -> int {
        traceHandle(soc);
        const ZELSSLSocHandle* const socket = asSocket(soc);
        if (!socket) return ZEL_INVALID_HANDLE;
        // The stored validation result is the return value itself, so it shares one range of
        // numbers with ZEL_INVALID_HANDLE above.
        return socket->d_lastValidationError;
    });
}

int zel_validate_password(zel_handle handle, const char* label, const char* password) {
    return exportedCall("zel_validate_password", [&] {
        traceHandle(handle);
        return traceNewError(validatePassword(handle, label, password));
    });
}
