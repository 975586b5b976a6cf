// The application core: builder, command routing, events, windows, managed state, the loop queue.

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core_plugins.hpp"
#include "loop_window.hpp"
#include "runtime/app.hpp"
#include "runtime/backend.hpp"
#include "runtime/bridge.hpp"
#include "runtime/events.hpp"
#include "runtime/log.hpp"
#include "worker_pool.hpp"

namespace qv::runtime {

namespace {

// A plugin that carries only a name; it overrides nothing else that Plugin declares.
class PlaceholderPlugin final : public Plugin {
public:
    explicit PlaceholderPlugin(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }

private:
    std::string name_;
};

// Used by route when a plugin-prefixed command passes the ACL but has no row in the command table.
std::string not_supported(std::string_view name) {
    return "Command " + std::string(name) + " is not supported on this platform";
}

// One object plays four parts: the App the program runs, the handle given to commands and plugins,
// the Host the backend calls into, and the Loop that cross-thread work is posted to. The required
// order is construction, then initialize, then run.
class AppImpl final : public App, public AppHandle, public Host, public detail::Loop {
public:
    AppImpl(Context context, std::unique_ptr<Backend> backend, std::vector<std::unique_ptr<Plugin>> plugins,
            SetupHook setup, std::vector<CommandRow> own_commands)
        : context_(std::move(context)),
          backend_(std::move(backend)),
          plugins_(std::move(plugins)),
          setup_(std::move(setup)),
          own_commands_(std::move(own_commands)) {
        // The shell's own plugins come first; a registered plugin of the same name is refused.
        plugins_.insert(plugins_.begin(), detail::window_plugin());
        // Both inserts go at the front, so the event plugin ends up first and the window plugin
        // second. The duplicate check in initialize then reports the later, registered plugin
        // whenever a name clashes.
        plugins_.insert(plugins_.begin(), detail::event_plugin(events_));
    }

    AppImpl(const AppImpl&) = delete;
    AppImpl& operator=(const AppImpl&) = delete;
    ~AppImpl() override {
        workers_.stop();  // running commands finish; their window operations fail once the loop ended
        // Closing the queue drops loop tasks that never ran. Any later run_on_loop returns false
        // instead of queueing work for a loop that is gone.
        close_queue();
        plugins_.clear();
        backend_.reset();  // destroys what is left of the windows
    }

    Result<void> initialize() {
        // hardware_concurrency may report 0; the clamp turns that into 2 workers. On a 16-thread
        // machine the clamp gives 4.
        if (auto started = workers_.start(std::clamp(std::thread::hardware_concurrency(), 2u, 4u)); !started)
            return started;
        if (auto ready = backend_->init(context_, *this); !ready) return fail(ready.error());
        // Each plugin is compared with every earlier one before it is initialised, so a duplicate
        // name fails before its initialize runs.
        for (std::size_t i = 0; i < plugins_.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j)
                if (plugins_[j]->name() == plugins_[i]->name())
                    return fail("plugin " + std::string(plugins_[i]->name()) + " is registered twice");
            if (auto ready = plugins_[i]->initialize(*this); !ready)
                return fail("plugin " + std::string(plugins_[i]->name()) + " failed to initialise: " + ready.error());
            // Plugin command names become "plugin:<plugin>|<command>", the shape the ACL reads
            // back to find the plugin's scope.
            const std::string prefix = std::string(acl::plugin_command_prefix) + std::string(plugins_[i]->name()) + "|";
            for (CommandRow& row : plugins_[i]->commands()) {
                row.name = prefix + row.name;
                if (auto added = commands_.add(std::move(row)); !added) return added;
            }
        }
        for (CommandRow& row : own_commands_) {
            // An own command with the plugin prefix would be treated by the ACL as a plugin
            // command needing a grant, so such a name is refused here.
            if (row.name.starts_with(acl::plugin_command_prefix))
                return fail("the program's own command " + row.name + " is named like a plugin's");
            if (auto added = commands_.add(std::move(row)); !added) return added;
        }
        // The rows were moved into commands_, so only empty shells remain; clearing them releases
        // those.
        own_commands_.clear();
        return {};
    }

    // App
    AppHandle& handle() override { return *this; }

    Result<int> run() override {
        for (const WindowConfig& window : context_.config.windows) {
            // Only windows whose create flag is set are opened here. The first one that fails ends
            // run with an error before setup is called.
            if (!window.create) continue;
            if (auto created = create_window(window); !created)
                return fail("window " + window.label + " could not be created: " + created.error());
        }
        if (setup_) {
            if (auto ready = setup_(*this); !ready) return fail("the setup step failed: " + ready.error());
        }
        // If exit was called during window creation or setup, the loop is never entered, and the
        // exit code is returned right away.
        if (!exit_requested_) backend_->run_loop();
        close_queue();
        return exit_code_.load();
    }

    // AppHandle
    const Context& context() const override { return context_; }

