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

void WorkerPool::submit_in_order(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        ordered_.push_back(std::move(task));
        if (ordered_running_) return;
        ordered_running_ = true;
        tasks_.emplace_back([this] { run_ordered(); });
    }
    wake_.notify_one();
}

void WorkerPool::stop() {
    std::deque<std::function<void()>> dropped;
    std::deque<std::function<void()>> dropped_ordered;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        dropped.swap(tasks_);
        dropped_ordered.swap(ordered_);
    }
    // Outside the lock: a dropped call's responder may answer.
    dropped.clear();
    dropped_ordered.clear();
    for (auto& thread : threads_) thread.request_stop();
    wake_.notify_all();
    threads_.clear();  // joins
}

namespace {

void run_task(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& error) {
        log::line(std::string("[runtime] a task failed: ") + error.what());
    } catch (...) {
        log::line("[runtime] a task failed");
    }
}

}  // namespace

void WorkerPool::run_ordered() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (ordered_.empty()) {
                ordered_running_ = false;
                return;
            }
            task = std::move(ordered_.front());
            ordered_.pop_front();
        }
        run_task(task);
    }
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
        run_task(task);
    }
}

}  // namespace qv::runtime::detail
