// Process entry of the native shell: start-up in a fixed order.

#include <cstdlib>
#include <string>
#include <vector>

#include "app/capture_shortcut.hpp"
#include "app/commands.hpp"
#include "config/app_config.hpp"
#include "config/embedded_assets.hpp"
#include "runtime/app.hpp"
#include "runtime/bridge.hpp"
#include "runtime/context_thread.hpp"
#include "runtime/gtk.hpp"
#include "runtime/log.hpp"

namespace {

constexpr int kStartupFailure = 101;

[[noreturn]] void fatal(const std::string& text, int code) {
    qv::runtime::log::line(text);
    std::exit(code);
}

/// The generated application context: the compiled configuration and the embedded web client.
qv::runtime::Context make_context() {
    const qv::runtime::AppConfig& config = qv::config::app_config();
    auto assets = qv::config::make_asset_server(config.security.csp, {qv::runtime::main_world_script_hash()});
    return {config, std::move(assets)};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qv;

    // 1-2. The builder and plugins 1 to 9. Each is registered by name; until its behaviour is built
    // its commands answer "not supported on this platform".
    runtime::Builder builder;
    for (const char* name : {"single-instance", "shell", "opener", "http", "fs", "notification", "deep-link",
                             "updater", "process"})
        builder.plugin(runtime::placeholder_plugin(name));

    // 3-4. The capture shortcut and the global-shortcut plugin.
    const runtime::Shortcut capture = app::capture_shortcut();
    builder.plugin(runtime::placeholder_plugin("global-shortcut"));

    // 5. The setup step, bound to its own copy of the capture shortcut.
    builder.setup([capture](runtime::AppHandle&) -> runtime::Result<void> {
        static_cast<void>(capture);
        return {};
    });

    // 6. The command dispatcher.
    builder.invoke_handler(&app::invoke_handler);

    // 7. The application context, on a thread of its own with an 8 MiB stack.
    auto context = runtime::create_context_on_thread(&make_context);
    if (!context) {
        const auto& failure = context.error();
        if (failure.kind == runtime::ContextThreadFailure::Kind::thread_not_started)
            fatal("fatal: unable to create thread with 8MiB stack: " + failure.message, kStartupFailure);
        runtime::log::line("thread 'qv-context' panicked: " + failure.message);
        fatal("fatal: the generated context panicked during creation", kStartupFailure);
    }

    // 8. Build (backend, then plugins in order) and run: window `main`, setup, the event loop.
    runtime::gtk::Options options;
    options.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto app = std::move(builder).build(std::move(*context), runtime::gtk::make_backend(std::move(options)));
    if (!app) fatal("fatal: error while running the application: " + app.error(), kStartupFailure);
    auto code = (*app)->run();
    if (!code) fatal("fatal: error while running the application: " + code.error(), 1);
    return *code;
}
