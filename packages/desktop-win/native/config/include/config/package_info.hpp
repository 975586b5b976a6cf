#pragma once
// The program's package information, read at start-up (the updater takes the running version).

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::config {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;

    friend auto operator<=>(const SemanticVersion&, const SemanticVersion&) = default;
};

/// "major.minor.patch".
std::string to_string(const SemanticVersion& version);

struct PackageInfo {
    std::string_view name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;  ///< the native program's package
};

const PackageInfo& package_info();

}  // namespace qv::config
