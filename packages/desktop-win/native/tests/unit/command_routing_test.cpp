// Every call from a page through the application core, checked against the program's own command
// table: which window and which page reach which plugin command and which of the program's
// commands, and that a refused call reaches nothing.

#include <gtest/gtest.h>

#include <mutex>

#include "app/commands.hpp"
#include "config/app_config.hpp"
#include "config/permissions.hpp"
#include "runtime/app.hpp"
#include "runtime/plugins.hpp"
#include "runtime/process.hpp"
#include "support/fake_backend.hpp"
#include "support/fake_desktop.hpp"

namespace {

using qv::runtime::Json;

// Sends page calls through a built App and checks each outcome against the permission table from
// qv::config::resolved_acl(). The fixture registers the program's plugins in order, puts
// RecordingPlugin under the http and fs names, and wraps each command from qv::app::commands() so
// its name is recorded before it starts. Calls enter through FakeShell::invoke with a chosen
// origin and window label. Refusals are compared with the exact text from refusal, and the
// SeenCalls lists, the shell's operations and the desktop's opened list show that a refused call
// ran nothing. own_commands is the expected list of the program's commands in the order the last
// test calls them.
const std::vector<std::string> own_commands = {
    "save_auth_token",       "load_auth_token",    "clear_auth_token",   "open_oauth_window",
    "open_oauth_in_browser", "close_oauth_window", "switch_to_mini_hud", "switch_to_full_app",
    "save_kept_capture",     "load_kept_capture",  "clear_kept_capture",
};

// Keys come out in the map's iteration order, and the tests use them only as a set.
std::vector<std::string> table_keys() {
    std::vector<std::string> keys;
    for (const auto& [key, grants] : qv::config::resolved_acl().commands) keys.push_back(key);
    return keys;
}

// This must match the check's message exactly, because replies are compared whole.
std::string refusal(const std::string& name) { return "Command " + name + " not allowed by ACL"; }

// add holds the lock while appending. The tests read names directly once their calls have
// returned.
struct SeenCalls {
    std::mutex mutex;
    std::vector<std::string> names;
    void add(const std::string& name) {
        std::lock_guard lock(mutex);
        names.push_back(name);
    }
};

/// A row for `name` that answers null and remembers each call it was handed.
qv::runtime::CommandRow recording(std::string name, SeenCalls& seen) {
    return qv::runtime::command(
        std::move(name), [&seen](const qv::runtime::CommandCall& call, const Json&) -> qv::runtime::Result<Json> {
            seen.add(call.name);
            return nullptr;
        });
}

/// A plugin whose every command the permission table names, and more, records what reaches it.
struct RecordingPlugin final : qv::runtime::Plugin {
    RecordingPlugin(std::string name, SeenCalls& seen) : name_(std::move(name)), seen_(seen) {}
    std::string_view name() const override { return name_; }
    // Every instance offers all five names whatever its plugin name. A refused call such as
    // plugin:fs|read_file therefore has a real row, and it would show in plugins_saw if it got
    // past the check.
    std::vector<qv::runtime::CommandRow> commands() override {
        std::vector<qv::runtime::CommandRow> rows;
        for (std::string command : {"fetch", "fetch_send", "read_file", "write_text_file", "remove"})
            rows.push_back(recording(command, seen_));
        return rows;
    }
    std::string name_;
    SeenCalls& seen_;
};

/// The program's plugins in the program's order; file system and HTTP record what reaches them.
struct Routing : ::testing::Test {
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::shared_ptr<qv::test::FakeDesktop> desktop = std::make_shared<qv::test::FakeDesktop>();
    SeenCalls plugins_saw;
    SeenCalls dispatcher_saw;
    std::unique_ptr<qv::runtime::App> app;

    void SetUp() override {
        qv::runtime::Builder builder;
        // The plugins are registered in this order. Shell opening is limited by the configured
        // shell_open_pattern.
        builder.plugin(qv::runtime::placeholder_plugin("single-instance"))
            .plugin(qv::runtime::shell_plugin(desktop, qv::config::shell_open_pattern))
            .plugin(qv::runtime::opener_plugin(desktop))
            .plugin(std::make_unique<RecordingPlugin>("http", plugins_saw))
            .plugin(std::make_unique<RecordingPlugin>("fs", plugins_saw))
            .plugin(qv::runtime::notification_plugin(desktop))
            .plugin(qv::runtime::placeholder_plugin("deep-link"))
            .plugin(qv::runtime::placeholder_plugin("updater"))
            .plugin(qv::runtime::process_plugin())
            .plugin(qv::runtime::placeholder_plugin("global-shortcut"));
        // The program's own commands, each recording the call before it runs.
        std::vector<qv::runtime::CommandRow> own;
        // row.name is copied and row.start is moved into the wrapper. A name is recorded only for
        // a call that passed the check and reached the dispatcher.
        for (qv::runtime::CommandRow& row : qv::app::commands())
            own.push_back({row.name, [this, start = std::move(row.start)](qv::runtime::CommandCall call, Json args) {
                               dispatcher_saw.add(call.name);
                               start(std::move(call), std::move(args));
                           }});
        builder.commands(std::move(own));
        // build consumes the builder. The backend shares shell, so calls made through
        // shell->invoke reach this app.
        auto built = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
        ASSERT_TRUE(app->handle().create_window(qv::runtime::WindowConfig{}));
    }

