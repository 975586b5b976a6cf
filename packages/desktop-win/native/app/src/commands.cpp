#include "app/commands.hpp"

#include "app/oauth_window.hpp"
#include "app/session_store.hpp"
#include "app/window_modes.hpp"
#include "runtime/app.hpp"

namespace qv::app {

namespace {

using runtime::arg_field;
using runtime::CommandCall;
using runtime::Json;
using runtime::NoArgs;
using runtime::Result;
using runtime::RunOn;

struct TokenArgs {
    std::string token;
    static constexpr auto fields() { return std::tuple{arg_field("token", &TokenArgs::token)}; }
};

/// The session kept as the application's managed state (see main.cpp).
Result<std::shared_ptr<Session>> session_of(const CommandCall& call) {
    auto session = call.app->state<Session>();
    if (!session) return runtime::fail("the session store is not available");
    return session;
}

Result<Json> save_session(const CommandCall& call, const TokenArgs& args) {
    auto session = session_of(call);
    if (!session) return runtime::fail(session.error());
    auto saved = save_auth_token((*session)->store, args.token);
    if (!saved) return runtime::fail(saved.error());
    return nullptr;
}

Result<Json> load_session(const CommandCall& call, NoArgs) {
    auto session = session_of(call);
    if (!session) return runtime::fail(session.error());
    auto loaded = load_auth_token((*session)->store);
    if (!loaded) return runtime::fail(loaded.error());
    return *loaded ? Json(**loaded) : Json();
}

Result<Json> clear_session(const CommandCall& call, NoArgs) {
    auto session = session_of(call);
    if (!session) return runtime::fail(session.error());
    auto cleared = clear_auth_token((*session)->store);
    if (!cleared) return runtime::fail(cleared.error());
    return nullptr;
}

}  // namespace

std::vector<runtime::CommandRow> commands() {
    using runtime::command;
    return {
        command("save_auth_token", &save_session, RunOn::worker),
        command("load_auth_token", &load_session, RunOn::worker),
        command("clear_auth_token", &clear_session, RunOn::worker),
        command("open_oauth_window", &open_oauth_window, RunOn::worker),
        command("open_oauth_in_browser", &open_oauth_in_browser, RunOn::worker),
        command("close_oauth_window", &close_oauth_window, RunOn::worker),
        command("switch_to_mini_hud", &switch_calling_window_to_mini_hud, RunOn::worker),
        command("switch_to_full_app", &switch_calling_window_to_full_app, RunOn::worker),
    };
}

}  // namespace qv::app
