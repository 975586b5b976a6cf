/*
 * Decides whether a page may call a command. A grant matches when its execution context fits the
 * caller and at least one of its window glob patterns matches the caller's window label. Plugin
 * commands need a matching grant in that command's own entry. The program's own commands and the
 * channel-fetch command need only a matching trusted-caller grant. Every refusal gives the same
 * message, whatever the reason.
 */
#include "runtime/acl.hpp"

#include <algorithm>
#include <iterator>

#include "runtime/glob_match.hpp"

namespace qv::runtime::acl {
namespace {

std::string refusal(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

bool context_matches(ExecutionContext context, const Caller& caller) {
    switch (context) {
        case ExecutionContext::local: return caller.page_is_local;
    }
    // Reached for any context value the switch does not list, so such a grant never matches.
    return false;
}

bool grant_matches(const Grant& grant, const Caller& caller) {
    // An empty windows list makes any_of false, so the grant then matches no window at all.
    return context_matches(grant.context, caller) &&
           std::ranges::any_of(grant.windows,
                               [&](const std::string& pattern) { return glob_match(pattern, caller.window_label); });
}

// "plugin:<plugin>|<command>" -> "<plugin>"; empty for any other shape.
std::string_view plugin_of(std::string_view command) {
    if (!command.starts_with(plugin_command_prefix)) return {};
    command.remove_prefix(plugin_command_prefix.size());
    const auto bar = command.find('|');
    return bar == std::string_view::npos ? std::string_view{} : command.substr(0, bar);
}

}  // namespace

bool allow_own_command(const ResolvedAcl& acl, const Caller& caller) {
    return std::ranges::any_of(acl.trusted_callers, [&](const Grant& grant) { return grant_matches(grant, caller); });
}

std::expected<std::vector<Grant>, std::string> authorize_call(const ResolvedAcl& acl, std::string_view command,
                                                              const Caller& caller) {
    // Example: "open_file" has no plugin prefix and goes to the trusted-caller check. The
    // channel-fetch command is prefixed, yet it goes the same way. Neither case returns any
    // grants.
    const bool needs_no_grant = !command.starts_with(plugin_command_prefix) || command == channel_fetch_command;
    if (needs_no_grant) {
        if (allow_own_command(acl, caller)) return std::vector<Grant>{};
        return std::unexpected(refusal(command));
    }

    const auto entry = acl.commands.find(command);
    // A plugin command with no entry in the table is refused, even if some grant elsewhere would
    // match the caller.
    if (entry == acl.commands.end()) return std::unexpected(refusal(command));
    std::vector<Grant> matching;
    // Every grant that matches is kept, not only the first, and the whole set is returned to the
    // caller.
    std::ranges::copy_if(entry->second, std::back_inserter(matching),
                         [&](const Grant& grant) { return grant_matches(grant, caller); });
    if (matching.empty()) return std::unexpected(refusal(command));
    return matching;
}

const Scope& scope_for_command(const ResolvedAcl& acl, std::string_view command) {
    // Commands without a plugin part, and plugins without a scope, all share this one empty scope.
    // Because it is a static, the returned reference stays valid after the call.
    static const Scope none;
    const auto entry = acl.plugin_scopes.find(plugin_of(command));
    return entry == acl.plugin_scopes.end() ? none : entry->second;
}

}  // namespace qv::runtime::acl
