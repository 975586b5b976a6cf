// The program's command dispatcher, through the application core as pages reach it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <tuple>

#include "app/commands.hpp"
#include "runtime/app.hpp"
#include "support/fake_backend.hpp"

namespace {

using qv::runtime::Json;

// Each test gets a fresh shell and an application built by start; tests that need another command
// table reset app and call start again with their own rows.
struct Dispatch : ::testing::Test {
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::unique_ptr<qv::runtime::App> app;

    // Builds the application from the given rows over a FakeBackend that shares this fixture's
    // shell, so shell->invoke reaches the new app's dispatcher; a failed build reports its error
    // text.
    void start(std::vector<qv::runtime::CommandRow> commands) {
        qv::runtime::Builder builder;
        builder.commands(std::move(commands));
        auto built = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
    }
    void SetUp() override { start(qv::app::commands()); }
};

// The envelope a refused call answers with, e.g. refused("x") gives {"ok": false, "error": "x"};
// successes answer {"ok": true, "value": ...} instead.
Json refused(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }

TEST_F(Dispatch, TheTableHasExactlyTheElevenCommands) {
    std::vector<std::string> names;
    for (const auto& command : qv::app::commands()) names.emplace_back(command.name);
    // Sorting makes the check independent of table order, while a duplicated or missing row still
    // changes the list.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"clear_auth_token", "clear_kept_capture", "close_oauth_window",
                                               "load_auth_token", "load_kept_capture", "open_oauth_in_browser",
                                               "open_oauth_window", "save_auth_token", "save_kept_capture",
                                               "switch_to_full_app", "switch_to_mini_hud"}));
}

TEST_F(Dispatch, EachCommandIsStartedWithValidArguments) {
    // The session and window-mode commands run and find no state of theirs in this application
    // (the setup step makes it); the OAuth commands run their address check (or find no window to
    // close).
    const Json closed = {{"ok", true}, {"value", nullptr}};
    // Each row is a command name, arguments valid for it, and the exact envelope expected;
    // close_oauth_window is the one row that succeeds, with a null value.
    const std::vector<std::tuple<std::string, Json, Json>> calls = {
        {"save_auth_token", {{"token", "t"}}, refused("the session store is not available")},
        {"load_auth_token", Json::object(), refused("the session store is not available")},
        {"clear_auth_token", Json::object(), refused("the session store is not available")},
        {"save_kept_capture", {{"part", "state"}, {"text", "t"}}, refused("the kept capture store is not available")},
        {"load_kept_capture", Json::object(), refused("the kept capture store is not available")},
        {"clear_kept_capture", Json::object(), refused("the kept capture store is not available")},
        {"open_oauth_window", {{"url", "https://example.com/a"}}, refused("OAuth URL host is not allowed")},
        {"open_oauth_in_browser", {{"url", "https://example.com/b"}}, refused("OAuth URL host is not allowed")},
        {"close_oauth_window", Json::object(), closed},
        {"switch_to_mini_hud", Json::object(), refused("the window modes are not set up")},
        {"switch_to_full_app", Json::object(), refused("the window modes are not set up")},
    };
    // The streamed name identifies the failing row.
    for (const auto& [name, args, answer] : calls) EXPECT_EQ(shell->invoke(name, args), answer) << name;
}

TEST_F(Dispatch, NearMissesAreNotFound) {
    // Each name differs from a real one only by case, surrounding whitespace (a no-break space
    // included), or a letter added or dropped; lookup is exact, so each is unknown and the refusal
    // repeats the name as sent.
    for (std::string name : {"Save_auth_token", "SAVE_AUTH_TOKEN", "save_auth_token ", " save_auth_token",
                             "load_auth_tokens", "load_auth_toke", "switch_to_Mini_hud", "close_oauth_window\t",
                             "switch_to_full_app\n", "open_oauth_window\u00a0"})
        EXPECT_EQ(shell->invoke(name, {{"token", "t"}, {"url", "https://example.com/"}}),
                  refused("Command " + name + " not found"))
            << name;
}

TEST_F(Dispatch, AMissingArgumentIsRefusedNamingCommandAndKey) {
    EXPECT_EQ(shell->invoke("save_auth_token", Json::object()),
              refused("invalid argument `token` of command `save_auth_token`: missing required key"));
    // A key present with a null value counts as missing, not as mistyped.
    EXPECT_EQ(shell->invoke("open_oauth_window", {{"url", nullptr}}),
              refused("invalid argument `url` of command `open_oauth_window`: missing required key"));
}

TEST_F(Dispatch, AMistypedArgumentIsRefusedNamingCommandAndKey) {
    EXPECT_EQ(shell->invoke("save_auth_token", {{"token", 5}}),
              refused("invalid argument `token` of command `save_auth_token`: expected text, found an integer"));
    // The error names the JSON kind found: an integer for 5, an array for a one-element list.
    EXPECT_EQ(shell->invoke("open_oauth_in_browser", {{"url", {"https://a"}}}),
              refused("invalid argument `url` of command `open_oauth_in_browser`: expected text, found an array"));
}

TEST_F(Dispatch, TheBodyRunsOnlyWithValidArguments) {
    // The body lambda captures nothing, so the counter it bumps is static; being atomic keeps the
    // read here well-defined even if the body runs on another thread.
    static std::atomic<int> runs{0};
    struct TokenArgs {
        std::string token;
        // fields() ties the argument key "token" to the member; the dispatcher fills TokenArgs
        // from it and checks the type before the body runs.
        static constexpr auto fields() { return std::tuple{qv::runtime::arg_field("token", &TokenArgs::token)}; }
    };
    // Drops the application SetUp built before a one-command replacement is built over the same
    // shell.
    app.reset();
    start({qv::runtime::command(
        "save_auth_token", [](const qv::runtime::CommandCall&, const TokenArgs& args) -> qv::runtime::Result<Json> {
            ++runs;
            return Json(args.token);
        })});

    EXPECT_EQ(shell->invoke("save_auth_token", Json::object())["ok"], false);
    EXPECT_EQ(shell->invoke("save_auth_token", {{"token", false}})["ok"], false);
    // Both refused calls, missing and mistyped, left the counter at zero, so validation happens
    // before the body.
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(shell->invoke("save_auth_token", {{"token", "abc"}}), (Json{{"ok", true}, {"value", "abc"}}));
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(Dispatch, ABodyRunsOffTheCallingThread) {
    // Initialised on the first pass, which runs on the test thread, and reachable from the
    // captureless body because it is static.
    static const std::thread::id caller = std::this_thread::get_id();
    static std::atomic<bool> elsewhere{false};
    app.reset();
    start({qv::runtime::command(
        "load_auth_token",
        [](const qv::runtime::CommandCall&, qv::runtime::NoArgs) -> qv::runtime::Result<Json> {
            elsewhere = std::this_thread::get_id() != caller;
            return nullptr;
        },
        qv::runtime::RunOn::worker)});
    EXPECT_EQ(shell->invoke("load_auth_token"), (Json{{"ok", true}, {"value", nullptr}}));
    EXPECT_TRUE(elsewhere.load());
}

}  // namespace
