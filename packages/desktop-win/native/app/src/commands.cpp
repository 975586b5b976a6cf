#include "app/commands.hpp"

#include <exception>

#include "runtime/app.hpp"

namespace qv::app {

namespace {

using runtime::text_arg;

// To give a command its body, put the function in the third column.
std::vector<Command> build_table() {
    return {
        {"save_auth_token", {text_arg("token")}, {}},
        {"load_auth_token", {}, {}},
        {"clear_auth_token", {}, {}},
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