    Json call(const std::string& name, std::string_view origin, std::string_view label) {
        // Every call carries an empty argument object.
        return shell->invoke(name, Json::object(), origin, label);
    }
};

// Adding or removing a permission changes this count.
TEST_F(Routing, TheTableHasSixtyOneKeys) { EXPECT_EQ(table_keys().size(), 61u); }

TEST_F(Routing, TheLocalMainPagePassesTheCheckForEveryKey) {
    for (const std::string& key : table_keys()) {
        const Json reply = call(key, qv::runtime::kAppOrigin, "main");
        // Whatever the command then answers (an argument error, "not supported"...), it is not the
        // refusal of the check.
        EXPECT_NE(reply.value("error", ""), refusal(key)) << key;
    }
}

TEST_F(Routing, TheLocalMainPageIsRefusedWhatTheTableLacks) {
    // The list covers window commands the table omits, the http and fs commands RecordingPlugin
    // offers, shell execute, open_path, a name with no command, and an unknown plugin.
    const std::vector<std::string> outside = {
        "plugin:window|set_title",
        "plugin:window|internal_toggle_maximize",
        "plugin:window|hide",
        "plugin:fs|read_file",
        "plugin:fs|write_text_file",
        "plugin:fs|remove",
        "plugin:http|fetch",
        "plugin:http|fetch_send",
        "plugin:shell|execute",
        "plugin:opener|open_path",
        "plugin:window",
        "plugin:nothing|at_all",
    };
    for (const std::string& name : outside)
        EXPECT_EQ(call(name, qv::runtime::kAppOrigin, "main"), (Json{{"ok", false}, {"error", refusal(name)}})) << name;
    // Nothing reached the recording http or fs rows.
    EXPECT_TRUE(plugins_saw.names.empty()) << Json(plugins_saw.names);
}

TEST_F(Routing, ADoubleClickToggleIsRefusedAndTheWindowKeepsItsSize) {
    const std::string toggle = "plugin:window|internal_toggle_maximize";
    EXPECT_EQ(call(toggle, qv::runtime::kAppOrigin, "main"), (Json{{"ok", false}, {"error", refusal(toggle)}}));
    // No window operation reached the shell, so the window keeps its size.
    EXPECT_TRUE(shell->take_operations().empty());
}

TEST_F(Routing, WindowOauthReachesNoPluginAndNoOwnCommand) {
    // The oauth window is refused both from the app origin and from a remote page.
    for (std::string_view origin :
         {std::string_view(qv::runtime::kAppOrigin), std::string_view("https://accounts.example")}) {
        for (const std::string& name : table_keys())
            EXPECT_EQ(call(name, origin, "oauth"), (Json{{"ok", false}, {"error", refusal(name)}}))
                << name << " " << origin;
        for (const std::string& name : own_commands)
            EXPECT_EQ(call(name, origin, "oauth"), (Json{{"ok", false}, {"error", refusal(name)}}))
                << name << " " << origin;
        // The channel fetch is refused for oauth as well.
        EXPECT_EQ(call("plugin:__channel|fetch", origin, "oauth")["error"], refusal("plugin:__channel|fetch"));
    }
    // No own command started, from either origin.
    EXPECT_TRUE(dispatcher_saw.names.empty()) << Json(dispatcher_saw.names);
    EXPECT_TRUE(shell->take_operations().empty());
    EXPECT_TRUE(desktop->opened().empty());
}

TEST_F(Routing, AMainPageFromAnotherOriginGetsNothing) {
    for (std::string_view origin : {"https://evil.example", "null", "http://localhost:5173", "app://elsewhere"}) {
        for (const std::string& name : table_keys())
            EXPECT_EQ(call(name, origin, "main"), (Json{{"ok", false}, {"error", refusal(name)}}))
                << name << " " << origin;
        for (const std::string& name : own_commands)
            EXPECT_EQ(call(name, origin, "main"), (Json{{"ok", false}, {"error", refusal(name)}}))
                << name << " " << origin;
    }
    EXPECT_TRUE(dispatcher_saw.names.empty()) << Json(dispatcher_saw.names);
    EXPECT_TRUE(desktop->opened().empty());
}

TEST_F(Routing, TheLocalMainPageReachesTheProgramsOwnCommands) {
    for (const std::string& name : own_commands) {
        // This shorter invoke leaves origin and label to the shell's defaults. Every command gets
        // the same token and url arguments.
        const Json reply = shell->invoke(name, {{"token", "t"}, {"url", "https://example.com/"}});
        // A command that succeeds answers without an error member.
        EXPECT_NE(reply.value("error", std::string()), refusal(name)) << name;
    }
    // Each own command started exactly once, in the list's order.
    EXPECT_EQ(dispatcher_saw.names, own_commands);
}

}  // namespace
