#pragma once
// The program as start-up assembles it: its context, plugins in their order, the setup step and
// its own commands, with the platform's services passed in. The program's entry passes the
// desktop's; the fuzz targets pass doubles that record what would be opened or written.

#include <memory>
#include <string>
#include <vector>

#include "app/kept_capture.hpp"
#include "app/session_store.hpp"
#include "runtime/app.hpp"
#include "runtime/backend.hpp"
#include "runtime/deep_link.hpp"
#include "runtime/desktop.hpp"
#include "runtime/global_shortcut.hpp"
#include "runtime/tray.hpp"
#include "runtime/updater/plugin.hpp"

namespace qv::app {

/// What the program reaches the platform through.
struct ProgramServices {
    /// The command line as the deep-link plugin reads it, program path first.
    std::vector<std::string> launch_args;
    /// The single-instance plugin, registered first; none leaves the program without it.
    std::unique_ptr<runtime::Plugin> single_instance;
    std::shared_ptr<runtime::Desktop> desktop;
    runtime::SchemeRegistrar scheme_registrar;
    runtime::updater::UpdaterOptions updater;
    std::unique_ptr<runtime::ShortcutGrabber> shortcut_grabber;
    std::shared_ptr<runtime::Tray> tray;
    /// The session commands' store.
    std::shared_ptr<Session> session;
    /// The kept capture commands' store.
    std::shared_ptr<KeptCaptureStore> kept_capture;
};

/// The generated application context: the compiled configuration, the embedded web client, the
/// command table resolved from the capability, the package information and the window icon.
runtime::Context program_context();

/// Builds the application (backend first, then the plugins in order) with the program's setup step
/// and commands, and the session, the kept capture and the desktop as its managed state. Its run() creates window
/// `main`, runs the setup step and the event loop.
runtime::Result<std::unique_ptr<runtime::App>> build_program(runtime::Context context,
                                                             std::unique_ptr<runtime::Backend> backend,
                                                             ProgramServices services);

}  // namespace qv::app
