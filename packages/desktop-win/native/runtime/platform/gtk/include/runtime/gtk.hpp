#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the platform layer (X11).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/backend.hpp"
#include "runtime/desktop.hpp"
#include "runtime/global_shortcut.hpp"
#include "runtime/tray.hpp"

namespace qv::runtime::gtk {

struct Options {
    /// The program's arguments (without the program name). Only automation builds read one:
    /// "--automation" lets WebKitWebDriver drive the main web view.
    std::vector<std::string> args;
    /// Tests only: let subframes of other origins load, to prove they still reach no command.
    bool allow_foreign_subframes = false;
    /// The shell's own page (a path of the app origin) a window shows instead of reloading once its
    /// page has ended its web process several times in a row; empty: the window is left as it is.
    std::string web_process_ended_page;
};

std::unique_ptr<Backend> make_backend(Options options = {});

/// A command line without what the shell itself reads there ("--automation" in test builds), so
/// plugins see the launch as the user made it.
std::vector<std::string> without_shell_arguments(std::vector<std::string> args);

/// Opening addresses with the system's default handler, and desktop notifications (libnotify)
/// sent in the name of `app_name`.
std::shared_ptr<Desktop> make_desktop(std::string app_name);

/// System-wide shortcuts through X key grabs on the root window. Under Wayland they reach the
/// program only while an X11 (XWayland) window has the keyboard.
std::unique_ptr<ShortcutGrabber> make_shortcut_grabber();

/// Tray icons: a StatusNotifierItem on the session bus while a StatusNotifierWatcher runs there,
/// otherwise an icon in the XEmbed system tray.
std::shared_ptr<Tray> make_tray();

/// The script-message handler and the script world the bridge lives in (tests name them).
inline constexpr std::string_view kBridgeHandler = "quorvane";
inline constexpr std::string_view kBridgeWorld = "quorvane-bridge";

}  // namespace qv::runtime::gtk
