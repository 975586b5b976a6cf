/*
 * A display-free platform backend for the application core, built around one FakeShell that the
 * backend, each FakeWindow it creates and the test all share. The core reaches the shell through
 * Backend calls: window operations, deliveries and loop state are appended or flagged there, and
 * the test drains them with take_operations and take_deliveries. In the other direction the test
 * plays a page by sending raw calls to the Host that init stored. So init, run by the App's build,
 * must come before call or invoke, because host is null until then.
 */
#pragma once
// A platform backend without a display, for testing the application core: the test plays the
// pages (Host::on_call) and reads what the core did (deliveries, window operations, loop state).

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/permissions.hpp"
#include "runtime/app.hpp"
#include "runtime/backend.hpp"
#include "runtime/bridge.hpp"

namespace qv::test {

// Shared through shared_ptr by the backend, each window and the test. The mutex guards deliveries,
// created and operations; the other fields are read and written without it.
struct FakeShell {
    std::mutex mutex;
    // Stays null until FakeBackend::init stores it; call dereferences it unchecked.
    runtime::Host* host = nullptr;
    std::vector<std::pair<std::string, std::string>> deliveries;  // (window label, delivery JSON)
    std::vector<std::string> created;                             // window labels, in order
    std::vector<std::string> operations;                          // "<label>:<operation>[ <values>]"
    double scale_factor = 1.0;                                    // of every window
    runtime::PhysicalRect work_area{0, 0, 1920, 1040};            // of the primary display
    bool loop_ran = false;
    bool loop_quit = false;

    /// Sends a raw call message as the page of `label` at `origin` would, and waits for the reply.
    runtime::Json call(std::string_view raw, std::string_view origin = runtime::kAppOrigin,
                       std::string_view label = "main") {
        // The promise sits in a shared_ptr the callback owns a copy of, so a reply that comes
        // after the timeout below still finds a live promise.
        auto reply = std::make_shared<std::promise<std::string>>();
        auto answer = reply->get_future();
        host->on_call(label, origin, raw, [reply](std::string encoded) { reply->set_value(std::move(encoded)); });
        // A reply missing after 5 s comes back as an error-shaped object rather than blocking the
        // test forever.
        if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return runtime::Json{{"ok", false}, {"error", "no reply within 5 s"}};
        return runtime::Json::parse(answer.get());
    }

    runtime::Json invoke(std::string_view cmd, runtime::Json args = runtime::Json::object(),
                         std::string_view origin = runtime::kAppOrigin, std::string_view label = "main") {
        // Every invoke sends id 1, so replies can only be told apart by waiting for each in turn.
        return call(runtime::Json{{"id", 1}, {"cmd", cmd}, {"args", std::move(args)}}.dump(), origin, label);
    }

    // Hands back everything recorded since the last take and leaves the list empty, so a test can
    // clear setup noise and then see only what one action did.
    std::vector<std::string> take_operations() {
        std::lock_guard lock(mutex);
        return std::exchange(operations, {});
    }

