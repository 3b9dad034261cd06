#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace zel {

/// A fixed number of threads that all run one task whenever they are asked to. They take no signals.
class zelThreadPool {
public:
    zelThreadPool(size_t workerCount, std::function<void()> task);
    ~zelThreadPool() { stop(); }

    /// Has the task run once more. False if no worker is idle; the first that finishes then runs it.
    bool dispatch();
    /// Waits for the running tasks, and starts no more. A task may call this too; its own worker ends when it returns.
    void stop();

private:
    struct Shared;

    static void work(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> workers_;
};

}  // namespace zel
