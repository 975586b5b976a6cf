/*
 * Builds the tray menu with Show and Quit and handles its events and clicks on the tray icon. Show
 * and a left click both bring the main window forward, and Quit ends the app.
 */
#include "app/tray_menu.hpp"

namespace qv::app {

namespace {

// Does nothing if there is no window labelled "main". Failures to show or to focus are ignored.
void show_and_focus_main(runtime::AppHandle& app) {
    auto main = app.window("main");
    if (!main) return;
    static_cast<void>(main->show());
    static_cast<void>(main->set_focus());
}

}  // namespace

runtime::Result<runtime::Menu> tray_menu() {
    // Quit is made first, then Show; the menu lists Show first.
    auto quit = runtime::make_menu_item("quit", "Quit");
    if (!quit) return runtime::fail(quit.error());
    auto show = runtime::make_menu_item("show", "Show");
    if (!show) return runtime::fail(show.error());
    return runtime::make_menu({std::move(*show), std::move(*quit)});
}

void on_tray_menu_event(runtime::AppHandle& app, std::string_view id) {
    // Exits with code 0; any other id is ignored.
    if (id == "quit") app.exit(0);
    else if (id == "show") show_and_focus_main(app);
}

void on_tray_icon_event(runtime::AppHandle& app, const runtime::TrayIconEvent& event) {
    if (event.kind == runtime::TrayIconEvent::Kind::click && event.button == runtime::MouseButton::left)
        show_and_focus_main(app);
}

}  // namespace qv::app
