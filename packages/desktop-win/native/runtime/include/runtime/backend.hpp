#pragma once
// The seam between the application core and a platform backend (GTK here). Only backends, the
// application core and the program's assembly (app/program.hpp), which is handed one, use this
// header; the program's commands do not.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/app.hpp"

namespace qv::runtime {

/// What the backend reports to the application core. Every call comes on the event loop.
class Host {
public:
    virtual ~Host() = default;
    /// A page sent a command-call message. `origin` is its top frame's origin. `answer` takes the
    /// encoded reply (see bridge.hpp) and must be called on the event loop, at most once.
    virtual void on_call(std::string_view window_label, std::string_view origin, std::string_view raw,
                         std::function<void(std::string)> answer) = 0;
    /// A window's page was replaced (navigation committed): its listeners are gone.
    virtual void on_page_committed(std::string_view window_label) = 0;
    virtual void on_window_destroyed(std::string_view window_label) = 0;
    /// Answer to Backend::wake: run what was queued for the loop.
    virtual void on_wake() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    /// Connects to the display and prepares the web engine. Called once, on the main thread.
    virtual Result<void> init(const Context& context, Host& host) = 0;
    /// The rest is called on the event loop, except wake and on_loop_thread.
    virtual Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) = 0;
    /// Hands an encoded event delivery (see bridge.hpp) to the page of a window.
    virtual void deliver_event(std::string_view window_label, std::string_view delivery_json) = 0;
    virtual void run_loop() = 0;
    virtual void quit_loop() = 0;
    /// Any thread: have Host::on_wake called on the event loop soon.
    virtual void wake() = 0;
    virtual bool on_loop_thread() const = 0;
};

}  // namespace qv::runtime
