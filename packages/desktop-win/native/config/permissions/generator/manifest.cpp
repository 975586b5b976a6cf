/*
 * Reads one permission manifest file into a Manifest, checking its name, its single permissions
 * and its default set. A name may carry the "core:" prefix, which is stripped to give the plugin
 * name used in command keys. Each single permission must map to one snake-case command and be
 * named from that command. The default set must list distinct entries and may carry a scope.
 * Whether its entries resolve is not checked here; ManifestIndex does that.
 */
#include "manifest.hpp"

#include <algorithm>
#include <set>

#include "json_input.hpp"

namespace qv::permissions {
namespace {

constexpr std::string_view core_prefix = "core:";

bool is_manifest_name(std::string_view name) {
    // "core:window" is checked as "window". A bare "core:" leaves an empty name, which fails.
    if (name.starts_with(core_prefix)) name.remove_prefix(core_prefix.size());
    return is_name(name, '-');
}

bool is_command_name(std::string_view name) { return is_name(name, '_'); }

// A single permission's name is derived from its command, so the page-facing command name and
// the permission a capability lists can never drift apart.
std::string single_permission_name(std::string command) {
    // "get_state" becomes "allow-get-state".
    std::ranges::replace(command, '_', '-');
    return "allow-" + command;
}

std::map<std::string, std::string> read_single_permissions(const Fields& manifest) {
    const Fields permissions(manifest.object("permissions"), manifest.where() + ": permissions");
    std::map<std::string, std::string> result;
    // Keys are permission names and values are command names, so the map iterates in key order.
    for (const auto& [name, command] : permissions.members().items()) {
        if (!command.is_string() || !is_command_name(command.get<std::string>()))
            throw InputError(permissions.where() + ": \"" + name + "\" must name one command in snake case");
        const auto expected_name = single_permission_name(command.get<std::string>());
        if (name != expected_name) {
            std::string message = permissions.where();
            message.append(R"(: the permission for command ")").append(command.get<std::string>());
            message.append(R"(" must be named ")").append(expected_name).append(R"(", not ")").append(name);
            message += '"';
            throw InputError(message);
        }
        result.emplace(name, command.get<std::string>());
    }
    return result;
}

// Both "allow" and "deny" are required and must be arrays of objects. The objects are kept as raw
// JSON.
runtime::acl::Scope read_scope(const Fields& set) {
    const Fields scope(set.object("scope"), set.where() + ": scope");
    scope.only({"allow", "deny"});
    return {.allow = scope.objects("allow"), .deny = scope.objects("deny")};
}

PermissionSet read_default_set(const Fields& manifest) {
    const Fields set(manifest.object("default"), manifest.where() + ": default");
    set.only({"description", "permissions", "scope"});
    set.string("description");  // documentation: required, never compiled in
    PermissionSet result{.permissions = set.strings("permissions"), .scope = std::nullopt};
    if (std::set(result.permissions.begin(), result.permissions.end()).size() != result.permissions.size())
        throw InputError(set.where() + ": a permission is listed twice");
    if (set.has("scope")) result.scope = read_scope(set);
    return result;
}

}  // namespace

Manifest read_manifest(const std::filesystem::path& path) {
    const auto json = read_json_file(path);
    const Fields fields(json, path.string());
    fields.only({"manifest", "description", "permissions", "default"});
    fields.string("description");  // documentation: required, never compiled in

    Manifest manifest;
    manifest.source = path;
    manifest.name = fields.string("manifest");
    if (!is_manifest_name(manifest.name))
        throw InputError(path.string() + ": " + in_quotes(manifest.name) +
                         " is not a manifest name (a plugin name or core:<plugin>)");
    // "core:window" gives plugin "window"; "updater" stays "updater".
    manifest.plugin = manifest.name.starts_with(core_prefix) ? manifest.name.substr(core_prefix.size()) : manifest.name;
    manifest.single_permissions = read_single_permissions(fields);
    manifest.default_set = read_default_set(fields);
    return manifest;
}

}  // namespace qv::permissions
