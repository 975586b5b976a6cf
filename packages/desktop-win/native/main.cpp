// Process entry of the native shell: start-up in a fixed order.

#include <filesystem>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/deep_links.hpp"
#include "app/program.hpp"
#include "app/kept_capture.hpp"
#include "app/session_store.hpp"
#include "config/app_config.hpp"
#include "runtime/app.hpp"
#include "runtime/context_thread.hpp"
#include "runtime/deep_link.hpp"
#include "runtime/gtk.hpp"
#include "runtime/log.hpp"
#include "runtime/process.hpp"
#include "runtime/single_instance.hpp"
#include "runtime/updater/plugin.hpp"
#include "runtime/url_scheme_registration.hpp"
#include "runtime/user_data_protection.hpp"

namespace {

constexpr int kStartupFailure = 101;

[[noreturn]] void fatal(const std::string& text, int code) {
    qv::runtime::log::line(text);
    std::exit(code);
}

/// Registers the URL schemes for the program file this process runs.
qv::runtime::SchemeRegistrar scheme_registrar(qv::runtime::Result<std::filesystem::path> program_file) {
    return
        [program_file = std::move(program_file)](const std::vector<std::string>& schemes) -> qv::runtime::Result<void> {
            if (!program_file) return qv::runtime::fail("the program's own path is unknown: " + program_file.error());
            const auto& config = qv::config::app_config();
            return qv::runtime::register_url_schemes({config.identifier, config.product_name, *program_file}, schemes);
        };
}

/// The updater replaces the file this process runs; test builds may fetch from the stand-in
/// backend over plain http on 127.0.0.1.
qv::runtime::updater::UpdaterOptions updater_options(qv::runtime::Result<std::filesystem::path> program_file) {
    qv::runtime::updater::UpdaterOptions options;
    options.program_file = std::move(program_file);
#ifdef QUORVANE_UPDATER_LOOPBACK_HTTP
    options.feed.allow_loopback_http = true;
    options.release.allow_loopback_http = true;
#endif
    return options;
}

/// Start-up in its fixed order, then the event loop; returns the exit code.
int run_program(int argc, char** argv) {
    using namespace qv;

    // Read now: an update may replace the program file before a restart, which must run the new one.
    const auto program_file = runtime::running_program_file();

    // The command line as the single-instance and deep-link plugins read it, program path first.
    const auto launch_args = runtime::gtk::without_shell_arguments(std::vector<std::string>(argv, argv + argc));
    // A later launch hands its command line to the running instance and ends inside this call, before
    // it touches the display or the user's files.
    auto single_instance =
        runtime::single_instance_plugin(config::app_config().identifier, launch_args, &app::on_second_instance);
    if (!single_instance)
        fatal("fatal: error while running the application: " + single_instance.error(), kStartupFailure);

    // 1-6. The platform's services for the plugins, the setup step and the program's own commands
    // (see app/program.hpp), made in the order start-up has always made them.
    auto desktop = runtime::gtk::make_desktop(config::app_config().product_name);
    auto shortcut_grabber = runtime::gtk::make_shortcut_grabber();
    auto tray = runtime::gtk::make_tray();

    // 7. The application context, on a thread of its own with an 8 MiB stack.
    auto context = runtime::create_context_on_thread(&app::program_context);
    if (!context) {
        const auto& failure = context.error();
        if (failure.kind == runtime::ContextThreadFailure::Kind::thread_not_started)
            fatal("fatal: unable to create thread with 8MiB stack: " + failure.message, kStartupFailure);
        runtime::log::line("thread 'qv-context' panicked: " + failure.message);
        fatal("fatal: the generated context panicked during creation", kStartupFailure);
    }

    // The session store's data protection: its key home is chosen once, here.
    const std::string identifier = context->config.identifier;
    auto protection = runtime::make_user_data_protection(identifier);
    runtime::warn_if_weak_key_home(protection.key_home);
    // Made before the web view, which creates its data folder inside the session folder: that
    // folder must be private whoever makes it first.
    auto session = app::make_session(identifier, std::move(protection.protection));
    auto kept_capture = std::make_shared<app::KeptCaptureStore>(app::make_kept_capture_store(identifier));

    // 8. Build (backend, then plugins in order) and run: window `main`, setup, the event loop.
    // The session and the desktop become the application's managed state.
    runtime::gtk::Options options;
    options.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    options.web_process_ended_page = "/web-process-ended.html";
    auto app = app::build_program(std::move(*context), runtime::gtk::make_backend(std::move(options)),
                                  {
                                      .launch_args = launch_args,
                                      .single_instance = std::move(*single_instance),
                                      .desktop = std::move(desktop),
                                      .scheme_registrar = scheme_registrar(program_file),
                                      .updater = updater_options(program_file),
                                      .shortcut_grabber = std::move(shortcut_grabber),
                                      .tray = std::move(tray),
                                      .session = std::move(session),
                                      .kept_capture = std::move(kept_capture),
                                  });
    if (!app) fatal("fatal: error while running the application: " + app.error(), kStartupFailure);
    auto code = (*app)->run();
    if (!code) fatal("fatal: error while running the application: " + code.error(), 1);

    const bool restart = runtime::restart_requested((*app)->handle());
    app->reset();  // windows, web processes and plugins end before anything replaces this process
    if (restart) {
        if (!program_file) fatal("fatal: cannot restart: " + program_file.error(), 1);
        auto failed = runtime::exec_program(*program_file, std::span(argv, static_cast<std::size_t>(argc)));
        fatal("fatal: " + failed.error(), 1);
    }
    return *code;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run_program(argc, argv);
    } catch (const std::exception& error) {
        // Out of memory or threads where no step expected it: still the start-up failure's exit.
        fatal(std::string("fatal: error while running the application: ") + error.what(), kStartupFailure);
    }
}
