// Opening an address with the handler the user chose for its scheme (their browser, mail program).
// GIO starts the handler with the address as one argument; no shell ever reads it.
//
// A handler that cannot start often still launches and then exits at once with an error (Chromium
// run as root without its sandbox switch does): the launch alone would report success while no
// window ever opens. So the handler's process is watched for a short while: exiting with a failure
// in that time is a failed opening, exiting cleanly (it handed the address to a running browser)
// or still running is success.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "desktop.hpp"
#include "glib_ptr.hpp"

namespace qv::runtime::gtk {
namespace {

constexpr auto kExitWatch = std::chrono::seconds(3);
constexpr auto kExitPoll = std::chrono::milliseconds(50);

void remember_pid(GDesktopAppInfo*, GPid pid, gpointer data) { *static_cast<GPid*>(data) = pid; }

/// Waits up to `kExitWatch` for `pid`; a failure text when it ended with an error. A process still
/// running is left to GLib to reap on the main loop.
Result<void> watch_exit(GPid pid) {
    const auto deadline = std::chrono::steady_clock::now() + kExitWatch;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
            if (WIFEXITED(status))
                return fail("The browser could not start: it exited at once with status " +
                            std::to_string(WEXITSTATUS(status)));
            return fail("The browser could not start: it ended at once");
        }
        if (ended < 0) return {};  // reaped elsewhere: nothing more to learn
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kExitPoll);
    }
    g_child_watch_add(pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
    return {};
}

}  // namespace

Result<void> GtkDesktop::open_with_default_handler(std::string_view uri) {
    std::string text(uri);  // not const: GIO's list holds a mutable pointer, though it only reads
    GOwned<char> scheme(g_uri_parse_scheme(text.c_str()));
    auto handler = GRef<GAppInfo>::adopt(scheme ? g_app_info_get_default_for_uri_scheme(scheme.get()) : nullptr);
    GErrorSlot error;
    if (!handler || !G_IS_DESKTOP_APP_INFO(handler.get())) {
        if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, error.out()))
            return fail(std::string("The system could not open the address: ") + error.message());
        return {};
    }
    GList uris{text.data(), nullptr, nullptr};
    GPid pid = 0;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    if (!g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(handler.get()), &uris, nullptr, flags, nullptr,
                                                   nullptr, &remember_pid, &pid, error.out()))
        return fail(std::string("The system could not open the address: ") + error.message());
    if (pid <= 0) return {};
    return watch_exit(pid);
}

}  // namespace qv::runtime::gtk
