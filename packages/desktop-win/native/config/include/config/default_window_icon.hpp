#pragma once
// The icon of the program's windows and its tray icon.

#include "runtime/package.hpp"

namespace qv::config {

using runtime::WindowIcon;

/// 32 x 32 pixels: 4,096 bytes.
WindowIcon default_window_icon();

}  // namespace qv::config
