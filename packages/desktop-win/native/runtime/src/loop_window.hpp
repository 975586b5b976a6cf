/*
 * Lets any thread run an operation on the event loop and get its result back, and wraps a Window
 * so its operations go through that path. call_on_loop runs the operation directly when already on
 * the loop thread, since queueing it and waiting there would block the loop on itself. On any
 * other thread it queues a task that fills a shared promise, then blocks on the future. LoopWindow
 * sends every operation except label through call_on_loop, keeping the inner window alive in each
 * queued task.
 */
#pragma once
// Running work on the event loop from any thread and waiting for its result, and the window wrapper
// built on it.

#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/window.hpp"

namespace qv::runtime::detail {

// The event loop as this code sees it: whether the caller is on its thread, and a way to queue a
// task. A false result from run_on_loop is treated as the loop having ended.
class Loop {
public:
    virtual ~Loop() = default;
    virtual bool on_loop_thread() const = 0;
    virtual bool run_on_loop(std::function<void()> task) = 0;
};

/// Runs `op` on the event loop and waits for its result (at once when already on the loop); an
/// error when the loop has ended before running it.
template <class T, class Op>
Result<T> call_on_loop(Loop& loop, const Op& op) {
    if (loop.on_loop_thread()) return op();
    // Shared so the queued task and this waiter both hold it. If the task is destroyed without
    // running, the promise goes away unset and get throws the future_error caught below.
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    // A task dropped because the loop ended breaks the promise.
    if (!loop.run_on_loop([promise, op] { promise->set_value(op()); })) return fail("the event loop has ended");
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fail("the event loop has ended");
    }
}

class LoopWindow final : public Window {
public:
    LoopWindow(std::shared_ptr<Window> inner, Loop& loop) : inner_(std::move(inner)), loop_(loop) {}

    // label is answered directly from the inner window without going through the loop.
    const std::string& label() const override { return inner_->label(); }
    Result<void> show() override {
        return call<void>([](Window& w) { return w.show(); });
    }
    Result<void> unminimize() override {
        return call<void>([](Window& w) { return w.unminimize(); });
    }
    Result<void> set_focus() override {
        return call<void>([](Window& w) { return w.set_focus(); });
    }
    Result<void> minimize() override {
        return call<void>([](Window& w) { return w.minimize(); });
    }
    Result<void> maximize() override {
        return call<void>([](Window& w) { return w.maximize(); });
    }
    Result<void> close() override {
        return call<void>([](Window& w) { return w.close(); });
    }
    Result<void> start_dragging() override {
        return call<void>([](Window& w) { return w.start_dragging(); });
    }
    Result<void> center() override {
        return call<void>([](Window& w) { return w.center(); });
    }
    Result<PhysicalSize> inner_size() override {
        return call<PhysicalSize>([](Window& w) { return w.inner_size(); });
    }
    Result<double> scale_factor() override {
        return call<double>([](Window& w) { return w.scale_factor(); });
    }
    Result<std::optional<Monitor>> current_monitor() override {
        return call<std::optional<Monitor>>([](Window& w) { return w.current_monitor(); });
    }
    Result<PhysicalRect> primary_work_area() override {
        return call<PhysicalRect>([](Window& w) { return w.primary_work_area(); });
    }
    Result<void> set_size(LogicalSize s) override {
        return call<void>([s](Window& w) { return w.set_size(s); });
    }
    Result<void> set_position(LogicalPosition p) override {
        return call<void>([p](Window& w) { return w.set_position(p); });
    }
    Result<void> set_resizable(bool v) override {
        return call<void>([v](Window& w) { return w.set_resizable(v); });
    }
    Result<void> set_always_on_top(bool v) override {
        return call<void>([v](Window& w) { return w.set_always_on_top(v); });
    }
    Result<void> set_skip_taskbar(bool v) override {
        return call<void>([v](Window& w) { return w.set_skip_taskbar(v); });
    }
    Result<void> set_decorations(bool v) override {
        return call<void>([v](Window& w) { return w.set_decorations(v); });
    }
    Result<void> set_shape(std::vector<RoundedRect> surfaces, std::optional<LogicalSize> measured_in) override {
        // The shapes are moved into the task, so they live until it runs on the loop.
        return call<void>(
            [surfaces = std::move(surfaces), measured_in](Window& w) { return w.set_shape(surfaces, measured_in); });
    }
    Result<void> narrow_shape(std::vector<RoundedRect> surfaces, std::optional<LogicalSize> measured_in) override {
        return call<void>(
            [surfaces = std::move(surfaces), measured_in](Window& w) { return w.narrow_shape(surfaces, measured_in); });
    }

private:
    template <class T, class Op>
    Result<T> call(Op op) {
        // Captures a copy of inner_, so the wrapped window stays alive for as long as the queued
        // task exists.
        return call_on_loop<T>(loop_, [inner = inner_, op = std::move(op)] { return op(*inner); });
    }

    std::shared_ptr<Window> inner_;
    // A reference: the Loop must outlive this wrapper.
    Loop& loop_;
};

}  // namespace qv::runtime::detail
