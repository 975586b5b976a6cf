#pragma once
// The one command registry: plugins and the program's own commands declare their commands as rows
// (a name and a handler taking its decoded arguments struct); the application keeps every row in one
// table and starts a call through it.
//
//   command("save_auth_token", &save_session, RunOn::worker)
//
// where `Result<Json> save_session(const CommandCall&, SaveArgs)` is answered with what it returns,
// and a handler returning void answers the call itself (now or later, from any thread).

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/command.hpp"
#include "runtime/command_args.hpp"

namespace qv::runtime {

/// Where a command's handler runs: on the event loop (it must not block), on a worker thread, or on
/// a worker thread after every earlier call of an `in_order` command has ended (calls of such
/// commands run one at a time, in the order the pages made them).
enum class RunOn { loop, worker, in_order };

/// One command. `start` decodes the arguments (refusing the call when they do not fit) and runs
/// the handler where the row says; it is called on the event loop.
struct CommandRow {
    std::string name;
    std::function<void(CommandCall, Json args)> start;
};

namespace detail {

/// AppHandle::spawn, for this header (app.hpp includes it, so AppHandle is incomplete here).
void spawn_task(AppHandle& app, std::function<void()> task);
/// AppHandle::spawn_in_order, for the same reason.
void spawn_task_in_order(AppHandle& app, std::function<void()> task);

template <class F>
struct HandlerArgs : HandlerArgs<decltype(&F::operator())> {};
template <class R, class A>
struct HandlerArgs<R (*)(const CommandCall&, A)> {
    using type = std::remove_cvref_t<A>;
};
template <class R, class C, class A>
struct HandlerArgs<R (C::*)(const CommandCall&, A) const> {
    using type = std::remove_cvref_t<A>;
};

/// Runs a handler and answers with its result (unless it answers itself). A handler that throws
/// fails its call, never the program.
template <class Args, class Handler>
void run_handler(const Handler& handler, const CommandCall& call, Args&& args) {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<const Handler&, const CommandCall&, Args>>)
            handler(call, std::forward<Args>(args));
        else call.answer(handler(call, std::forward<Args>(args)));
    } catch (const std::exception& error) {
        call.reject(call.name + " failed: " + error.what());
    }
}

}  // namespace detail

/// A row from a handler `R(const CommandCall&, Args)`, R being Result<Json> or void; Args is
/// decoded from the call's argument object before the handler runs (see command_args.hpp).
template <class Handler>
CommandRow command(std::string name, Handler handler, RunOn run_on = RunOn::loop) {
    using Args = typename detail::HandlerArgs<std::decay_t<Handler>>::type;
    return {std::move(name), [handler = std::move(handler), run_on](CommandCall call, Json raw) {
                auto args = decode_args<Args>(call, std::move(raw));
                if (!args) return call.reject(std::move(args.error()));
                if (run_on == RunOn::loop) return detail::run_handler(handler, call, std::move(*args));
                AppHandle* app = call.app;
                auto task = [handler, call = std::move(call), args = std::move(*args)]() mutable {
                    detail::run_handler(handler, call, std::move(args));
                };
                if (run_on == RunOn::in_order) detail::spawn_task_in_order(*app, std::move(task));
                else detail::spawn_task(*app, std::move(task));
            }};
}

/// Every command of the application by its full name ("plugin:<plugin>|<command>" for a plugin's).
class CommandTable {
public:
    /// Adds a row; an error when a row has its name already.
    Result<void> add(CommandRow row);
    /// The row of this name, or null.
    const CommandRow* find(std::string_view name) const;

private:
    std::map<std::string, CommandRow, std::less<>> rows_;
};

}  // namespace qv::runtime
