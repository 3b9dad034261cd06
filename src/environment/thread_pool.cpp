#include "environment/thread_pool.h"

#include <condition_variable>
#include <csignal>
#include <mutex>

#include "common/exception.h"

namespace zel {
namespace {

/// Threads inherit the signal mask, and the application's handlers have no business on ours.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

}  // namespace

/// Outlives the pool if a worker does.
struct zelThreadPool::Shared {
    std::function<void()> task;
    std::mutex mutex;
    std::condition_variable wakeUp;
    size_t idleWorkers = 0;
    size_t runsOwed = 0;
    bool stopping = false;
};

zelThreadPool::zelThreadPool(size_t workerCount, std::function<void()> task) : shared_(std::make_shared<Shared>()) {
    shared_->task = std::move(task);
    shared_->idleWorkers = workerCount;
    const SignalsBlocked blocked;
    try {
        while (workers_.size() < workerCount) workers_.emplace_back(work, shared_);
    } catch (...) {
        stop();
        throw;
    }
}

bool zelThreadPool::dispatch() {
    const std::lock_guard lock(shared_->mutex);
    // One run beyond those of the idle workers is enough: it starts after everything that was dispatched so far.
    const bool served = shared_->runsOwed < shared_->idleWorkers;
    if (shared_->runsOwed <= shared_->idleWorkers) ++shared_->runsOwed;
    shared_->wakeUp.notify_one();
    return served;
}

void zelThreadPool::stop() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wakeUp.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();
        } else {
            worker.join();
        }
    }
    workers_.clear();
}

void zelThreadPool::work(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wakeUp.wait(lock, [&] { return shared->stopping || shared->runsOwed > 0; });
        if (shared->stopping) return;
        --shared->runsOwed;
        --shared->idleWorkers;
        lock.unlock();
        static_cast<void>(catchToResult(shared->task));
        lock.lock();
        ++shared->idleWorkers;
    }
}

}  // namespace zel
