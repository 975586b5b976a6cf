#pragma once
// The package information and the default window icon: parts of the application context that the
// shell is given at start-up.

#include <compare>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::runtime {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;

    friend auto operator<=>(const SemanticVersion&, const SemanticVersion&) = default;
};

struct PackageInfo {
    std::string_view name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;  ///< the native program's package
};

/// 8-bit red, green, blue, alpha per pixel (alpha not premultiplied), rows from top to bottom; the
/// pixels live as long as the program. Empty: the windows keep the desktop's default icon.
struct WindowIcon {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace qv::runtime
