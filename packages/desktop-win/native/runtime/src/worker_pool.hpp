#pragma once
// A few threads that run command tasks off the event loop.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::runtime::detail {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool() { stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Queues a task; dropped once the pool has stopped.
    void submit(std::function<void()> task);
    /// Drops queued tasks, lets running ones finish and joins the threads.
    void stop();

private:
    void work(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopped_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace qv::runtime::detail
