#include "app/commands.hpp"

#include <exception>

#include "app/session_store.hpp"
#include "runtime/app.hpp"

namespace qv::app {

namespace {

using runtime::Json;
using runtime::Result;
using runtime::text_arg;

/// The session kept as the application's managed state (see main.cpp).
Result<std::shared_ptr<Session>> session_of(const runtime::CommandCall& call) {
    auto session = call.app->state<Session>();
    if (!session) return runtime::fail("the session store is not available");
    return session;
}

Result<Json> save_session(const runtime::CommandCall& call) {
    auto session = session_of(call);
    if (!session) return runtime::fail(session.error());
    auto saved = save_auth_token((*session)->store, *runtime::arg<std::string>(call, "token"));
    if (!saved) return runtime::fail(saved.error());
    return nullptr;
}

Result<Json> load_session(const runtime::CommandCall& call) {
    auto session = session_of(call);
    if (!session) return runtime::fail(session.error());
    auto loaded = load_auth_token((*session)->store);
    if (!loaded) return runtime::fail(loaded.error());
    return *loaded ? Json(**loaded) : Json();
}

Result<Json> clear_session(const runtime::CommandCall& call) {
    auto session = session_of(call);
    if (!session) return runtime::fail(session.error());
    auto cleared = clear_auth_token((*session)->store);
    if (!cleared) return runtime::fail(cleared.error());
    return nullptr;
}

// To give a command its body, put the function in the third column.
std::vector<Command> build_table() {
    return {
        {"save_auth_token", {text_arg("token")}, &save_session},
        {"load_auth_token", {}, &load_session},
        {"clear_auth_token", {}, &clear_session},
        {"open_oauth_window", {text_arg("url")}, {}},
        {"open_oauth_in_browser", {text_arg("url")}, {}},
        {"close_oauth_window", {}, {}},
        {"switch_to_mini_hud", {}, {}},
        {"switch_to_full_app", {}, {}},
    };
}

void run(const Command& command, const runtime::CommandCall& call) {
    if (auto checked = runtime::check_args(call, command.args); !checked) return call.reject(checked.error());
    if (!command.body) return call.reject(std::string(command.name) + " is not available yet");
    try {
        call.answer(command.body(call));
    } catch (const std::exception& error) {
        call.reject(std::string(command.name) + " failed: " + error.what());
    }
}

}  // namespace

const std::vector<Command>& commands() {
    static const std::vector<Command> table = build_table();
    return table;
}

bool invoke_handler(const runtime::CommandCall& call) { return dispatch(commands(), call); }

bool dispatch(const std::vector<Command>& table, const runtime::CommandCall& call) {
    for (const Command& command : table) {
        if (command.name != call.name) continue;
        call.app->spawn([command, call] { run(command, call); });
        return true;
    }
    return false;
}

}  // namespace qv::app
