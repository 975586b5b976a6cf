// The command table compiled into the program, checked against the permissions the main window
// needs, and the refusals everyone else must get.

#include <expected>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/permissions.hpp"
#include "runtime/acl.hpp"
#include "runtime/url_scope.hpp"

namespace {

using qv::config::resolved_acl;
using qv::runtime::acl::authorize_call;
using qv::runtime::acl::Caller;
using qv::runtime::acl::ExecutionContext;
using qv::runtime::acl::Grant;

// The one caller every test below expects the table to admit: a local page in the window labelled
// "main". All other callers are built inline as variations of it.
const Caller main_local{.window_label = "main", .page_is_local = true};

// The exact text `authorize_call` gives on a refusal, so refusals can be compared with
// `std::unexpected(refusal(command))`. For example, `refusal("plugin:shell|spawn")` gives "Command
// plugin:shell|spawn not allowed by ACL".
std::string refusal(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

// Every key of the table with its number of grants.
const std::map<std::string, std::size_t> expected_table = {
    {"plugin:deep-link|get_current", 1},
    {"plugin:event|emit", 1},
    {"plugin:event|emit_to", 1},
    {"plugin:event|listen", 1},
    {"plugin:event|unlisten", 1},
    {"plugin:global-shortcut|is_registered", 1},
    {"plugin:global-shortcut|register", 1},
    {"plugin:global-shortcut|unregister", 1},
    {"plugin:notification|batch", 1},
    {"plugin:notification|cancel", 1},
    {"plugin:notification|check_permissions", 1},
    {"plugin:notification|create_channel", 1},
    {"plugin:notification|delete_channel", 1},
    {"plugin:notification|get_active", 1},
    {"plugin:notification|get_pending", 1},
    {"plugin:notification|is_permission_granted", 2},
    {"plugin:notification|list_channels", 1},
    {"plugin:notification|notify", 2},
    {"plugin:notification|permission_state", 1},
    {"plugin:notification|register_action_types", 1},
    {"plugin:notification|register_listener", 1},
    {"plugin:notification|remove_active", 1},
    {"plugin:notification|request_permission", 2},
    {"plugin:notification|show", 1},
    {"plugin:opener|open_url", 1},
    {"plugin:opener|reveal_item_in_dir", 1},
    {"plugin:process|exit", 1},
    {"plugin:process|restart", 2},
    {"plugin:shell|open", 1},
    {"plugin:tray|get_by_id", 1},
    {"plugin:tray|new", 1},
    {"plugin:tray|remove_by_id", 1},
    {"plugin:tray|set_icon", 1},
    {"plugin:tray|set_icon_as_template", 1},
    {"plugin:tray|set_icon_with_as_template", 1},
    {"plugin:tray|set_menu", 1},
    {"plugin:tray|set_show_menu_on_left_click", 1},
    {"plugin:tray|set_temp_dir_path", 1},
    {"plugin:tray|set_title", 1},
    {"plugin:tray|set_tooltip", 1},
    {"plugin:tray|set_visible", 1},
    {"plugin:updater|check", 2},
    {"plugin:updater|download", 2},
    {"plugin:updater|download_and_install", 2},
    {"plugin:updater|install", 2},
    {"plugin:window|center", 1},
    {"plugin:window|close", 1},
    {"plugin:window|current_monitor", 1},
    {"plugin:window|get_all_windows", 1},
    {"plugin:window|maximize", 1},
    {"plugin:window|minimize", 1},
    {"plugin:window|set_always_on_top", 1},
    {"plugin:window|set_decorations", 1},
    {"plugin:window|set_focus", 1},
    {"plugin:window|set_position", 1},
    {"plugin:window|set_resizable", 1},
    {"plugin:window|set_shape", 1},
    {"plugin:window|set_size", 1},
    {"plugin:window|set_skip_taskbar", 1},
    {"plugin:window|show", 1},
    {"plugin:window|start_dragging", 1},
};

// The program's own command names, which carry no "plugin:" prefix. The tests expect `main_local`
// to be admitted to each of them with an empty grant list, and every outsider to be refused them.
const std::vector<std::string> own_commands = {
    "save_auth_token",       "load_auth_token",    "clear_auth_token",   "open_oauth_window",
    "open_oauth_in_browser", "close_oauth_window", "switch_to_mini_hud", "switch_to_full_app",
    "save_kept_capture",     "load_kept_capture",  "clear_kept_capture",
};

// Commands that exist in the manifests but that no permission of the main window grants.
const std::vector<std::string> ungranted_commands = {
    "plugin:window|set_title",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|toggle_maximize",
    "plugin:window|hide",
    "plugin:fs|read_file",
    "plugin:fs|read_text_file",
    "plugin:fs|write_file",
    "plugin:fs|remove",
    "plugin:fs|read_dir",
    "plugin:http|fetch",
    "plugin:http|fetch_send",
    "plugin:http|fetch_read_body",
    "plugin:opener|open_path",
    "plugin:shell|execute",
    "plugin:shell|spawn",
    "plugin:global-shortcut|unregister_all",
    "plugin:path|resolve_directory",
    "plugin:webview|internal_toggle_devtools",
    "plugin:no-such-plugin|anything",
    "plugin:window",
};

// Every plugin-style name the tests know: the 20 ungranted names, then the 61 table keys, then the
// channel-data fetch command, 82 names in all. Outsiders must be refused each one, granted or not.
std::vector<std::string> all_plugin_commands() {
    std::vector<std::string> commands = ungranted_commands;
    for (const auto& [key, grants] : expected_table) commands.push_back(key);
    // The channel-data fetch is not a key of the table, yet the main page reaches it (see the
    // own-commands test). It is added so the outsider test also proves it is refused to everyone
    // else.
    commands.emplace_back(qv::runtime::acl::channel_fetch_command);
    return commands;
}

// The map comparison catches a missing key, an extra key and a wrong grant count at once. The two
// counts after it pin the totals: 61 keys and 69 grants, so exactly 8 keys carry a second grant.
TEST(ResolvedPermissions, TableHoldsExactlyTheMainWindowsCommands) {
    const auto& acl = resolved_acl();
    std::map<std::string, std::size_t> actual;
    std::size_t total = 0;
    // Flattens the table into key → number of grants, the same shape as `expected_table`, while
    // summing the grants.
    for (const auto& [key, grants] : acl.commands) {
        actual.emplace(key, grants.size());
        total += grants.size();
    }
    EXPECT_EQ(actual, expected_table);
    EXPECT_EQ(acl.commands.size(), 61u);
    EXPECT_EQ(total, 69u);
}

TEST(ResolvedPermissions, EveryGrantIsForLocalPagesOfTheMainWindow) {
    // The only grant shape allowed anywhere in the table: local execution context, window list
    // holding just "main".
    const Grant main_window{.context = ExecutionContext::local, .windows = {"main"}};
    for (const auto& [key, grants] : resolved_acl().commands) {
        // Streaming `key` names the offending command when a grant differs.
        for (const auto& grant : grants) EXPECT_EQ(grant, main_window) << key;
    }
    // The trusted-caller list must be exactly this one grant, no more.
    EXPECT_EQ(resolved_acl().trusted_callers, std::vector<Grant>{main_window});
}

TEST(ResolvedPermissions, OnlyTheOpenerHasAScope) {
    const auto& scopes = resolved_acl().plugin_scopes;
    // Exactly one plugin has a scope; `at` below would throw if it were not the opener.
    ASSERT_EQ(scopes.size(), 1u);
    const auto& opener = scopes.at("opener");
    // Allow patterns in the order they are stored, because vector equality is ordered.
    const std::vector<nlohmann::json> allowed = {
        {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
    EXPECT_EQ(opener.allow, allowed);
    EXPECT_TRUE(opener.deny.empty());
    // Comparing addresses proves `scope_for_command` returns a reference into the ACL's own scope
    // map for an opener command, not a separate copy.
    EXPECT_EQ(&qv::runtime::acl::scope_for_command(resolved_acl(), "plugin:opener|open_url"), &opener);
    // For a plugin with no scope entry it still returns a scope, one with an empty allow list,
    // rather than failing.
    EXPECT_TRUE(qv::runtime::acl::scope_for_command(resolved_acl(), "plugin:shell|open").allow.empty());
}

// Exactly one capability is built into the program, and its fields must match the main window's.
TEST(ResolvedPermissions, MainWindowCapabilityIsCompiledIn) {
    ASSERT_EQ(qv::config::capabilities().size(), 1u);
    const auto& capability = qv::config::capabilities().front();
    EXPECT_EQ(capability.identifier, "main-window");
    EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(capability.local);
    EXPECT_FALSE(capability.description.empty());
    // Compared as an ordered vector, so the capability must list these permissions in this order
    // as well as with these names.
    const std::vector<std::string> permissions = {
        "core:event:default",
        "core:window:allow-start-dragging",
        "core:window:allow-close",
        "core:window:allow-minimize",
        "core:window:allow-maximize",
        "core:window:allow-set-size",
        "core:window:allow-set-position",
        "core:window:allow-set-always-on-top",
        "core:window:allow-set-skip-taskbar",
        "core:window:allow-set-resizable",
        "core:window:allow-center",
        "core:window:allow-current-monitor",
        "core:window:allow-set-decorations",
        "core:window:allow-set-shape",
        "core:window:allow-show",
        "core:window:allow-set-focus",
        "core:window:allow-get-all-windows",
        "core:tray:default",
        "shell:allow-open",
        "opener:default",
        "deep-link:default",
        "global-shortcut:allow-is-registered",
        "global-shortcut:allow-register",
        "global-shortcut:allow-unregister",
        "notification:default",
        "notification:allow-is-permission-granted",
        "notification:allow-request-permission",
        "notification:allow-notify",
        "updater:default",
        "updater:allow-check",
        "updater:allow-download",
        "updater:allow-install",
        "updater:allow-download-and-install",
        "process:default",
        "process:allow-restart",
    };
    EXPECT_EQ(capability.permissions, permissions);
}

// For an admitted call the decision holds the grants that matched. Its size must equal the table's
// count, e.g. 2 for "plugin:updater|check".
TEST(ResolvedPermissions, LocalMainPageMayCallEveryTableCommand) {
    for (const auto& [key, grant_count] : expected_table) {
        const auto decision = authorize_call(resolved_acl(), key, main_local);
        // ASSERT stops at the first refusal, and the refusal text is printed with the key.
        ASSERT_TRUE(decision.has_value()) << key << ": " << decision.error();
        EXPECT_EQ(decision->size(), grant_count) << key;
    }
}

// This includes "plugin:window" with no '|' and a plugin that does not exist. Both must get the
// same ACL refusal text as a real but ungranted command.
TEST(ResolvedPermissions, LocalMainPageIsRefusedWhatTheTableLacks) {
    for (const auto& command : ungranted_commands) {
        EXPECT_EQ(authorize_call(resolved_acl(), command, main_local), std::unexpected(refusal(command))) << command;
    }
}

// Own commands and the channel-data fetch are admitted for the main page with an empty grant list,
// because no table entry is involved.
TEST(ResolvedPermissions, LocalMainPageReachesOwnCommandsAndChannelData) {
    std::vector<std::string> commands = own_commands;
    commands.emplace_back(qv::runtime::acl::channel_fetch_command);
    for (const auto& command : commands) {
        const auto decision = authorize_call(resolved_acl(), command, main_local);
        ASSERT_TRUE(decision.has_value()) << command << ": " << decision.error();
        EXPECT_TRUE(decision->empty()) << command;
    }
}

// The label comparison must be exact. "Main", "main " with a trailing space and an empty label are
// all refused. The real label is refused too when its page is not local, and "oauth" is refused
// even with a local page.
TEST(ResolvedPermissions, CallersOutsideTheLocalMainPageGetNothing) {
    const std::vector<Caller> outsiders = {
        {.window_label = "oauth", .page_is_local = false}, {.window_label = "oauth", .page_is_local = true},
        {.window_label = "main", .page_is_local = false},  {.window_label = "Main", .page_is_local = true},
        {.window_label = "main ", .page_is_local = true},  {.window_label = "", .page_is_local = true},
    };
    std::vector<std::string> commands = all_plugin_commands();
    // 82 plugin names plus 11 own commands give 93 checks for each of the 6 callers.
    commands.insert(commands.end(), own_commands.begin(), own_commands.end());
    for (const auto& caller : outsiders) {
        for (const auto& command : commands) {
            EXPECT_EQ(authorize_call(resolved_acl(), command, caller), std::unexpected(refusal(command)))
                << command << " from \"" << caller.window_label << "\" local=" << caller.page_is_local;
        }
        // Own commands are refused to each outsider through this separate check as well.
        EXPECT_FALSE(qv::runtime::acl::allow_own_command(resolved_acl(), caller));
    }
}

TEST(ResolvedPermissions, OpenerScopeAdmitsMailTelephoneAndWebAddressesOnly) {
    const auto& scope = qv::runtime::acl::scope_for_command(resolved_acl(), "plugin:opener|open_url");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"mailto:support@quorvane.com", true},
        {"tel:+15551234567", true},
        {"http://example.com", true},
        {"https://example.com/path?query=1#part", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"ftp://example.com", false},
        {"quorvane://oauth/trello/done", false},
        {"smb://server/share", false},
        {"HTTPS://example.com", false},
        {" https://example.com", false},
        {"https://example.com\nfile:///etc/passwd", false},
        {"https://example.com file:///etc/passwd", false},
        {"javascript:alert(1)//https://example.com", false},
        {"", false},
    };
    // `url` is streamed so a failing case names itself.
    for (const auto& [url, allowed] : cases) EXPECT_EQ(qv::runtime::acl::url_in_scope(scope, url), allowed) << url;
}

}  // namespace
