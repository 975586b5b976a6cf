#pragma once
// The program's package information, read at start-up (the updater takes the running version).

#include <string>

#include "runtime/package.hpp"

namespace qv::config {

using runtime::PackageInfo;
using runtime::SemanticVersion;

/// "major.minor.patch".
std::string to_string(const SemanticVersion& version);

const PackageInfo& package_info();

}  // namespace qv::config
