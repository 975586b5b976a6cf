#pragma once
// The whole program (its context, plugins, setup step and commands, as start-up assembles them) on
// an event loop of its own, with the platform as doubles: windows, the desktop, the tray, the
// shortcut grabber, the scheme registration and the session's key. Each double records what it was
// asked to do, so a test or a fuzz target can see what a call would have opened, shown or written.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/program.hpp"
#include "app/session_store.hpp"
#include "runtime/backend.hpp"
#include "runtime/data_protection/aead_protection.hpp"
#include "memory_key_home.hpp"

namespace qv::test {

/// What the doubles were asked to do, in order: "<label>:<operation> <values>", "created <label>
/// <url>", "destroyed <label>", "delivered <label>", "opened <uri>", "notified <title>",
/// "registered <scheme>", "grabbed", "tray icon".
class Record {
public:
    void add(std::string action) {
        std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(actions_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> actions_;
};

/// The event loop: one thread, woken for the application's queue and for windows the loop destroys.
struct Loop {
    std::mutex mutex;
    std::condition_variable changed;
    runtime::Host* host = nullptr;
    std::thread::id thread;
    bool woken = false;
    bool quit = false;
    std::deque<std::string> closing;  // labels of windows whose close the loop carries out next
};

/// A window that records each operation. Closing it destroys it on the loop's next turn, as a
/// closed GTK window is; from then on it answers as a closed one.
class RecordingWindow final : public runtime::Window {
public:
    RecordingWindow(std::shared_ptr<Record> record, std::shared_ptr<Loop> loop, std::string label)
        : record_(std::move(record)), loop_(std::move(loop)), label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    runtime::Result<void> show() override { return act("show"); }
    runtime::Result<void> unminimize() override { return act("unminimize"); }
    runtime::Result<void> set_focus() override { return act("set_focus"); }
    runtime::Result<void> minimize() override { return act("minimize"); }
    runtime::Result<void> maximize() override { return act("maximize"); }
    runtime::Result<void> close() override {
        if (auto closed = act("close"); !closed) return closed;
        closed_ = true;
        std::lock_guard lock(loop_->mutex);
        loop_->closing.push_back(label_);
        loop_->changed.notify_all();
        return {};
    }
    runtime::Result<void> start_dragging() override { return act("start_dragging"); }
    runtime::Result<void> center() override { return act("center"); }
    runtime::Result<runtime::PhysicalSize> inner_size() override { return runtime::PhysicalSize{580, 720}; }
    runtime::Result<double> scale_factor() override { return 1.0; }
    runtime::Result<std::optional<runtime::Monitor>> current_monitor() override {
        return runtime::Monitor{"Virtual-1", {1920, 1080}, 0, 0, 1.0};
    }
    runtime::Result<runtime::PhysicalRect> primary_work_area() override {
        return runtime::PhysicalRect{0, 0, 1920, 1040};
    }
    runtime::Result<void> set_size(runtime::LogicalSize s) override {
        return act("set_size", values(s.width, "x", s.height));
    }
    runtime::Result<void> set_position(runtime::LogicalPosition p) override {
        return act("set_position", values(p.x, ",", p.y));
    }
    runtime::Result<void> set_resizable(bool v) override { return act("set_resizable", v ? "true" : "false"); }
    runtime::Result<void> set_always_on_top(bool v) override { return act("set_always_on_top", v ? "true" : "false"); }
    runtime::Result<void> set_skip_taskbar(bool v) override { return act("set_skip_taskbar", v ? "true" : "false"); }
    runtime::Result<void> set_decorations(bool v) override { return act("set_decorations", v ? "true" : "false"); }
    runtime::Result<void> set_shape(std::vector<runtime::RoundedRect> surfaces) override {
        return act("set_shape", std::to_string(surfaces.size()));
    }

private:
    static std::string values(double a, const char* separator, double b) {
        std::ostringstream text;
        text << a << separator << b;
        return text.str();
    }
    runtime::Result<void> act(const char* operation, const std::string& values = {}) {
        if (closed_) return runtime::fail("window " + label_ + " has been closed");
        record_->add(label_ + ":" + operation + (values.empty() ? "" : " " + values));
        return {};
    }
    std::shared_ptr<Record> record_;
    std::shared_ptr<Loop> loop_;
    std::string label_;
    bool closed_ = false;  // only touched on the loop, as every window operation is
};

class LoopBackend final : public runtime::Backend {
public:
    LoopBackend(std::shared_ptr<Record> record, std::shared_ptr<Loop> loop)
        : record_(std::move(record)), loop_(std::move(loop)) {}

    runtime::Result<void> init(const runtime::Context&, runtime::Host& host) override {
        loop_->host = &host;
        loop_->thread = std::this_thread::get_id();
        return {};
    }
    runtime::Result<std::shared_ptr<runtime::Window>> create_window(const runtime::WindowConfig& config) override {
        record_->add("created " + config.label + " " + config.url);
        return std::make_shared<RecordingWindow>(record_, loop_, config.label);
    }
    void deliver_event(std::string_view label, std::string_view) override {
        record_->add("delivered " + std::string(label));
    }
    void run_loop() override {
        std::unique_lock lock(loop_->mutex);
        while (!loop_->quit) {
            loop_->changed.wait(lock, [this] { return loop_->woken || loop_->quit || !loop_->closing.empty(); });
            const bool woken = std::exchange(loop_->woken, false);
            auto closing = std::exchange(loop_->closing, {});
            lock.unlock();
            // A window closed by a queued task goes before the tasks queued after that one run.
            for (const std::string& label : closing) {
                record_->add("destroyed " + label);
                loop_->host->on_window_destroyed(label);
            }
            if (woken) loop_->host->on_wake();
            lock.lock();
        }
    }
    void quit_loop() override {
        std::lock_guard lock(loop_->mutex);
        loop_->quit = true;
    }
    void wake() override {
        std::lock_guard lock(loop_->mutex);
        loop_->woken = true;
        loop_->changed.notify_all();
    }
    bool on_loop_thread() const override { return std::this_thread::get_id() == loop_->thread; }

private:
    std::shared_ptr<Record> record_;
    std::shared_ptr<Loop> loop_;
};

class RecordingDesktop final : public runtime::Desktop {
public:
    explicit RecordingDesktop(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    runtime::Result<void> open_with_default_handler(std::string_view uri) override {
        record_->add("opened " + std::string(uri));
        return {};
    }
    runtime::Result<void> show_notification(const runtime::DesktopNotification& notification) override {
        record_->add("notified " + notification.title);
        return {};
    }

private:
    std::shared_ptr<Record> record_;
};

class RecordingGrabber final : public runtime::ShortcutGrabber {
public:
    explicit RecordingGrabber(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    runtime::Result<void> grab(const runtime::Shortcut&, std::function<void(runtime::ShortcutState)>) override {
        record_->add("grabbed");
        return {};
    }

private:
    std::shared_ptr<Record> record_;
};

class RecordingTray final : public runtime::Tray {
public:
    explicit RecordingTray(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    runtime::Result<std::shared_ptr<runtime::TrayIcon>> create_icon(runtime::TrayIconSpec) override {
        record_->add("tray icon");
        return std::make_shared<runtime::TrayIcon>();
    }

private:
    std::shared_ptr<Record> record_;
};

/// A reply, or why there is none: the program ended (its windows and pages with it), or it kept
/// the caller waiting.
struct Reply {
    enum class Kind { answered, program_ended, none } kind = Kind::none;
    std::string encoded;
};

/// The program built with the doubles and run on its own loop thread until it ends or is dropped.
/// Its session lives in `data_home`, its launch's command line is `launch_args`.
class RunningProgram {
public:
    RunningProgram(runtime::Context context, std::shared_ptr<Record> record, std::filesystem::path data_home,
                   std::vector<std::string> launch_args = {"/usr/bin/quorvane"})
        : record_(std::move(record)) {
        std::promise<void> built;
        auto ready = built.get_future();
        thread_ = std::thread([this, &built, context = std::move(context), data_home = std::move(data_home),
                               launch_args = std::move(launch_args)]() mutable {
            auto protection = runtime::make_aead_protection(std::make_shared<test::MemoryKeyHome>(),
                                                            {context.config.identifier, ::getuid()});
            auto session = app::make_session(context.config.identifier, std::move(protection),
                                             [data_home] { return runtime::Result<std::filesystem::path>(data_home); });
            auto kept_capture = std::make_shared<app::KeptCaptureStore>(app::make_kept_capture_store(
                context.config.identifier, [data_home] { return runtime::Result<std::filesystem::path>(data_home); }));
            auto made = app::build_program(std::move(context), std::make_unique<LoopBackend>(record_, loop_),
                                           {
                                               .launch_args = std::move(launch_args),
                                               .single_instance = nullptr,
                                               .desktop = std::make_shared<RecordingDesktop>(record_),
                                               .scheme_registrar =
                                                   [record = record_](const std::vector<std::string>& schemes) {
                                                       for (const auto& scheme : schemes)
                                                           record->add("registered " + scheme);
                                                       return runtime::Result<void>();
                                                   },
                                               .updater = {},
                                               .shortcut_grabber = std::make_unique<RecordingGrabber>(record_),
                                               .tray = std::make_shared<RecordingTray>(record_),
                                               .session = std::move(session),
                                               .kept_capture = std::move(kept_capture),
                                           });
            if (!made) fail_hard("the program could not be built: " + made.error());
            app_ = std::move(*made);
            built.set_value();
            auto code = app_->run();
            if (!code) fail_hard("the program did not start: " + code.error());
            std::lock_guard lock(ended_mutex_);
            ended_ = true;
        });
        ready.wait();
    }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    ~RunningProgram() {
        if (!ended()) app_->handle().exit(0);
        thread_.join();
        app_.reset();
    }

    runtime::AppHandle& handle() { return app_->handle(); }

    bool ended() {
        std::lock_guard lock(ended_mutex_);
        return ended_;
    }

    /// Runs `task` on the program's loop and waits until it has run; false when the program ended.
    bool on_loop(std::function<void()> task) {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        if (!handle().run_on_loop([task = std::move(task), done] {
                task();
                done->set_value();
            }))
            return false;
        while (finished.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            if (ended()) return false;
        try {
            finished.get();
            return true;
        } catch (const std::future_error&) {
            return false;  // the task was dropped unrun: the loop ended just before it
        }
    }

    /// A page's call message, sent as the page of window `label` at `origin` sends it (on the loop).
    Reply call(std::string_view label, std::string_view origin, std::string_view raw, std::chrono::seconds patience) {
        auto answer = std::make_shared<std::promise<std::string>>();
        auto answered = answer->get_future();
        auto once = std::make_shared<std::once_flag>();
        const bool sent = handle().run_on_loop([host = loop_->host, label = std::string(label),
                                                origin = std::string(origin), raw = std::string(raw), answer, once] {
            host->on_call(label, origin, raw, [answer, once](std::string encoded) {
                bool first = false;
                std::call_once(*once, [&] { first = true; });
                if (!first) fail_hard("a call was answered twice");
                answer->set_value(std::move(encoded));
            });
        });
        if (!sent) return {Reply::Kind::program_ended, {}};
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (answered.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
            if (ended()) return {Reply::Kind::program_ended, {}};
            if (std::chrono::steady_clock::now() > deadline) return {Reply::Kind::none, {}};
        }
        try {
            return {Reply::Kind::answered, answered.get()};
        } catch (const std::future_error&) {
            // The answer was dropped unsent: by the loop as it ended (its queue goes with it), or
            // by the program while it runs on, which is no reply.
            while (!ended()) {
                if (std::chrono::steady_clock::now() > deadline) return {Reply::Kind::none, {}};
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return {Reply::Kind::program_ended, {}};
        }
    }

    /// Says what went wrong on standard error (closed during a fuzz run; a rerun of the saved
    /// input shows it) and aborts, which the fuzzer reports with the input.
    [[noreturn]] static void fail_hard(std::string text) {
        text.push_back('\n');
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
        std::abort();
    }

private:
    std::shared_ptr<Record> record_;
    std::shared_ptr<Loop> loop_ = std::make_shared<Loop>();
    std::unique_ptr<runtime::App> app_;
    std::thread thread_;
    std::mutex ended_mutex_;
    bool ended_ = false;
};

}  // namespace qv::test
