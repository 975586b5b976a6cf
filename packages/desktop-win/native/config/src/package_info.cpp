#include "config/package_info.hpp"

namespace qv::config {

std::string to_string(const SemanticVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

const PackageInfo& package_info() {
    static constexpr PackageInfo info{
        .name = "Quorvane",
        .version = {.major = 1, .minor = 0, .patch = 3},
        .authors = "you",
        // A placeholder: the product has no description of its own yet.
        .description = "Desktop app",
        .package_name = "app",
    };
    return info;
}

}  // namespace qv::config
