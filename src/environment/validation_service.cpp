#include "environment/validation_service.h"

#include "common/exception.h"
#include "common/trace.h"
#include "environment/context.h"
#include "settings/soc_handle.h"

namespace zel {
namespace {

/// The guard of the socket whose done callback this thread is running.
constinit thread_local ZELSSLSOCMutex* callbackGuard = nullptr;

}  // namespace

ZELValService::ZELValService(const ZELContext& context) : context_(context) {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValService::ctor()");
}

ZELValService::~ZELValService() {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValService::dtor()");
}

void ZELValService::start(size_t workerCount) {
    pool_.emplace(workerCount, [this] {
        ZEL_TRACE_VALIDATION_FUNCTION("ZELValService::operator()");
        drain(kValidationTraceComponent);
    });
}

void ZELValService::stop() {
    queue_.close();
    if (!pool_) return;
    // A done callback may close the environment, and a worker that is waited for here may want its socket.
    const unsigned depth = callbackGuard ? callbackGuard->unlockFully() : 0;
    pool_->stop();
    if (callbackGuard) callbackGuard->relock(depth);
}

void ZELValService::submit(const ValidationRequest& request) {
    queue_.push(request);
    if (pool_ && !pool_->dispatch()) {
        ZEL_TRACE_INFO("Ignoring Dispatch fail due to lack of available service threads");
        request->undispatched = true;
    }
}

void ZELValService::drain(uint32_t traceComponent) {
    const std::shared_ptr<ZELValService> self = shared_from_this();
    Tally tally;
    while (const ValidationRequest request = queue_.pop()) serve(*request, tally, traceComponent);
    ZEL_TRACE_AS(traceComponent, kTraceInfo, "Number of Queue entries validated : ", tally.validated,
                 ", Number of Cache Hits : ", tally.cacheHits);
}

void ZELValService::serve(ZELValQueueEntry& request, Tally& tally, uint32_t traceComponent) {
    const std::shared_ptr<ZELSSLSocHandle> socket = request.getSocHandle();
    const auto isOpen = [&] {
        if (asSocket(socket.get())) return true;
        ZEL_TRACE_AS(traceComponent, kTraceInfo, "Bad socket handle");
        return false;
    };
    if (!isOpen()) return;

    // Whatever goes wrong here becomes the result, for the handshake would otherwise wait for ever.
    bool cached = false;
    std::optional<ChainVerdict> verdict;
    const Result result = catchToResult([&] {
        const auto known =
            context_.validationStatusCache()->getValidationStatus(request.rules(), request.getCMSCertChain());
        cached = known.has_value();
        if (cached) return *known;
        verdict = validate(socket->d_env, request);
        return verdict->result;
    });
    ++(cached ? tally.cacheHits : tally.validated);

    const std::lock_guard lock(socket->d_socMutex);
    if (!isOpen()) return;
    if (!cached) socket->d_lastValidationError = result.code();
    request.complete(result);
    // Not before the socket has its error: its handshake would find the verdict in the cache and go on without it.
    if (verdict) {
        static_cast<void>(catchToResult([&] {
            context_.validationStatusCache()->cacheValidationStatus(request.rules(), request.getCMSCertChain(),
                                                                    *verdict);
            return Result{};
        }));
    }
    if (const ZELValidationDoneCallbackAgent agent = socket->d_env.d_validationDoneAgent) {
        ZEL_TRACE_AS(traceComponent, kTraceInfo, "Calling Validation done callback");
        callbackGuard = &socket->d_socMutex;
        agent(*socket);
        callbackGuard = nullptr;
    }
}

/// With a manager of its own, so that the socket stays free for the application while revocation data is fetched.
ChainVerdict ZELValService::validate(const ZELSSLEnvHandle& environment, const ZELValQueueEntry& request) const {
    ZELVALManager manager(context_.validator());
    return cms_validateCertChain(environment, manager, request.rules(), request.getCMSCertChain());
}

}  // namespace zel
