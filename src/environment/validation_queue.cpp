/*
 * Passes certificate chains from handshakes to the threads that judge them, and carries each
 * result back. A request keeps its own copy of the chain and only a weak reference to its socket,
 * so waiting in the queue does not keep the socket alive. One mutex guards the list and the closed
 * flag, while the result travels through an atomic flag in the request, without the queue's lock.
 */
#include "environment/validation_queue.h"

#include "common/trace.h"
#include "settings/soc_handle.h"

namespace zel {

// owner_ is only an identity for isFor to compare and is not dereferenced, so it may dangle once
// the socket is gone.
ZELValQueueEntry::ZELValQueueEntry(ZELSSLSocHandle& socket, const ChainRules& rules, ByteView entries)
    : socket_(socket.weak_from_this()), owner_(&socket), rules_(rules), entries_(toBytes(entries)) {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValQueueEntry::ctor");
}

ZELValQueueEntry::~ZELValQueueEntry() {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValQueueEntry::dtor()");
}

std::shared_ptr<ZELSSLSocHandle> ZELValQueueEntry::getSocHandle() const {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValQueueEntry::getSocHandle");
    return socket_.lock();
}

ByteView ZELValQueueEntry::getCMSCertChain() const {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValQueueEntry::getCMSCertChain");
    return entries_;
}

// The result is written before the release store. A thread whose acquire load in result() sees
// true therefore also sees the whole result.
void ZELValQueueEntry::complete(Result result) {
    result_ = result;
    complete_.store(true, std::memory_order_release);
}

std::optional<Result> ZELValQueueEntry::result() const {
    return complete_.load(std::memory_order_acquire) ? std::optional(result_) : std::nullopt;
}

ZELValQueue::ZELValQueue() {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValQueue::ctor()");
}

ZELValQueue::~ZELValQueue() {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValQueue::dtor()");
}

void ZELValQueue::push(ValidationRequest request) {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValQueue::push()");
    std::unique_lock lock(mutex_);
    // After close() a request is dropped without notice to the caller, so it gets no result from
    // this queue.
    if (!closed_) requests_.push_back(std::move(request));
    lock.unlock();
    ZEL_TRACE_VALIDATION("Entry pushed into queue");
}

ValidationRequest ZELValQueue::pop() {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValQueue::pop()");
    ValidationRequest request;
    if (const std::lock_guard lock(mutex_); !requests_.empty()) {
        request = std::move(requests_.front());
        requests_.pop_front();
    }
    ZEL_TRACE_VALIDATION(request ? "Entry popped from queue" : "Queue is empty");
    return request;
}

bool ZELValQueue::pop(const ValidationRequest& request) {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValQueue::pop(socHandle)");
    std::unique_lock lock(mutex_);
    // Removal under the lock decides who owns the request: either this call finds it, or a worker
    // has already popped it.
    const bool found = requests_.remove(request) != 0;
    lock.unlock();
    ZEL_TRACE_VALIDATION(found ? "Entry for this socket popped from queue"
                               : "No entry found for this socket in the Queue");
    return found;
}

void ZELValQueue::dropRequestsOf(const ZELSSLSocHandle& socket) {
    const std::lock_guard lock(mutex_);
    requests_.remove_if([&](const ValidationRequest& request) { return request->isFor(socket); });
}

void ZELValQueue::close() {
    const std::lock_guard lock(mutex_);
    requests_.clear();
    closed_ = true;
}

}  // namespace zel
