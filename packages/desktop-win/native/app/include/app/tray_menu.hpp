#pragma once
// The tray icon's menu (Show, Quit) and what its menu and mouse events do.

#include <string_view>

#include "runtime/app.hpp"
#include "runtime/tray.hpp"

namespace qv::app {

/// "Show" above "Quit", ids `show` and `quit`.
runtime::Result<runtime::Menu> tray_menu();

/// `quit` ends the program with exit code 0 (whatever windows are open); `show` shows and focuses
/// window `main` without unminimising it; any other id does nothing.
void on_tray_menu_event(runtime::AppHandle& app, std::string_view id);

/// A left click, pressed or released, shows and focuses window `main` (never unminimising it);
/// every other event does nothing.
void on_tray_icon_event(runtime::AppHandle& app, const runtime::TrayIconEvent& event);

}  // namespace qv::app
