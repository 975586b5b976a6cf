/*
 * Turns capabilities into the runtime command table by expanding each permission identifier
 * through the manifests. ManifestIndex holds the manifests by name and, when built, expands every
 * default set once, so faults surface even in a set nothing grants. Expander splits an identifier
 * at its last colon and either grants a single permission's command or walks a default set
 * recursively, with a stack of open sets to catch cycles. resolve then makes one grant per
 * capability and appends it to each command the expansion reached, merging plugin-wide scopes.
 */
#include "resolve.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "json_input.hpp"

namespace qv::permissions {
namespace {

using runtime::acl::Grant;
using runtime::acl::Scope;

/// What one permission identifier grants once its sets are expanded.
struct Granted {
    // A set, so a command reached twice within one identifier's expansion is counted once.
    std::set<std::pair<std::string, std::string>> commands;  // (plugin, command)
    // Appended once per set with a scope that is reached; repeats are merged later by merge_scope.
    std::vector<std::pair<std::string, Scope>> scopes;       // (plugin, plugin-wide scope)
};

class Expander {
public:
    explicit Expander(const ManifestIndex& manifests) : manifests_(manifests) {}

    void expand(const std::string& identifier, Granted& granted) {
        // The last colon splits the identifier: "core:window:default" gives manifest "core:window"
        // and permission "default". Identifiers without a colon, or with nothing before or after
        // the last colon, are refused.
        const auto colon = identifier.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == identifier.size())
            throw InputError(in_quotes(identifier) + " is not a permission identifier (<manifest>:<permission>)");
        const auto manifest_name = identifier.substr(0, colon);
        const auto permission = identifier.substr(colon + 1);
        const Manifest* manifest = manifests_.find(manifest_name);
        if (manifest == nullptr)
            throw InputError("unknown permission " + in_quotes(identifier) + ": there is no manifest " +
                             in_quotes(manifest_name));
        // Only the set named "default" is expanded; any other name must be a single permission of
        // that manifest.
        if (permission == default_set_name) {
            expand_default_set(identifier, *manifest, granted);
        } else if (!grant_single(*manifest, permission, granted)) {
            throw InputError("unknown permission " + in_quotes(identifier) + ": manifest " + in_quotes(manifest_name) +
                             " has no permission " + in_quotes(permission));
        }
    }

private:
    bool grant_single(const Manifest& manifest, const std::string& name, Granted& granted) {
        const auto single = manifest.single_permissions.find(name);
        if (single == manifest.single_permissions.end()) return false;
        // Keyed by plugin, not manifest name, so a "core:window" command lands under "window".
        granted.commands.emplace(manifest.plugin, single->second);
        return true;
    }

    void expand_default_set(const std::string& identifier, const Manifest& manifest, Granted& granted) {
        // open_sets_ is the chain of sets being expanded. If A:default lists B:default and
        // B:default lists A:default, the message reads "A:default -> B:default -> A:default".
        if (std::ranges::find(open_sets_, identifier) != open_sets_.end()) {
            std::string chain;
            for (const auto& open : open_sets_) chain += open + " -> ";
            throw InputError("permission sets include each other: " + chain + identifier);
        }
        open_sets_.push_back(identifier);
        for (const auto& entry : manifest.default_set.permissions) {
            // An entry with a colon is a full identifier and recurses through expand, sharing
            // open_sets_. A bare entry must be a single permission of this same manifest.
            if (entry.contains(':')) {
                expand(entry, granted);
            } else if (!grant_single(manifest, entry, granted)) {
                throw InputError(manifest.source.string() + ": " + in_quotes(identifier) + " lists " +
                                 in_quotes(entry) + ", which the manifest does not have");
            }
        }
        // The scope is recorded after the entries, tagged with this manifest's plugin.
        if (manifest.default_set.scope) granted.scopes.emplace_back(manifest.plugin, *manifest.default_set.scope);
        // Popped on the way out, so one set reached along two separate branches is not mistaken
        // for a cycle.
        open_sets_.pop_back();
    }

    const ManifestIndex& manifests_;
    std::vector<std::string> open_sets_;
};

// A linear search keeps the first-seen order and drops entries equal as JSON.
void append_missing(std::vector<nlohmann::json>& into, const std::vector<nlohmann::json>& entries) {
    for (const auto& entry : entries) {
        if (std::ranges::find(into, entry) == into.end()) into.push_back(entry);
    }
}

void merge_scope(Scope& into, const Scope& scope) {
    append_missing(into.allow, scope.allow);
    append_missing(into.deny, scope.deny);
}

}  // namespace

ManifestIndex::ManifestIndex(std::vector<Manifest> manifests) {
    std::set<std::string> plugins;
    for (auto& manifest : manifests) {
        // "core:x" and "x" both map to plugin "x", so a second one is refused.
        if (!plugins.insert(manifest.plugin).second)
            throw InputError(manifest.source.string() + ": a second manifest for plugin " + in_quotes(manifest.plugin));
        // The name is copied before the move, because the moved-from manifest cannot be relied on
        // for it.
        const auto name = manifest.name;
        by_name_.emplace(name, std::move(manifest));
    }
    // Check every set now, granted or not, so a broken manifest fails the build on the day it
    // is written rather than the day a capability first names it.
    for (const auto& [name, manifest] : by_name_) {
        Granted unused;
        try {
            // A fresh Expander per set starts with an empty chain. Any fault is prefixed with the
            // manifest's file.
            Expander(*this).expand(name + ":" + std::string(default_set_name), unused);
        } catch (const InputError& error) {
            throw InputError(manifest.source.string() + ": " + error.what());
        }
    }
}

const Manifest* ManifestIndex::find(const std::string& name) const {
    const auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : &found->second;
}

runtime::acl::ResolvedAcl resolve(const ManifestIndex& manifests, const std::vector<CapabilityFile>& capabilities) {
    runtime::acl::ResolvedAcl acl;
    std::set<std::string> identifiers;
    for (const auto& [source, capability] : capabilities) {
        const auto where = source.string() + ": capability " + in_quotes(capability.identifier) + ": ";
        if (!identifiers.insert(capability.identifier).second) throw InputError(where + "defined twice");
        // Every capability grants the local context to its window patterns.
        const Grant grant{.context = runtime::acl::ExecutionContext::local, .windows = capability.windows};
        // Capabilities with equal window lists share one entry in trusted_callers.
        if (std::ranges::find(acl.trusted_callers, grant) == acl.trusted_callers.end())
            acl.trusted_callers.push_back(grant);

        for (const auto& identifier : capability.permissions) {
            Granted granted;
            try {
                // A fresh Expander and Granted per identifier, so each identifier contributes its
                // own grant.
                Expander(manifests).expand(identifier, granted);
            } catch (const InputError& error) {
                throw InputError(where + error.what());
            }
            // One grant per permission: a command allowed by a set and by its own permission
            // is listed twice, as the permissions are.
            for (const auto& [plugin, command] : granted.commands)
                acl.commands[std::string("plugin:").append(plugin).append("|").append(command)].push_back(grant);
            // operator[] starts an empty scope for a plugin seen for the first time; later scopes
            // add only entries not already present.
            for (const auto& [plugin, scope] : granted.scopes) merge_scope(acl.plugin_scopes[plugin], scope);
        }
    }
    return acl;
}

}  // namespace qv::permissions
