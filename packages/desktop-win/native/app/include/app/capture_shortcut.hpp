#pragma once
// The capture shortcut, Ctrl+Shift+Space.

#include "runtime/shortcut.hpp"

namespace qv::app {

/// Modifiers Control and Shift, key "Space", and the identifier the shell derives from them.
runtime::Shortcut capture_shortcut();

}  // namespace qv::app