    std::vector<std::pair<std::string, std::string>> take_deliveries() {
        std::lock_guard lock(mutex);
        return std::exchange(deliveries, {});
    }
};

class FakeWindow final : public runtime::Window {
public:
    FakeWindow(std::shared_ptr<FakeShell> shell, std::string label)
        : shell_(std::move(shell)), label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    runtime::Result<void> show() override { return record("show"); }
    runtime::Result<void> unminimize() override { return record("unminimize"); }
    runtime::Result<void> set_focus() override { return record("set_focus"); }
    runtime::Result<void> minimize() override { return record("minimize"); }
    runtime::Result<void> maximize() override { return record("maximize"); }
    runtime::Result<void> close() override { return record("close"); }
    runtime::Result<void> start_dragging() override { return record("start_dragging"); }
    runtime::Result<void> center() override { return record("center"); }
    // A fixed 600 by 820 whatever set_size was asked before.
    runtime::Result<runtime::PhysicalSize> inner_size() override { return runtime::PhysicalSize{600, 820}; }
    runtime::Result<double> scale_factor() override { return shell_->scale_factor; }
    runtime::Result<std::optional<runtime::Monitor>> current_monitor() override {
        // One 1920 by 1080 monitor at the origin, scaled by the shell's current factor.
        return runtime::Monitor{"Virtual-1", {1920, 1080}, 0, 0, shell_->scale_factor};
    }
    runtime::Result<runtime::PhysicalRect> primary_work_area() override { return shell_->work_area; }
    runtime::Result<void> set_size(runtime::LogicalSize s) override {
        // For example set_size{300, 400} on main records "main:set_size 300x400".
        return record("set_size", pair(s.width, "x", s.height));
    }
    runtime::Result<void> set_position(runtime::LogicalPosition p) override {
        return record("set_position", pair(p.x, ",", p.y));
    }
    runtime::Result<void> set_resizable(bool v) override { return record("set_resizable", v); }
    runtime::Result<void> set_always_on_top(bool v) override { return record("set_always_on_top", v); }
    runtime::Result<void> set_skip_taskbar(bool v) override { return record("set_skip_taskbar", v); }
    runtime::Result<void> set_decorations(bool v) override { return record("set_decorations", v); }
    runtime::Result<void> set_shape(std::vector<runtime::RoundedRect> s, std::optional<runtime::LogicalSize>) override {
        // Only the number of rectangles is recorded, not their geometry.
        return record("set_shape", std::to_string(s.size()));
    }
    runtime::Result<void> narrow_shape(std::vector<runtime::RoundedRect> s,
                                       std::optional<runtime::LogicalSize>) override {
        return record("narrow_shape", std::to_string(s.size()));
    }

private:
    static std::string pair(double a, const char* separator, double b) {
        std::ostringstream text;
        text << a << separator << b;
        return text.str();
    }
    // Builds "<label>:<operation>" plus a space and the values when there are any, for example
    // "main:show" or "main:set_decorations false", and always succeeds.
    runtime::Result<void> record(const char* operation, const std::string& values = {}) {
        std::lock_guard lock(shell_->mutex);
        shell_->operations.push_back(label_ + ":" + operation + (values.empty() ? "" : " " + values));
        return {};
    }
    runtime::Result<void> record(const char* operation, bool value) {
        return record(operation, std::string(value ? "true" : "false"));
    }
    std::shared_ptr<FakeShell> shell_;
    std::string label_;
};

/// Every thread counts as the loop thread, and wake runs the queue at once on the caller's thread.
class FakeBackend final : public runtime::Backend {
public:
    explicit FakeBackend(std::shared_ptr<FakeShell> shell) : shell_(std::move(shell)) {}

    runtime::Result<void> init(const runtime::Context&, runtime::Host& host) override {
        shell_->host = &host;
        return {};
    }
    runtime::Result<std::shared_ptr<runtime::Window>> create_window(const runtime::WindowConfig& config) override {
        std::lock_guard lock(shell_->mutex);
        shell_->created.push_back(config.label);
        return std::make_shared<FakeWindow>(shell_, config.label);
    }
    void deliver_event(std::string_view label, std::string_view delivery) override {
        std::lock_guard lock(shell_->mutex);
        shell_->deliveries.emplace_back(label, delivery);
    }
    // Only raises a flag and returns at once, so App::run comes back without a real loop to wait
    // on.
    void run_loop() override { shell_->loop_ran = true; }
    void quit_loop() override { shell_->loop_quit = true; }
    void wake() override { shell_->host->on_wake(); }
    bool on_loop_thread() const override { return true; }

private:
    std::shared_ptr<FakeShell> shell_;
};

/// A context with one window `main`, an empty asset server and the program's command table.
inline runtime::Context fake_context() {
    runtime::Context context;
    // The program's resolved permission table, so commands are checked as they would be in the
    // real program.
    context.acl = config::resolved_acl();
    context.config.product_name = "Test";
    context.config.identifier = "com.quorvane.test";
    // One default WindowConfig, which the setup tests see under the label main.
    context.config.windows = {runtime::WindowConfig{}};
    // Every asset path gets an empty text/plain answer.
    context.assets = [](std::string_view) { return runtime::AssetResponse{"text/plain", {}, std::nullopt}; };
    return context;
}

}  // namespace qv::test
