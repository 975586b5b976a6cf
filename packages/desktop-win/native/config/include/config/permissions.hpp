#pragma once
// The compiled capabilities and the command table resolved from them at build time
// (config/permissions/). Both are fixed for the life of the program.

#include <string>
#include <vector>

#include "runtime/acl.hpp"

namespace qv::config {

/// One capability as written in config/permissions/capabilities/: which windows, for pages of
/// which context, hold which permissions. The description is documentation only.
struct Capability {
    std::string identifier;
    std::string description;
    std::vector<std::string> windows;
    bool local = true;
    /// Permission identifiers "<manifest>:<permission>", in the order written.
    std::vector<std::string> permissions;
};

const std::vector<Capability>& capabilities();

/// The table every call from a page is checked against (see runtime::acl::authorize_call).
const runtime::acl::ResolvedAcl& resolved_acl();

}  // namespace qv::config
