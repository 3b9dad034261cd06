#pragma once

#include <memory>
#include <optional>

#include "environment/thread_pool.h"
#include "environment/validation_queue.h"
#include "environment/validation_status_cache.h"

namespace zel {

class ZELContext;

/// Judges the chains that handshakes have queued, on worker threads or on the application's, and tells the application
/// of each result.
///
/// The done callback may close its socket, and with it the environment. Whoever drains the queue therefore holds a
/// reference to the service, and finds the queue empty afterwards.
class ZELValService : public std::enable_shared_from_this<ZELValService> {
public:
    explicit ZELValService(const ZELContext& context);
    ZELValService(const ZELValService&) = delete;
    ZELValService& operator=(const ZELValService&) = delete;
    ~ZELValService();

    void start(size_t workerCount);
    /// Drops the queued requests, and waits for those that workers have taken.
    void stop();
    bool hasWorkers() const { return pool_.has_value(); }

    /// Queues the request, and wakes a worker if there are any.
    void submit(const ValidationRequest& request);
    ZELValQueue& queue() { return queue_; }
    /// Serves requests on this thread until none is left.
    void drain(uint32_t traceComponent);

private:
    struct Tally {
        int validated = 0;
        int cacheHits = 0;
    };

    void serve(ZELValQueueEntry& request, Tally& tally, uint32_t traceComponent);
    ChainVerdict validate(const ZELSSLEnvHandle& environment, const ZELValQueueEntry& request) const;

    const ZELContext& context_;
    ZELValQueue queue_;
    std::optional<zelThreadPool> pool_;
};

}  // namespace zel
