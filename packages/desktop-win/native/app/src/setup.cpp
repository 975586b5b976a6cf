#include "app/setup.hpp"

#include <memory>

#include "app/deep_links.hpp"
#include "app/tray_menu.hpp"
#include "app/window_modes.hpp"
#include "runtime/global_shortcut.hpp"
#include "runtime/log.hpp"

namespace qv::app {

runtime::Result<void> setup(runtime::AppHandle& app, const runtime::Shortcut& capture, runtime::Tray& tray) {
    // Window modes start with nothing saved; a state made earlier stays.
    app.manage(std::make_shared<WindowModeState>());
    app.on_page_load([&app](std::string_view window_label) { on_page_load(app, window_label); });

    // The capture shortcut, system-wide; without it the program runs on.
    if (auto registered = runtime::register_global_shortcut(app, capture); !registered)
        runtime::log::line("[global-shortcut] Could not register capture shortcut: " + registered.error());

    // The quorvane:// scheme and the listener for URLs opened with it.
    setup_deep_links(app);

    // The menu: Show, then Quit.
    auto menu = tray_menu();
    if (!menu) return runtime::fail(menu.error());

    // The tray icon, kept for the life of the process; it does not keep the process alive.
    const runtime::WindowIcon& image = app.context().window_icon;
    if (image.rgba.empty()) return runtime::fail("the default window icon is missing");
    auto icon = tray.create_icon({
        .id = app.context().config.identifier,
        .image = image,
        .menu = std::move(*menu),
        .on_menu_event = [&app](std::string_view id) { on_tray_menu_event(app, id); },
        .on_icon_event = [&app](const runtime::TrayIconEvent& event) { on_tray_icon_event(app, event); },
    });
    if (!icon) return runtime::fail("the tray icon could not be made: " + icon.error());
    app.manage(std::move(*icon));
    return {};
}

}  // namespace qv::app
