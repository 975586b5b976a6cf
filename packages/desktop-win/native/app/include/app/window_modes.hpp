#pragma once
// The main window's two shapes: the full layout (frameless, fixed size, on the taskbar) and the
// compact HUD (150 x 150, above other windows near the work area's bottom-right corner, off the
// taskbar), and the two commands that switch between them.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/app.hpp"
#include "runtime/command_table.hpp"
#include "runtime/window.hpp"

namespace qv::app {

inline constexpr runtime::LogicalSize hud_size{150, 150};
/// From the HUD's top-left corner to the work area's right and bottom edges: a 20-unit gap.
inline constexpr double hud_corner_distance = 170;
/// The full layout's size while no size has been saved.
inline constexpr runtime::LogicalSize default_full_size{580, 720};
/// Used whenever the window's scale factor cannot be read.
inline constexpr double fallback_scale_factor = 1.0;

/// A physical size in logical units, unrounded.
runtime::LogicalSize logical_size(runtime::PhysicalSize size, double scale_factor);

/// Where the HUD's top-left corner goes: `hud_corner_distance` left of the work area's right edge
/// and above its bottom edge, in logical units, unrounded. The work area's left and top play no part.
runtime::LogicalPosition hud_position(const runtime::PhysicalRect& work_area, double scale_factor);

/// The window-mode state the setup step makes, one for the life of the process.
class WindowModeState {
public:
    /// The full layout's size, saved as the window entered the HUD; empty until then.
    std::optional<runtime::LogicalSize> saved_size() const;
    /// Keeps `size` as the full layout's size, unless the window is in the HUD shape already or
    /// `size` is the HUD's own (read before a return to the full layout has taken effect): the
    /// full layout would otherwise come back at 150 x 150 and trap the window there. Marks the
    /// window (labelled `window_label`) as in the HUD either way.
    void entering_hud(std::string_view window_label, std::optional<runtime::LogicalSize> size);
    /// Marks the window as in the full layout.
    void entering_full_layout();
    /// Whether the window labelled so was last switched into the HUD.
    bool in_hud(std::string_view window_label) const;

    /// Held for the whole of one switch, so switches run one after another and the window ends in
    /// the shape of the switch that answered last. Never taken on the event loop.
    std::mutex& switching() { return switching_; }

private:
    mutable std::mutex mutex_;  // guards the two fields below; never held across a window operation
    std::optional<runtime::LogicalSize> saved_size_;
    std::optional<std::string> hud_window_;
    std::mutex switching_;
};

/// Into the HUD. A failed window operation ends the switch with its error (earlier steps stay).
runtime::Result<void> switch_to_mini_hud(runtime::Window& window, WindowModeState& state);
/// Back to the full layout at the saved size (580 x 720 when none), centred, not resizable.
runtime::Result<void> switch_to_full_app(runtime::Window& window, WindowModeState& state);

/// A page that loads draws the full layout: a window the HUD was entered in gets the full layout's
/// states back when its page loads anew (after its web process ended, say), so it never shows the
/// full layout above every window and off the taskbar. Runs the switch on a worker.
void on_page_load(runtime::AppHandle& app, std::string_view window_label);

/// The commands `switch_to_mini_hud` and `switch_to_full_app`: the switch on the calling window,
/// one switch at a time.
runtime::Result<runtime::Json> switch_calling_window_to_mini_hud(const runtime::CommandCall& call, runtime::NoArgs);
runtime::Result<runtime::Json> switch_calling_window_to_full_app(const runtime::CommandCall& call, runtime::NoArgs);

}  // namespace qv::app
