#pragma once
// Writes the resolved table and the capabilities as C++ source for qv_config.

#include <string>
#include <vector>

#include "config/permissions.hpp"

namespace qv::permissions {

std::string emit_source(const runtime::acl::ResolvedAcl& acl, const std::vector<config::Capability>& capabilities);

}  // namespace qv::permissions
