/*
 * Builds the application's command table. Each handler fetches its store from the application's
 * managed state, hands the decoded arguments to the session or kept-capture functions, and turns
 * their error text into a failed Result. Arguments are decoded through each argument struct's
 * fields() list. The kept-capture commands run in order, and the others run on worker threads.
 */
#include "app/commands.hpp"

#include "app/kept_capture.hpp"
#include "app/oauth_window.hpp"
#include "app/session_store.hpp"
#include "app/window_modes.hpp"
#include "runtime/app.hpp"

namespace qv::runtime {

/// "state" or "audio".
template <>
struct ArgDecoder<app::KeptPart> {
    // A null value reports kMissingKey, the same text as other missing arguments. Any value other
    // than the exact strings "state" and "audio", such as "State" or 1, is refused.
    static Result<app::KeptPart> decode(Json& value) {
        if (value.is_null()) return fail(std::string(kMissingKey));
        if (value == "state") return app::KeptPart::state;
        if (value == "audio") return app::KeptPart::audio;
        return fail(R"(expected "state" or "audio")");
    }
};

}  // namespace qv::runtime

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
    // With no Session registered, the lookup gives nothing, and every session command then fails
    // with this text instead of dereferencing.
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
    // With no session file the page receives JSON null; otherwise it receives the stored text as a
    // JSON string.
    return *loaded ? Json(**loaded) : Json();
}

Result<Json> clear_session(const CommandCall& call, NoArgs) {
    auto session = session_of(call);
    if (!session) return runtime::fail(session.error());
    auto cleared = clear_auth_token((*session)->store);
    if (!cleared) return runtime::fail(cleared.error());
    return nullptr;
}

struct SaveKeptArgs {
    KeptPart part = KeptPart::state;
    std::string text;
    static constexpr auto fields() {
        return std::tuple{arg_field("part", &SaveKeptArgs::part), arg_field("text", &SaveKeptArgs::text)};
    }
};

struct ClearKeptArgs {
    // Optional, so a call without a part removes both files through clear_kept_capture.
    std::optional<KeptPart> part;
    static constexpr auto fields() { return std::tuple{arg_field("part", &ClearKeptArgs::part)}; }
};

/// The kept capture's store, the application's managed state (see main.cpp).
Result<std::shared_ptr<KeptCaptureStore>> kept_store_of(const CommandCall& call) {
    auto store = call.app->state<KeptCaptureStore>();
    if (!store) return runtime::fail("the kept capture store is not available");
    return store;
}

Result<Json> save_kept(const CommandCall& call, const SaveKeptArgs& args) {
    auto store = kept_store_of(call);
    if (!store) return runtime::fail(store.error());
    auto saved = save_kept_capture(**store, args.part, args.text);
    if (!saved) return runtime::fail(saved.error());
    return nullptr;
}

Result<Json> load_kept(const CommandCall& call, NoArgs) {
    auto store = kept_store_of(call);
    if (!store) return runtime::fail(store.error());
    auto loaded = load_kept_capture(**store);
    if (!loaded) return runtime::fail(loaded.error());
    // Each kept text is moved into the reply, and a part that is not kept becomes null. For
    // example, with only the state kept the reply is {"state": "...", "audio": null}.
    const auto text = [](std::optional<std::string>& kept) { return kept ? Json(std::move(*kept)) : Json(); };
    return Json{{"state", text(loaded->state)}, {"audio", text(loaded->audio)}};
}

Result<Json> clear_kept(const CommandCall& call, const ClearKeptArgs& args) {
    auto store = kept_store_of(call);
    if (!store) return runtime::fail(store.error());
    auto cleared = clear_kept_capture(**store, args.part);
    if (!cleared) return runtime::fail(cleared.error());
    return nullptr;
}

}  // namespace

std::vector<runtime::CommandRow> commands() {
    using runtime::command;
    // Worker commands may run at the same time as one another; the two window-mode switches still
    // run one at a time, because each holds WindowModeState's switching mutex.
    return {
        command("save_auth_token", &save_session, RunOn::worker),
        command("load_auth_token", &load_session, RunOn::worker),
        command("clear_auth_token", &clear_session, RunOn::worker),
        command("open_oauth_window", &open_oauth_window, RunOn::worker),
        command("open_oauth_in_browser", &open_oauth_in_browser, RunOn::worker),
        command("close_oauth_window", &close_oauth_window, RunOn::worker),
        command("switch_to_mini_hud", &switch_calling_window_to_mini_hud, RunOn::worker),
        command("switch_to_full_app", &switch_calling_window_to_full_app, RunOn::worker),
        // One after the other, in the order the page made them: an older write never lands last.
        command("save_kept_capture", &save_kept, RunOn::in_order),
        command("load_kept_capture", &load_kept, RunOn::in_order),
        command("clear_kept_capture", &clear_kept, RunOn::in_order),
    };
}

}  // namespace qv::app
