#pragma once
// Resolution of capabilities against the manifests into the command table the program checks.

#include <map>
#include <string>
#include <vector>

#include "config/permissions.hpp"
#include "capability.hpp"
#include "manifest.hpp"

namespace qv::permissions {

/// Manifests by name. Building it checks the whole set: unique names and plugins, and every
/// permission set resolvable (no dangling entry, no sets including each other).
class ManifestIndex {
public:
    explicit ManifestIndex(std::vector<Manifest> manifests);
    const Manifest* find(const std::string& name) const;
    const std::map<std::string, Manifest>& all() const { return by_name_; }

private:
    std::map<std::string, Manifest> by_name_;
};

/// Throws InputError naming the capability and its file when one of its identifiers resolves to
/// nothing.
runtime::acl::ResolvedAcl resolve(const ManifestIndex& manifests, const std::vector<CapabilityFile>& capabilities);

}  // namespace qv::permissions
