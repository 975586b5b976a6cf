#pragma once
// Command permissions: the resolved table of which windows may call which plugin command, and
// the check made on every call from a page before the call reaches its plugin or the program.
// The table is built once from compiled data and never changes, so lookups need no lock.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::runtime::acl {

/// Where the calling page must come from. Only pages served from the shell's own origin are
/// ever granted anything; no remote origin holds a permission.
enum class ExecutionContext { local };

struct Grant {
    ExecutionContext context = ExecutionContext::local;
    /// Patterns matched against the calling window's label: exact labels or `*` globs.
    std::vector<std::string> windows;

    friend bool operator==(const Grant&, const Grant&) = default;
};

/// Allow and deny entries of one plugin, as JSON objects the plugin interprets (e.g. {"url": ...}).
struct Scope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;

    friend bool operator==(const Scope&, const Scope&) = default;
};

struct ResolvedAcl {
    /// "plugin:<plugin>|<command>" -> one grant per permission that allows the command.
    std::map<std::string, std::vector<Grant>, std::less<>> commands;
    /// Plugin name (e.g. "opener") -> the scope that applies to every command of that plugin.
    std::map<std::string, Scope, std::less<>> plugin_scopes;
    /// The windows and page contexts that some capability covers. The program's own commands and
    /// the channel-data fetch are not in the table but are still kept to these callers.
    std::vector<Grant> trusted_callers;
};

struct Caller {
    std::string_view window_label;
    /// True when the calling page is served from the shell's own origin.
    bool page_is_local = false;
};

/// Plugin commands are named "plugin:<plugin>|<command>"; any other name is the program's own.
inline constexpr std::string_view plugin_command_prefix = "plugin:";
/// The shell's internal command a page uses to fetch data sent over a channel (e.g. download
/// progress). It belongs to no plugin manifest, so it is not looked up in the table.
inline constexpr std::string_view channel_fetch_command = "plugin:__channel|fetch";

/// Decides one call from a page. On success: the grants that matched (empty for the program's
/// own commands and the channel fetch, which need none). On refusal: the error text for the page,
/// "Command <name> not allowed by ACL"; the call must then go no further.
std::expected<std::vector<Grant>, std::string> authorize_call(const ResolvedAcl& acl, std::string_view command,
                                                              const Caller& caller);

/// Whether a caller may reach the program's own commands: only pages from the shell's own origin
/// in a window some capability covers. Foreign pages (e.g. a sign-in provider's) never may.
bool allow_own_command(const ResolvedAcl& acl, const Caller& caller);

/// The scope a plugin applies to the calling command's arguments; empty when it has none.
const Scope& scope_for_command(const ResolvedAcl& acl, std::string_view command);

}  // namespace qv::runtime::acl
