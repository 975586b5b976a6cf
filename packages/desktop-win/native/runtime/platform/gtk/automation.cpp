// WebDriver automation. Compiled in only with QUORVANE_AUTOMATION (test builds), and then used only
// when the program is started with --automation, or with QUORVANE_AUTOMATION=1 in its environment
// (for a launch whose command line is not the test's: one started through xdg-open, say).

#include <cstdlib>

#include "gtk_backend.hpp"

namespace qv::runtime::gtk {

#if defined(QUORVANE_AUTOMATION)

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
    // The session drives the main web view, which was created controlled by automation.
    return static_cast<GtkBackend*>(self)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    const auto info = GRef<WebKitApplicationInfo>::adopt(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), backend->context().config.product_name.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), self);
}

}  // namespace

bool automation_requested(const Options& options) {
    for (const std::string& arg : options.args)
        if (arg == "--automation") return true;
    const char* environment = std::getenv("QUORVANE_AUTOMATION");
    return environment != nullptr && std::string_view(environment) == "1";
}

std::vector<std::string> without_shell_arguments(std::vector<std::string> args) {
    std::erase(args, "--automation");
    return args;
}

void enable_automation(GtkBackend& backend) {
    webkit_web_context_set_automation_allowed(backend.web_context(), TRUE);
    g_signal_connect(backend.web_context(), "automation-started", G_CALLBACK(&on_automation_started), &backend);
}

#else

bool automation_requested(const Options&) { return false; }
std::vector<std::string> without_shell_arguments(std::vector<std::string> args) { return args; }
void enable_automation(GtkBackend&) {}

#endif

}  // namespace qv::runtime::gtk
