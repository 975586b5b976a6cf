#pragma once
// The setup step: what the program prepares once window `main` exists and before the event loop
// runs. Window modes, the capture shortcut, the URL scheme and its listener, the tray icon.

#include "runtime/app.hpp"
#include "runtime/shortcut.hpp"
#include "runtime/tray.hpp"

namespace qv::app {

/// On the event loop, once. Neither the shortcut nor the scheme can stop start-up (their failures
/// are written to standard error); a menu or tray icon that cannot be made, or a missing window
/// icon, is an error that ends start-up.
runtime::Result<void> setup(runtime::AppHandle& app, const runtime::Shortcut& capture, runtime::Tray& tray);

}  // namespace qv::app
