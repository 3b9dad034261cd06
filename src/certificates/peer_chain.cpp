/*
 * Takes a peer's chain to a verdict by one of several routes, chosen in `judge`. The direct route
 * validates at once with the socket's own manager, with or without the status cache. The event
 * route spreads the work over several calls and keeps its request in the connection's
 * `pendingValidation`, where a verdict can arrive from the cache, a worker or the connection
 * itself. Both routes turn to the same cache, and describe a chain to it by its rules and its
 * entries.
 */
#include "certificates/peer_chain.h"

#include "common/exception.h"
#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "environment/chain_entries.h"
#include "environment/context.h"
#include "environment/validation_service.h"

namespace zel {
namespace {

// Both routes must take their rules from here, since the cache is asked with them: a difference
// would make one route miss what the other stored.
ChainRules rulesOf(const SSLHandle& connection) {
    return {connection.isServer, connection.clientAuthPassThrough, connection.settings().d_pqcDemoNegotiated};
}

/// One chain on its way through a socket's own validation manager.
struct InlineValidation {
    /// Validates, and leaves the result in `cache` if there is one.
    Result run(ZELValStatusCache* cache = nullptr) const {
        const ChainVerdict verdict = cms_validateCertChain(socket.d_env, *socket.d_valManagerPtr, rules, entries);
        // A verdict without a status leaves the last validation error as it was.
        if (verdict.status) socket.d_lastValidationError = static_cast<int>(*verdict.status);
        if (stepUpApproved) *stepUpApproved = verdict.stepUpApproved;
        // Refusals are stored as well as successes.
        if (cache) cache->cacheValidationStatus(rules, entries, verdict);
        return verdict.result;
    }

    Result runUnlessCached() const {
        // The context may have no cache; the chain is then validated on each call and nothing is
        // stored.
        ZELValStatusCache* const cache = socket.d_env.d_context->validationStatusCache();
        const std::optional<Result> cached = cache ? cache->getValidationStatus(rules, entries) : std::nullopt;
        return cached ? *cached : run(cache);
    }

