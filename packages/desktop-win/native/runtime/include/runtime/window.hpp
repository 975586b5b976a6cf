#pragma once
// A window of the shell as the program's code sees it. Callable from any thread: the operations
// run on the event loop (a call from another thread waits for it). Every operation answers an
// error text when the window is gone or the operation fails.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace qv::runtime {

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
struct LogicalSize {
    double width = 0;
    double height = 0;
};
struct LogicalPosition {
    double x = 0;
    double y = 0;
};

/// A rectangle in physical pixels, by its edges (right and bottom lie just outside it).
struct PhysicalRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

/// A rounded rectangle in logical units: one of the opaque surfaces a page paints on a shaped window.
struct RoundedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double radius = 0;
    bool operator==(const RoundedRect&) const = default;
};

/// A display as the shell reports it: geometry in physical pixels.
struct Monitor {
    std::optional<std::string> name;
    PhysicalSize size;
    std::int32_t x = 0;
    std::int32_t y = 0;
    double scale_factor = 1.0;
};

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> maximize() = 0;
    /// Asks the window to close, as the user's close would.
    virtual Result<void> close() = 0;
    /// Starts moving the window with the pointer (from a press on a drag region). Does nothing when
    /// the primary button is no longer held: a move would then follow the pointer until the next click.
    virtual Result<void> start_dragging() = 0;
    /// Centres the window on the work area of its monitor, first making it smaller where it is larger.
    virtual Result<void> center() = 0;

    /// The inner size in physical pixels.
    virtual Result<PhysicalSize> inner_size() = 0;
    /// Physical pixels per logical unit.
    virtual Result<double> scale_factor() = 0;
    /// The monitor the window is on; none when the display reports no monitor.
    virtual Result<std::optional<Monitor>> current_monitor() = 0;
    /// The work area (the desktop less panels and docks) of the primary display of the window's
    /// screen; an error when the desktop does not tell it.
    virtual Result<PhysicalRect> primary_work_area() = 0;
    /// A shaped window given another size shows nothing until its page has marked and drawn its
    /// surfaces at that size.
    virtual Result<void> set_size(LogicalSize size) = 0;
    /// The top-left corner of the window.
    virtual Result<void> set_position(LogicalPosition position) = 0;

    virtual Result<void> set_resizable(bool resizable) = 0;
    virtual Result<void> set_always_on_top(bool on_top) = 0;
    virtual Result<void> set_skip_taskbar(bool skip) = 0;
    virtual Result<void> set_decorations(bool decorations) = 0;
    /// Shows (and takes input on) only these surfaces of the window, cut to the window; none: the
    /// whole window. Takes effect with a frame of the window once the web view shows them painted.
    /// A transparent window shows nothing until its first shape. Surfaces a page measured in a
    /// viewport (`measured_in`) of another size than the window has or is about to have wait for the
    /// window to take that size (or for newer ones), for a second at most.
    virtual Result<void> set_shape(std::vector<RoundedRect> surfaces, std::optional<LogicalSize> measured_in) = 0;
    /// Surfaces the page is about to paint: what they do not cover stops showing with the window's
    /// next frame (never a pixel more shows); set_shape follows once they are painted.
    virtual Result<void> narrow_shape(std::vector<RoundedRect> surfaces, std::optional<LogicalSize> measured_in) = 0;
};

}  // namespace qv::runtime
