// The call check on hand-made tables: window patterns, page context, and the commands that are
// not looked up in the table.

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/acl.hpp"
#include "runtime/glob_match.hpp"
#include "runtime/url_scope.hpp"

namespace {

using qv::runtime::acl::allow_own_command;
using qv::runtime::acl::authorize_call;
using qv::runtime::acl::Caller;
using qv::runtime::acl::ExecutionContext;
using qv::runtime::acl::Grant;
using qv::runtime::acl::ResolvedAcl;
using qv::runtime::acl::Scope;

// Checks ACL decisions against a table built in sample_acl. It covers authorize_call,
// allow_own_command, scope_for_command, url_in_scope, and glob_match on window labels and URLs. A
// command the table names passes when one of its grants has a pattern matching the caller's window
// label and the caller's flag matches the local context, and the decision lists the grants that
// matched. The own commands and the channel fetch command tested here are not looked up in the
// table: they pass only for a caller matching trusted_callers, and the decision carries no grants.
Grant local_grant(std::vector<std::string> windows) {
    return {.context = ExecutionContext::local, .windows = std::move(windows)};
}

// The rows cover one pattern, two grants, one grant with two patterns, and a row with no grants,
// which the tests show is never allowed. Only the opener plugin has a scope. The main and panel-*
// windows are the trusted callers.
ResolvedAcl sample_acl() {
    ResolvedAcl acl;
    acl.commands = {
        {"plugin:window|close", {local_grant({"main"})}},
        {"plugin:window|show", {local_grant({"main"}), local_grant({"panel-*"})}},
        {"plugin:event|listen", {local_grant({"panel-*", "settings"})}},
        {"plugin:tray|new", {}},
    };
    acl.plugin_scopes = {{"opener", Scope{.allow = {{{"url", "https://*"}}}, .deny = {}}}};
    acl.trusted_callers = {local_grant({"main"}), local_grant({"panel-*"})};
    return acl;
}

struct CheckCase {
    std::string command;
    Caller caller;
    bool allowed;
    // grants is the expected number of grants in an allowed decision. Refusals leave it at 0.
    std::size_t grants = 0;
};

TEST(Acl, MatchesWindowPatternsAndPageContext) {
    // Patterns match the whole label. panel-* accepts panel- because * may match nothing, but
    // refuses panel and xpanel-1, and main refuses mainx. window|show from main reports 1 grant,
    // not 2, because only matching grants are returned.
    const std::vector<CheckCase> cases = {
        {"plugin:window|close", {"main", true}, true, 1},    {"plugin:window|close", {"main", false}, false},
        {"plugin:window|close", {"panel-1", true}, false},   {"plugin:window|close", {"mainx", true}, false},
        {"plugin:window|show", {"main", true}, true, 1},     {"plugin:window|show", {"panel-left", true}, true, 1},
        {"plugin:window|show", {"panel-", true}, true, 1},   {"plugin:window|show", {"panel", true}, false},
        {"plugin:window|show", {"xpanel-1", true}, false},   {"plugin:event|listen", {"settings", true}, true, 1},
        {"plugin:event|listen", {"panel-9", true}, true, 1}, {"plugin:event|listen", {"main", true}, false},
        {"plugin:tray|new", {"main", true}, false},          {"plugin:window|hide", {"main", true}, false},
    };
    for (const auto& c : cases) {
        const auto decision = authorize_call(sample_acl(), c.command, c.caller);
        const auto label = c.command + " from " + std::string(c.caller.window_label);
        if (c.allowed) {
            ASSERT_TRUE(decision.has_value()) << label;
            EXPECT_EQ(decision->size(), c.grants) << label;
        } else {
            // The whole expected value is compared, refusal message included.
            EXPECT_EQ(decision, std::unexpected("Command " + c.command + " not allowed by ACL")) << label;
        }
    }
}

TEST(Acl, OwnCommandsAndChannelDataNeedATrustedCallerButNoGrant) {
    const std::vector<std::string> commands = {"save_auth_token", "switch_to_mini_hud",
                                               std::string(qv::runtime::acl::channel_fetch_command)};
    // oauth is refused even from a local page because no trusted pattern matches it. main with the
    // flag false is refused too.
    const std::vector<std::pair<Caller, bool>> callers = {
        {{"main", true}, true},   {{"panel-2", true}, true}, {{"main", false}, false},
        {{"oauth", true}, false}, {{"oauth", false}, false},
    };
    for (const auto& command : commands) {
        for (const auto& [caller, allowed] : callers) {
            const auto decision = authorize_call(sample_acl(), command, caller);
            // allow_own_command must agree with authorize_call for every caller.
            EXPECT_EQ(allow_own_command(sample_acl(), caller), allowed) << caller.window_label;
            if (allowed) {
                ASSERT_TRUE(decision.has_value()) << command;
                EXPECT_TRUE(decision->empty()) << command;
            } else {
                EXPECT_EQ(decision, std::unexpected("Command " + command + " not allowed by ACL"))
                    << command << " from " << caller.window_label;
            }
        }
    }
}

TEST(Acl, EmptyTableRefusesEverything) {
    const ResolvedAcl empty;
    // With no trusted callers, even the own command and the channel fetch are refused.
    for (const std::string command : {"plugin:window|close", "save_auth_token", "plugin:__channel|fetch"})
        EXPECT_EQ(authorize_call(empty, command, {"main", true}),
                  std::unexpected("Command " + command + " not allowed by ACL"));
}

TEST(Acl, ScopeIsLookedUpByTheCommandsPlugin) {
    const auto acl = sample_acl();
    // Comparing addresses shows the lookup returns a reference into plugin_scopes, not a copy.
    EXPECT_EQ(&qv::runtime::acl::scope_for_command(acl, "plugin:opener|open_url"), &acl.plugin_scopes.at("opener"));
    // The plugin name must sit exactly between "plugin:" and "|". A longer name, a missing prefix,
    // a missing "|" and the empty string all get an empty scope.
    for (const std::string command : {"plugin:window|close", "plugin:openers|open_url", "opener|open_url",
                                      "plugin:opener", "save_auth_token", ""}) {
        const auto& scope = qv::runtime::acl::scope_for_command(acl, command);
        EXPECT_TRUE(scope.allow.empty() && scope.deny.empty()) << command;
    }
}

TEST(UrlScope, DenyEntriesWinAndEntriesWithoutUrlAreIgnored) {
    // Only object entries with a url key count. The path entry and the bare string are skipped, so
    // /etc/passwd matches nothing.
    const Scope scope{
        .allow = {{{"url", "https://*"}}, {{"path", "*"}}, nlohmann::json("https://*")},
        .deny = {{{"url", "https://*.internal/*"}}},
    };
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.com/", true},
        {"https://admin.internal/panel", false},
        {"http://example.com/", false},
        {"/etc/passwd", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(qv::runtime::acl::url_in_scope(scope, url), allowed) << url;
    // An empty allow list lets no URL through.
    EXPECT_FALSE(qv::runtime::acl::url_in_scope(Scope{}, "https://example.com/"));
}

TEST(GlobMatch, StarStandsForAnyRunOfCharacters) {
    // Only * is special, and the pattern is anchored at both ends. So ? is literal, a**b matches
    // ab, and *-hud refuses mini-hud-2 because the text must end in -hud.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "", false},
        {"", "", true},
        {"*", "", true},
        {"*", "anything/at:all", true},
        {"panel-*", "panel-", true},
        {"panel-*", "panel-left", true},
        {"panel-*", "panel", false},
        {"*-hud", "mini-hud", true},
        {"*-hud", "mini-hud-2", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXcYYb", false},
        {"a**b", "ab", true},
        {"https://*", "https://example.com/a/b?c", true},
        {"https://*", "http://example.com", false},
        {"mailto:*", "xmailto:a", false},
        {"?", "x", false},
        {"?", "?", true},
    };
    for (const auto& [pattern, text, matches] : cases)
        EXPECT_EQ(qv::runtime::glob_match(pattern, text), matches) << pattern << " vs " << text;
}

}  // namespace
