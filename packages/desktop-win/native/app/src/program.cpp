#include "app/program.hpp"

#include "app/capture_shortcut.hpp"
#include "app/commands.hpp"
#include "app/setup.hpp"
#include "config/app_config.hpp"
#include "config/default_window_icon.hpp"
#include "config/embedded_assets.hpp"
#include "config/package_info.hpp"
#include "config/permissions.hpp"
#include "runtime/bridge.hpp"
#include "runtime/plugins.hpp"
#include "runtime/process.hpp"

namespace qv::app {

runtime::Context program_context() {
    const runtime::AppConfig& config = config::app_config();
    auto assets = config::make_asset_server(config.security.csp, {runtime::main_world_script_hash()});
    return {config, std::move(assets), config::resolved_acl(), config::package_info(), config::default_window_icon()};
}

runtime::Result<std::unique_ptr<runtime::App>> build_program(runtime::Context context,
                                                             std::unique_ptr<runtime::Backend> backend,
                                                             ProgramServices services) {
    // 1-2. The builder and plugins 1 to 9. A plugin whose behaviour is not built yet is registered
    // by name; its commands answer "not supported on this platform".
    runtime::Builder builder;
    if (services.single_instance) builder.plugin(std::move(services.single_instance));
    builder.plugin(runtime::shell_plugin(services.desktop, config::shell_open_pattern))
        .plugin(runtime::opener_plugin(services.desktop))
        .plugin(runtime::placeholder_plugin("http"))
        .plugin(runtime::placeholder_plugin("fs"))
        .plugin(runtime::notification_plugin(services.desktop))
        .plugin(runtime::deep_link_plugin(services.launch_args, std::move(services.scheme_registrar)))
        .plugin(runtime::updater::updater_plugin(std::move(services.updater)))
        .plugin(runtime::process_plugin());

    // 3-4. The capture shortcut and the global-shortcut plugin; the setup step registers it.
    const runtime::Shortcut capture = capture_shortcut();
    builder.plugin(runtime::global_shortcut_plugin(
        std::move(services.shortcut_grabber),
        [capture](runtime::AppHandle& app, const runtime::Shortcut& shortcut, const runtime::ShortcutEvent& event) {
            on_capture_shortcut(app, capture, shortcut, event);
        }));

    // 5. The setup step, bound to its own copy of the capture shortcut.
    builder.setup(
        [capture, tray = std::move(services.tray)](runtime::AppHandle& app) { return setup(app, capture, *tray); });

    // 6. The command dispatcher: the program's own commands, in the application's command table.
    builder.commands(commands());

    auto app = std::move(builder).build(std::move(context), std::move(backend));
    if (!app) return app;
    (*app)->handle().manage(std::move(services.session));
    (*app)->handle().manage(std::move(services.kept_capture));
    (*app)->handle().manage(std::move(services.desktop));  // the OAuth browser hand-off opens addresses through it
    return app;
}

}  // namespace qv::app
