#pragma once
// The capture shortcut, Ctrl+Shift+Space, and what a press of it does.

#include <string_view>

#include "runtime/app.hpp"
#include "runtime/global_shortcut.hpp"
#include "runtime/shortcut.hpp"

namespace qv::app {

/// Emitted to every page and listener, payload null, when the capture shortcut is pressed.
inline constexpr std::string_view global_capture_event = "quorvane://global-capture";

/// Modifiers Control and Shift, key "Space", and the identifier the shell derives from them.
runtime::Shortcut capture_shortcut();

/// A press of `capture` brings window `main` forward (unminimised, shown, focused) and emits
/// `global_capture_event`; a release, or any other shortcut, does nothing. Failures are ignored:
/// the event goes out also when there is no window `main`.
void on_capture_shortcut(runtime::AppHandle& app, const runtime::Shortcut& capture, const runtime::Shortcut& shortcut,
                         const runtime::ShortcutEvent& event);

}  // namespace qv::app
