#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "environment/chain_validation.h"

namespace zel {

struct ZELSSLSocHandle;

/// A chain that a handshake is waiting for. The result comes back in the request itself, so it can never be taken for
/// another chain's.
class ZELValQueueEntry {
public:
    ZELValQueueEntry(ZELSSLSocHandle& socket, const ChainRules& rules, ByteView entries);
    ZELValQueueEntry(const ZELValQueueEntry&) = delete;
    ZELValQueueEntry& operator=(const ZELValQueueEntry&) = delete;
    ~ZELValQueueEntry();

    /// Null once the socket is gone.
    std::shared_ptr<ZELSSLSocHandle> getSocHandle() const;
    bool isFor(const ZELSSLSocHandle& socket) const { return owner_ == &socket; }
    const ChainRules& rules() const { return rules_; }
    ByteView getCMSCertChain() const;

    /// Called once, by whoever took the request from the queue.
    void complete(Result result);
    /// Nothing while the chain is still to be judged.
    std::optional<Result> result() const;

    // The handshake's own notes
    /// No worker was idle when the request was queued.
    bool undispatched = false;
    /// The chain has passed, and the application has been asked to call again.
    bool accepted = false;

private:
    const std::weak_ptr<ZELSSLSocHandle> socket_;
    const ZELSSLSocHandle* const owner_;
    const ChainRules rules_;
    const Bytes entries_;
    Result result_;
    std::atomic<bool> complete_ = false;
};
using ValidationRequest = std::shared_ptr<ZELValQueueEntry>;

/// An environment's waiting requests, oldest first. Safe on any thread; each request is handed out at most once.
class ZELValQueue {
public:
    ZELValQueue();
    ZELValQueue(const ZELValQueue&) = delete;
    ZELValQueue& operator=(const ZELValQueue&) = delete;
    ~ZELValQueue();

    void push(ValidationRequest request);
    /// Null if the queue is empty.
    ValidationRequest pop();
    /// Takes back this request. False if someone else has it.
    bool pop(const ValidationRequest& request);

    void dropRequestsOf(const ZELSSLSocHandle& socket);
    /// Drops all requests, and hands out no more.
    void close();

private:
    std::mutex mutex_;
    std::list<ValidationRequest> requests_;
    bool closed_ = false;
};

}  // namespace zel
