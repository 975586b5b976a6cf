#pragma once
// The application: its context, the handle the program's code works with, plugins, and the builder.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "runtime/acl.hpp"
#include "runtime/asset.hpp"
#include "runtime/command.hpp"
#include "runtime/command_table.hpp"
#include "runtime/config.hpp"
#include "runtime/package.hpp"
#include "runtime/result.hpp"
#include "runtime/window.hpp"

namespace qv::runtime {

class Backend;

/// The generated application context: built once before the event loop starts, read-only after.
struct Context {
    AppConfig config;
    AssetServer assets;
    /// Which window and page may call which command; every call from a page is checked against it.
    acl::ResolvedAcl acl;
    PackageInfo package;
    /// The icon of every window the shell builds.
    WindowIcon window_icon;
};

/// What commands, plugins and the setup step reach the application through. Thread-safe.
class AppHandle {
public:
    virtual ~AppHandle() = default;

    virtual const Context& context() const = 0;

    /// The window with this label, or null.
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    virtual std::vector<std::string> window_labels() = 0;
    virtual Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) = 0;

    /// Emits an event to every listener: native listeners are called before this returns, pages
    /// get it through their event loop. The payload `{event, id, payload}` reaches each page callback.
    virtual Result<void> emit(std::string_view event, const Json& payload) = 0;
    /// As emit, but pages get it only in the window labelled `window_label`.
    virtual Result<void> emit_to(std::string_view window_label, std::string_view event, const Json& payload) = 0;
    virtual std::uint64_t listen(std::string_view event, std::function<void(const Json&)> listener) = 0;
    virtual void unlisten(std::string_view event, std::uint64_t id) = 0;

    /// Calls `listener` on the event loop with a window's label each time that window's page commits
    /// a new load (a reload after its web process ended included).
    virtual void on_page_load(std::function<void(std::string_view window_label)> listener) = 0;

    /// Ends the event loop; the process then ends with `code`.
    virtual void exit(int code) = 0;

    /// Runs `task` on a worker thread (commands run there).
    virtual void spawn(std::function<void()> task) = 0;
    /// Runs `task` on a worker thread once every task given here before it has ended: tasks given
    /// here run one at a time, in the order they were given.
    virtual void spawn_in_order(std::function<void()> task) = 0;
    /// Runs `task` on the event loop; false when the loop has ended (the task is dropped).
    virtual bool run_on_loop(std::function<void()> task) = 0;

    /// Managed state, one value per type. `manage` keeps the first value of a type and returns
    /// false (changing nothing) when the type is already managed.
    template <class T>
    bool manage(std::shared_ptr<T> state) {
        return manage_any(typeid(T), std::static_pointer_cast<void>(std::move(state)));
    }
    template <class T>
    std::shared_ptr<T> state() {
        return std::static_pointer_cast<T>(state_any(typeid(T)));
    }

protected:
    virtual bool manage_any(std::type_index type, std::shared_ptr<void> state) = 0;
    virtual std::shared_ptr<void> state_any(std::type_index type) = 0;
};

/// A plugin, named as pages address it ("plugin:<name>|<command>").
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    /// Called once, in registration order, when the application is built.
    virtual Result<void> initialize(AppHandle&) { return {}; }
    /// Its commands, each named as after "plugin:<name>|"; asked once, after initialize. A command
    /// it lacks is refused as not supported.
    virtual std::vector<CommandRow> commands() { return {}; }
};

/// A plugin registered by name whose behaviour comes later: it initialises, has no commands.
std::unique_ptr<Plugin> placeholder_plugin(std::string name);

/// Called once on the event loop after the configured windows exist, before the loop runs.
using SetupHook = std::function<Result<void>(AppHandle&)>;

class App {
public:
    virtual ~App() = default;
    virtual AppHandle& handle() = 0;
    /// Creates the configured windows, calls the setup hook, runs the event loop. Returns the exit
    /// code, or an error when a window or the setup step failed.
    virtual Result<int> run() = 0;
};

class Builder {
public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    Builder& plugin(std::unique_ptr<Plugin> plugin);
    Builder& setup(SetupHook hook);
    /// The program's own commands (names without "plugin:"); any other name is not found.
    Builder& commands(std::vector<CommandRow> rows);

    /// Initialises the backend, then the plugins in registration order.
    Result<std::unique_ptr<App>> build(Context context, std::unique_ptr<Backend> backend) &&;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace qv::runtime