    ZELSSLSocHandle& socket;
    ChainRules rules;
    ByteView entries;
    // Null when there is no connection to take the answer, as in `validateForApplication`.
    bool* stepUpApproved = nullptr;
};

InlineValidation validationOf(SSLHandle& connection, ByteView entries) {
    return {connection.socket, rulesOf(connection), entries, &connection.stepUpApproved};
}

/// The first call with a chain. It gives a result only for a chain that is known to be bad.
std::optional<Result> requestValidation(SSLHandle& connection, ByteView entries) {
    const auto request = std::make_shared<ZELValQueueEntry>(connection.socket, rulesOf(connection), entries);
    // Stored before anything else is decided, even without a service, because the next call
    // recognises the chain by it.
    connection.pendingValidation = request;
    const std::shared_ptr<ZELValService>& service = connection.context.validationService();
    if (!service) return std::nullopt;

    const auto cached = connection.context.validationStatusCache()->getValidationStatus(request->rules(), entries);
    if (!cached) {
        service->submit(request);
    } else if (cached->ok()) {
        // A good verdict is not returned here but put into the request, so that the next call
        // finds it there and the caller sees the same sequence of events as for a fresh chain.
        request->complete(*cached);
    } else {
        // A known refusal needs no waiting; the caller drops the request.
        return cached;
    }
    return std::nullopt;
}

/// A later call. Without workers it validates the chain itself, unless someone else has the request.
std::optional<Result> collectValidation(SSLHandle& connection, ByteView entries) {
    const ValidationRequest& request = connection.pendingValidation;
    const std::shared_ptr<ZELValService>& service = connection.context.validationService();
    // Without a service there is no queue, and the verdict is not cached.
    if (!service) return validationOf(connection, entries).run();
    if (const auto result = request->result()) return result;

    // The same chain may have been judged for another connection since the request was made.
    ZELValStatusCache* const cache = connection.context.validationStatusCache();
    if (const auto cached = cache->getValidationStatus(request->rules(), entries)) return cached;

    // TLS 1.3 does not wait its turn behind busy workers either.
    const bool isTls13 = connection.agreed.version && connection.agreed.version->protocol == Protocol::Tls13;
    const bool helpsItself = !service->hasWorkers() || (request->undispatched && isTls13);
    // Taking the request out of the queue settles who validates. If a worker already has it, `pop`
    // fails, and the connection goes on waiting instead of doing the work twice.
    if (helpsItself && service->queue().pop(request)) return validationOf(connection, entries).run(cache);
    return std::nullopt;
}

/// An accepted chain takes three calls or more: `WantValidate` until it is judged, `WantHandshake`, and success.
Result validateWithEvents(SSLHandle& connection, ByteView entries) {
    ValidationRequest& request = connection.pendingValidation;
    SocketState& state = connection.socket.d_state;

    // A request for other bytes does not count: a different chain starts again from the beginning
    // and replaces it.
    const bool waiting = request && sameBytes(request->getCMSCertChain(), entries);
    if (waiting && request->accepted) {
        request.reset();
        state = SocketState::Started;
        return {};
    }

    const auto result = waiting ? collectValidation(connection, entries) : requestValidation(connection, entries);
    if (!result) {
        state = SocketState::HandshakeWantsValidation;
        return Error::WantValidate;
    }
    if (result->failed()) {
        // Dropped so that a further call with this chain asks anew and does not wait on a finished
        // request.
        request.reset();
        return *result;
    }
    // Remembered for the next call, which sees it and returns success without validating again.
    request->accepted = true;
    state = SocketState::HandshakeWantsCall;
    return Error::WantHandshake;
}

// The order of the cases matters. Empty input is refused first, an overriding callback comes
// before the library's own validation, and the cache and events are left for chains that are
// judged whole and without a callback.
Result judge(SSLHandle& connection, ByteView entries, ChainCheck how) {
    const ZELSSLEnvHandle& environment = connection.environment();
    if (entries.empty()) return Error::CoreNoCertificate;
    if (applicationValidatesChains(connection) && how != ChainCheck::AfterStapling) {
        return askValidationCallback(environment, entries, ZEL_VALIDATION_OVERRIDE);
    }
    if (environment.d_truncatePeerCertChain) {
        // The length prefix belongs to the entry: a first certificate of 1000 bytes gives 1003.
        const size_t firstSize = kCertificateLengthSize + splitChainEntries(entries).front().size();
        return validationOf(connection, entries.first(firstSize)).run();
    }
    // A callback that does not override still keeps the verdict out of the cache and the queue.
    if (environment.d_certValidationCallback.validate || how == ChainCheck::AfterStapling) {
        return validationOf(connection, entries).run();
    }
    if (how == ChainCheck::Resumable && validatesWithEvents(connection)) return validateWithEvents(connection, entries);
    return validationOf(connection, entries).runUnlessCached();
}

}  // namespace

Result checkPeerChain(SSLHandle& connection, ByteView entries, ChainCheck how) {
    // Exceptions become a result here, so the clearing below also happens when validation throws.
    const Result result = catchToResult([&] { return judge(connection, entries, how); });
    // A staple speaks for the chain that it came with, and not for a later one.
    connection.socket.d_valManagerPtr->stapled().clear();
    return result;
}

bool applicationValidatesChains(const SSLHandle& connection) {
    const zel_cert_validation_callback& callback = connection.environment().d_certValidationCallback;
    return callback.validate && callback.mode == ZEL_VALIDATION_OVERRIDE;
}

// Repeats the conditions that `judge` tests before it turns to events; the two must be changed
// together.
bool validatesWithEvents(const SSLHandle& connection) {
    const ZELSSLEnvHandle& environment = connection.environment();
    return connection.settings().d_useValidationEvents && !environment.d_certValidationCallback.validate &&
           !environment.d_truncatePeerCertChain;
}

Result validateForApplication(ZELSSLSocHandle& socket, ByteView entries, bool useStatusCache) {
    const ZELSSLConnSettings& settings = socket.d_settings;
    // There is no connection here, so the rules are built from the socket's settings, with
    // pass-through off.
    const InlineValidation validation{socket, {settings.isServer(), false, settings.d_pqcDemoNegotiated}, entries};
    return useStatusCache ? validation.runUnlessCached() : validation.run();
}

Result cms_validateCert(SSLHandle& connection, ByteView der) {
    ZEL_TRACE_FUNCTION("cms_validateCert");
    // Returns before parsing, so even malformed bytes are accepted when client authentication is
    // passed through.
    if (connection.clientAuthPassThrough) return {};
    return catchToResult([&] {
        ZELVALManager& manager = *connection.socket.d_valManagerPtr;
        // The role has to be set before `validate` runs.
        manager.setServer(connection.isServer);
        const int status =
            static_cast<int>(manager.validate(Certificate::parse(connection.context.factory(), der)).status);
        // Written on success too, so a status of 0 replaces an earlier error. If parsing throws,
        // the old value stays.
        connection.socket.d_lastValidationError = status;
        return status == 0 ? Result() : exceptionCodeToError(status);
    });
}

}  // namespace zel
