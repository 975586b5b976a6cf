#pragma once
// One plugin's permission manifest: its single permissions ("allow-<command>" -> command) and
// its `default` permission set.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/acl.hpp"

namespace qv::permissions {

struct PermissionSet {
    /// Names of single permissions of the same manifest, or identifiers of other manifests'
    /// permissions ("core:window:default").
    std::vector<std::string> permissions;
    /// Applies to every command of the manifest's plugin once the set is granted.
    std::optional<runtime::acl::Scope> scope;
};

struct Manifest {
    /// "core:<built-in plugin>" or a plugin's name; the prefix of its permission identifiers.
    std::string name;
    /// The name without "core:", as it appears in command keys "plugin:<plugin>|<command>".
    std::string plugin;
    /// Single permission name -> the one command it allows.
    std::map<std::string, std::string> single_permissions;
    PermissionSet default_set;
    std::filesystem::path source;
};

inline constexpr std::string_view default_set_name = "default";

/// Reads and checks one manifest file; throws InputError on any fault.
Manifest read_manifest(const std::filesystem::path& path);

}  // namespace qv::permissions
