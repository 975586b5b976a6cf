#pragma once
// The icon of the program's windows and its tray icon.

#include <cstdint>
#include <span>

namespace qv::config {

/// 8-bit red, green, blue, alpha per pixel (alpha not premultiplied), rows from top to bottom.
struct WindowIcon {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width;
    std::uint32_t height;
};

/// 32 x 32 pixels: 4,096 bytes.
WindowIcon default_window_icon();

}  // namespace qv::config
