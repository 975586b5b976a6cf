/*
 * Switches a window between its full layout and a small always-on-top HUD near the bottom-right of
 * the work area. WindowModeState records which window is in the HUD and the full-layout size saved
 * before entering it, guarded by its own mutex. A separate switching() lock serialises whole
 * switches, both those run by the two commands and the restore that on_page_load spawns when a
 * page loads in a window still in the HUD.
 */
#include "app/window_modes.hpp"

#include <cmath>

#include "runtime/app.hpp"
#include "runtime/log.hpp"

namespace qv::app {

namespace {

using runtime::CommandCall;
using runtime::Json;
using runtime::LogicalSize;
using runtime::NoArgs;
using runtime::Result;

// A missing or non-positive scale gives the fallback, so the divisions below never divide by zero.
double scale_or_fallback(runtime::Window& window) {
    auto scale = window.scale_factor();
    return scale && *scale > 0 ? *scale : fallback_scale_factor;
}

bool is_hud_sized(LogicalSize size) {
    // Within half a logical unit of hud_size in both dimensions counts as HUD-sized.
    return std::abs(size.width - hud_size.width) < 0.5 && std::abs(size.height - hud_size.height) < 0.5;
}

/// Runs a switch on the window whose page called.
template <Result<void> (*Switch)(runtime::Window&, WindowModeState&)>
Result<Json> on_calling_window(const CommandCall& call, NoArgs) {
    // Both the state and the calling window are looked up for each call, with the window found by
    // the label of the page that called.
    auto state = call.app->state<WindowModeState>();
    if (!state) return runtime::fail("the window modes are not set up");
    auto window = call.app->window(call.window_label);
    if (!window) return runtime::fail("window not found: " + call.window_label);
    // The lock is held for the whole switch, so a command and a page-load restore never interleave
    // their steps.
    std::lock_guard one_at_a_time(state->switching());
    if (auto switched = Switch(*window, *state); !switched) return runtime::fail(switched.error());
    return nullptr;
}

}  // namespace

// For example, 1600×1200 physical pixels at scale 2.0 give 800×600 logical units.
LogicalSize logical_size(runtime::PhysicalSize size, double scale_factor) {
    return {static_cast<double>(size.width) / scale_factor, static_cast<double>(size.height) / scale_factor};
}

// For example, a work area ending at 3840, 2160 at scale 2 gives 1920 − hud_corner_distance and
// 1080 − hud_corner_distance.
runtime::LogicalPosition hud_position(const runtime::PhysicalRect& work_area, double scale_factor) {
    return {static_cast<double>(work_area.right) / scale_factor - hud_corner_distance,
            static_cast<double>(work_area.bottom) / scale_factor - hud_corner_distance};
}

std::optional<LogicalSize> WindowModeState::saved_size() const {
    std::lock_guard lock(mutex_);
    return saved_size_;
}

void WindowModeState::entering_hud(std::string_view window_label, std::optional<LogicalSize> size) {
    std::lock_guard lock(mutex_);
    // The size is saved only while no window is in the HUD, and never when it is already
    // HUD-sized, so entering the HUD twice does not overwrite the full size with the HUD size.
    if (size && !hud_window_ && !is_hud_sized(*size)) saved_size_ = size;
    hud_window_ = std::string(window_label);
}

void WindowModeState::entering_full_layout() {
    std::lock_guard lock(mutex_);
    // saved_size_ is kept, so the next return to the full layout reuses it.
    hud_window_.reset();
}

bool WindowModeState::in_hud(std::string_view window_label) const {
    std::lock_guard lock(mutex_);
    return hud_window_ == window_label;
}

Result<void> switch_to_mini_hud(runtime::Window& window, WindowModeState& state) {
    // The full layout's size in logical units; a failed read saves nothing.
    std::optional<LogicalSize> size;
    // The size is read before any resizing, so what is saved is the full layout's size.
    if (auto inner = window.inner_size()) size = logical_size(*inner, scale_or_fallback(window));
    state.entering_hud(window.label(), size);

    // Each step's failure ends the switch; what is done stays done.
    if (auto done = window.set_resizable(false); !done) return done;
    // The window shows nothing from here until the page has drawn the HUD at its size.
    if (auto done = window.set_size(hud_size); !done) return done;
    if (auto done = window.set_always_on_top(true); !done) return done;
    if (auto done = window.set_skip_taskbar(true); !done) return done;

    // Near the work area's bottom-right corner; without a work area the window stays where it is.
    auto work_area = window.primary_work_area();
    // No work area is not an error; the switch succeeds without moving the window.
    if (!work_area) return {};
    return window.set_position(hud_position(*work_area, scale_or_fallback(window)));
}

Result<void> switch_to_full_app(runtime::Window& window, WindowModeState& state) {
    if (auto done = window.set_always_on_top(false); !done) return done;
    if (auto done = window.set_skip_taskbar(false); !done) return done;
    if (auto done = window.set_resizable(false); !done) return done;
    if (auto done = window.set_decorations(false); !done) return done;
    // The saved size is read before the state is marked as full layout. The state changes before
    // the resize, so it already says full layout even if set_size fails.
    const auto saved = state.saved_size();
    state.entering_full_layout();
    // With nothing saved, default_full_size is used.
    if (auto done = window.set_size(saved.value_or(default_full_size)); !done) return done;
    return window.center();
}

void on_page_load(runtime::AppHandle& app, std::string_view window_label) {
    auto state = app.state<WindowModeState>();
    // This first check is made without the switching lock; the task below checks again once it
    // holds the lock.
    if (!state || !state->in_hud(window_label)) return;
    auto window = app.window(window_label);
    if (!window) return;
    // The task captures state and window by value, so it does not depend on this call's locals
    // after it returns.
    app.spawn([state, window] {
        std::lock_guard one_at_a_time(state->switching());
        if (!state->in_hud(window->label())) return;  // the page switched back itself meanwhile
        if (auto switched = switch_to_full_app(*window, *state); !switched)
            runtime::log::line("[window] the full layout could not be restored: " + switched.error());
    });
}

// Binds switch_to_mini_hud at compile time into the common lookup and locking path.
Result<Json> switch_calling_window_to_mini_hud(const CommandCall& call, NoArgs args) {
    return on_calling_window<&switch_to_mini_hud>(call, args);
}

// The same path as the HUD command, with switch_to_full_app bound instead.
Result<Json> switch_calling_window_to_full_app(const CommandCall& call, NoArgs args) {
    return on_calling_window<&switch_to_full_app>(call, args);
}

}  // namespace qv::app