    std::shared_ptr<Window> window(std::string_view label) override {
        // The map holds shared pointers, so a window handed out here outlives its removal from the
        // map. An unknown label gives null.
        std::lock_guard lock(windows_mutex_);
        auto found = windows_.find(std::string(label));
        return found == windows_.end() ? nullptr : found->second;
    }

    std::vector<std::string> window_labels() override {
        std::lock_guard lock(windows_mutex_);
        std::vector<std::string> labels;
        labels.reserve(windows_.size());
        for (const auto& [label, window] : windows_) labels.push_back(label);
        return labels;
    }

    Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) override {
        // Calls from other threads are re-entered on the loop thread through call_on_loop. Because
        // every creation runs on the loop thread, the label check and the insert below cannot
        // interleave with another creation.
        if (!on_loop_thread())
            return detail::call_on_loop<std::shared_ptr<Window>>(*this,
                                                                 [this, config] { return create_window(config); });
        if (window(config.label)) return fail("a window labelled " + config.label + " already exists");
        auto created = backend_->create_window(config);
        if (!created) return fail(created.error());
        // The backend window is wrapped so that its operations are routed through this loop.
        auto wrapped = std::make_shared<detail::LoopWindow>(std::move(*created), *this);
        std::lock_guard lock(windows_mutex_);
        windows_[config.label] = wrapped;
        return wrapped;
    }

    Result<void> emit(std::string_view event, const Json& payload) override {
        return emit_event(std::nullopt, event, payload);
    }

    Result<void> emit_to(std::string_view window_label, std::string_view event, const Json& payload) override {
        return emit_event(window_label, event, payload);
    }

    std::uint64_t listen(std::string_view event, std::function<void(const Json&)> listener) override {
        return events_.listen_native(event, std::move(listener));
    }

    void unlisten(std::string_view event, std::uint64_t id) override { events_.unlisten(event, id); }

    void exit(int code) override {
        // The code and the flag are stored before the quit is posted. If the queue is already
        // closed, the quit is dropped, and run still returns the stored code.
        exit_code_ = code;
        exit_requested_ = true;
        run_on_loop([this] { backend_->quit_loop(); });
    }

    void spawn(std::function<void()> task) override { workers_.submit(std::move(task)); }
    void spawn_in_order(std::function<void()> task) override { workers_.submit_in_order(std::move(task)); }

    bool run_on_loop(std::function<void()> task) override {
        {
            std::lock_guard lock(queue_mutex_);
            // Once the queue is closed the task is discarded and false tells the caller so. The
            // wake happens after the lock is released.
            if (queue_closed_) return false;
            queue_.push_back(std::move(task));
        }
        backend_->wake();
        return true;
    }

    bool on_loop_thread() const override { return backend_->on_loop_thread(); }

protected:
    bool manage_any(std::type_index type, std::shared_ptr<void> state) override {
        std::lock_guard lock(state_mutex_);
        // The first state registered for a type wins. A second registration returns false and
        // leaves the earlier state in place.
        return state_.emplace(type, std::move(state)).second;
    }

    std::shared_ptr<void> state_any(std::type_index type) override {
        std::lock_guard lock(state_mutex_);
        auto found = state_.find(type);
        return found == state_.end() ? nullptr : found->second;
    }

    // Host
    void on_call(std::string_view window_label, std::string_view origin, std::string_view raw,
                 std::function<void(std::string)> answer) override {
        auto message = parse_call_message(raw);
        if (!message) {
            // A message that cannot be parsed is answered at once on the calling thread; no
            // command runs.
            answer(encode_reply(fail(message.error())));
            return;
        }
        // The reply is encoded on whichever thread answers. The page's answer callback itself runs
        // only on the loop thread and is posted there when needed. If the queue is closed, that
        // posted reply is lost.
        auto responder = std::make_shared<Responder>([this, answer = std::move(answer)](Result<Json> outcome) {
            std::string encoded = encode_reply(outcome);
            if (on_loop_thread()) answer(encoded);
            else run_on_loop([answer, encoded = std::move(encoded)] { answer(encoded); });
        });
        CommandCall call{std::move(message->cmd), std::string(window_label), std::string(origin), std::move(responder),
                         this};
        route(std::move(call), std::move(message->args));
    }

    void on_page_committed(std::string_view window_label) override {
        // A newly committed page starts with none of the event subscriptions of the page it
        // replaced.
        events_.clear_window(window_label);
        std::vector<std::function<void(std::string_view)>> listeners;
        {
            std::lock_guard lock(page_load_mutex_);
            // The listeners are copied and then called outside the lock, so a listener may
            // register another without deadlocking.
            listeners = page_load_listeners_;
        }
        for (const auto& listener : listeners) listener(window_label);
    }

    void on_page_load(std::function<void(std::string_view window_label)> listener) override {
        std::lock_guard lock(page_load_mutex_);
        page_load_listeners_.push_back(std::move(listener));
    }

