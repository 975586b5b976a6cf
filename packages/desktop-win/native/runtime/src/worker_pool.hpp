#pragma once
// A few threads that run command tasks off the event loop.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/result.hpp"

namespace qv::runtime::detail {

class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool() { stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Starts the threads; an error (and no threads) when the system cannot make one of them.
    Result<void> start(unsigned threads);
    /// Queues a task; dropped once the pool has stopped.
    void submit(std::function<void()> task);
    /// Queues a task that runs after every task queued this way before it has ended, never beside
    /// one of them; dropped once the pool has stopped.
    void submit_in_order(std::function<void()> task);
    /// Drops queued tasks, lets running ones finish and joins the threads.
    void stop();

private:
    void work(const std::stop_token& stop);
    /// Runs the ordered tasks one after the other until none is left.
    void run_ordered();

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> tasks_;
    std::deque<std::function<void()>> ordered_;
    /// A task of the pool is running (or queued to run) the ordered tasks.
    bool ordered_running_ = false;
    bool stopped_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace qv::runtime::detail
