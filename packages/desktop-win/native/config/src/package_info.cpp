#include "config/package_info.hpp"

// Test builds of the updater may report another version; a release reports its own. Macros, as the
// build overrides them and scripts/release.sh reads them.
#ifndef QUORVANE_VERSION_MAJOR
// NOLINTBEGIN(cppcoreguidelines-macro-to-enum,modernize-macro-to-enum)
#define QUORVANE_VERSION_MAJOR 1
#define QUORVANE_VERSION_MINOR 0
#define QUORVANE_VERSION_PATCH 3
// NOLINTEND(cppcoreguidelines-macro-to-enum,modernize-macro-to-enum)
#endif

namespace qv::config {

std::string to_string(const SemanticVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

const PackageInfo& package_info() {
    static constexpr PackageInfo info{
        .name = "Quorvane",
        .version = {.major = QUORVANE_VERSION_MAJOR, .minor = QUORVANE_VERSION_MINOR, .patch = QUORVANE_VERSION_PATCH},
        .authors = "you",
        // A placeholder: the product has no description of its own yet.
        .description = "Desktop app",
        .package_name = "app",
    };
    return info;
}

}  // namespace qv::config
