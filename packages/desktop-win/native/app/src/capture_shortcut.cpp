/*
 * Defines the Ctrl+Shift+Space shortcut and its handler, which raises window main when it exists
 * and emits the capture event whether it exists or not.
 */
#include "app/capture_shortcut.hpp"

namespace qv::app {

runtime::Shortcut capture_shortcut() { return runtime::Shortcut({.shift = true, .control = true}, "Space"); }

void on_capture_shortcut(runtime::AppHandle& app, const runtime::Shortcut& capture, const runtime::Shortcut& shortcut,
                         const runtime::ShortcutEvent& event) {
    // Releases and other shortcuts return at once, so one key stroke emits the event only once.
    if (shortcut != capture || event.state != runtime::ShortcutState::pressed) return;
    if (auto main = app.window("main")) {
        // Each step is tried whatever the one before it gave.
        static_cast<void>(main->unminimize());
        static_cast<void>(main->show());
        static_cast<void>(main->set_focus());
    }
    static_cast<void>(app.emit(global_capture_event, nullptr));
}

}  // namespace qv::app
