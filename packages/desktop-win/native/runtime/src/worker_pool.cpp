#include "worker_pool.hpp"

#include <exception>
#include <system_error>

#include "runtime/log.hpp"

namespace qv::runtime::detail {

Result<void> WorkerPool::start(unsigned threads) {
    try {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this](const std::stop_token& stop) { work(stop); });
    } catch (const std::system_error& error) {
        stop();
        return fail(std::string("cannot start the worker threads: ") + error.what());
    }
    return {};
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerPool::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        dropped.swap(tasks_);
    }
    dropped.clear();  // outside the lock: a dropped call's responder may answer
    for (auto& thread : threads_) thread.request_stop();
    wake_.notify_all();
    threads_.clear();  // joins
}

void WorkerPool::work(const std::stop_token& stop) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
            if (stop.stop_requested() || tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& error) {
            log::line(std::string("[runtime] a task failed: ") + error.what());
        } catch (...) {
            log::line("[runtime] a task failed");
        }
    }
}

}  // namespace qv::runtime::detail