    void on_window_destroyed(std::string_view window_label) override {
        events_.clear_window(window_label);
        bool last = false;
        {
            std::lock_guard lock(windows_mutex_);
            windows_.erase(std::string(window_label));
            last = windows_.empty();
        }
        // Destroying the last window ends the program with exit code 0.
        if (last) exit(0);
    }

    void on_wake() override {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(queue_mutex_);
            // Tasks are swapped out before they run, so a task may queue more work without
            // deadlocking. That new work waits for the next wake.
            tasks.swap(queue_);
        }
        for (auto& task : tasks) task();
    }

private:
    /// Native listeners hear every event; pages only those for their window (all when unnamed).
    Result<void> emit_event(std::optional<std::string_view> window_label, std::string_view event, const Json& payload) {
        if (auto valid = validate_event_name(event); !valid) return valid;
        for (const auto& listener : events_.native_listeners(event)) listener(payload);
        for (const auto& listener : events_.page_listeners(event)) {
            // With an unnamed emit every page listener is served; with a window label only that
            // window's listeners are.
            if (window_label && listener.window_label != *window_label) continue;
            std::string delivery = encode_delivery(listener.handler, event, listener.id, payload);
            // Deliveries are handed to the backend on the loop thread, whichever thread emitted
            // the event.
            run_on_loop([this, label = listener.window_label, delivery = std::move(delivery)] {
                backend_->deliver_event(label, delivery);
            });
        }
        return {};
    }

    void route(CommandCall call, Json args) {
        // Every call is checked before anything acts on it: plugin commands against the command
        // table, the program's own commands against the callers the table trusts. Pages of any
        // other origin (the OAuth window's provider pages, say) get nothing.
        const acl::Caller caller{.window_label = call.window_label, .page_is_local = call.origin == kAppOrigin};
        if (auto allowed = acl::authorize_call(context_.acl, call.name, caller); !allowed)
            return call.reject(allowed.error());
        // A call reaches this point only after the ACL has allowed it. A missing row is then
        // reported as unsupported for plugin commands and as not found for the program's own
        // commands.
        if (const CommandRow* command = commands_.find(call.name))
            return command->start(std::move(call), std::move(args));
        call.reject(call.name.starts_with(acl::plugin_command_prefix) ? not_supported(call.name)
                                                                      : "Command " + call.name + " not found");
    }

    void close_queue() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(queue_mutex_);
            queue_closed_ = true;
            // Dropped tasks are destroyed only after the lock is released. A task whose
            // destruction settles a Responder can therefore call run_on_loop without deadlocking;
            // it gets false back.
            dropped.swap(queue_);
        }
    }

    const Context context_;
    std::unique_ptr<Backend> backend_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    SetupHook setup_;
    std::vector<CommandRow> own_commands_;  // until initialize puts them into commands_
    CommandTable commands_;
    EventRegistry events_;

    std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<Window>> windows_;

    std::mutex state_mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> state_;

    std::mutex queue_mutex_;
    std::deque<std::function<void()>> queue_;
    std::mutex page_load_mutex_;
    std::vector<std::function<void(std::string_view)>> page_load_listeners_;
    // Guarded by queue_mutex_, together with queue_.
    bool queue_closed_ = false;

    // These are atomic because exit may be called from worker threads while run reads them on the
    // loop thread.
    std::atomic<int> exit_code_{0};
    std::atomic<bool> exit_requested_{false};

    detail::WorkerPool workers_;  // last: its threads stop first
};

}  // namespace

std::unique_ptr<Plugin> placeholder_plugin(std::string name) {
    return std::make_unique<PlaceholderPlugin>(std::move(name));
}

// Holds what the builder collects until build moves it into the app.
struct Builder::Parts {
    std::vector<std::unique_ptr<Plugin>> plugins;
    SetupHook setup;
    std::vector<CommandRow> commands;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    // Plugins accumulate in the order they are added.
    parts_->plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    // A later hook replaces an earlier one.
    parts_->setup = std::move(hook);
    return *this;
}

Builder& Builder::commands(std::vector<CommandRow> rows) {
    // Replaces any rows given before; calls do not append.
    parts_->commands = std::move(rows);
    return *this;
}

// Callable only on an rvalue builder, because the collected parts are moved out. A null backend is
// refused before anything starts. If initialize fails, the app is destroyed, which stops the
// workers already started.
Result<std::unique_ptr<App>> Builder::build(Context context, std::unique_ptr<Backend> backend) && {
    if (!backend) return fail("no platform backend");
    try {
        auto app = std::make_unique<AppImpl>(std::move(context), std::move(backend), std::move(parts_->plugins),
                                             std::move(parts_->setup), std::move(parts_->commands));
        if (auto ready = app->initialize(); !ready) return fail(ready.error());
        return std::unique_ptr<App>(std::move(app));
    } catch (const std::exception& error) {
        // Out of memory or threads while starting: a start-up failure like any other.
        return fail(std::string("the application could not be built: ") + error.what());
    }
}

}  // namespace qv::runtime
