/*
 * Builds the application configuration once, from compile-time settings, on the first call to
 * app_config. Compilation stops if the backend origin is not defined, while the updater key and
 * crash-report origin default to empty strings. The security policy, the updater endpoint and the
 * window settings are assembled from those values. The result lives in a function-local static for
 * the rest of the program.
 */
#include "config/app_config.hpp"

#ifndef QUORVANE_BACKEND_ORIGIN
#error "QUORVANE_BACKEND_ORIGIN must name the backend origin"
#endif
#include "config/package_info.hpp"

#ifndef QUORVANE_UPDATER_PUBLIC_KEY
#define QUORVANE_UPDATER_PUBLIC_KEY ""
#endif
#ifndef QUORVANE_CRASH_REPORT_ORIGIN
#define QUORVANE_CRASH_REPORT_ORIGIN ""
#endif

namespace qv::config {

namespace {

/// The identity provider's user-content image host (profile pictures).
constexpr std::string_view user_content_image_host = "googleusercontent.com";

// A single window of fixed size: not resizable or maximizable, but minimizable. It has no system
// frame and a transparent background.
runtime::WindowConfig main_window() {
    runtime::WindowConfig window;
    window.label = "main";
    window.create = true;
    window.url = "index.html";
    window.title = "Quorvane";
    window.width = 600;
    window.height = 820;
    window.center = true;
    window.resizable = false;
    window.maximizable = false;
    window.minimizable = true;
    window.closable = true;
    window.fullscreen = false;
    window.maximized = false;
    window.focus = true;
    window.focusable = true;
    window.visible = true;
    window.transparent = true;
    window.decorations = false;
    window.shadow = false;
    window.always_on_top = false;
    window.always_on_bottom = false;
    window.skip_taskbar = false;
    window.content_protected = false;
    window.visible_on_all_workspaces = false;
    window.drag_drop_enabled = true;
    window.incognito = false;
    window.zoom_hotkeys_enabled = false;
    window.browser_extensions_enabled = false;
    window.use_https_scheme = false;
    window.general_autofill_enabled = true;
    window.scroll_bar_style = "default";
    window.title_bar_style = "visible";
    window.hidden_title = false;
    window.accept_first_mouse = false;
    window.disable_input_accessory_view = false;
    window.allow_link_preview = true;
    // Every other setting stays unset.
    return window;
}

/// The production key, unless a test build of the updater named its own.
std::string_view configured_updater_key() {
    // The macro defaults to an empty string, which selects updater_public_key.
    constexpr std::string_view test_key = QUORVANE_UPDATER_PUBLIC_KEY;
    return test_key.empty() ? updater_public_key : test_key;
}

runtime::AppConfig build_config() {
    runtime::AppConfig config;
    config.product_name = "Quorvane";
    // Version 1.2.3 in the package information becomes "1.2.3".
    config.version = to_string(package_info().version);
    config.identifier = "com.quorvane.app";
    config.windows = {main_window()};
    // Built from the same origins that backend_origin and crash_report_origin return.
    config.security.csp = content_security_policy(backend_origin(), crash_report_origin());
    config.security.capabilities = {"main-window"};
    config.build.dev_url = "http://localhost:5173/";
    config.build.frontend_dist = "../dist";
    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    config.plugins = {
        {"deep-link", {{"desktop", {{"schemes", {"quorvane"}}}}, {"mobile", runtime::Json::array()}}},
        {"shell", {{"open", true}}},
        {"updater",
         {{"endpoints", {std::string(backend_origin()) + "/desktop/latest.json"}},
          {"pubkey", configured_updater_key()},
          {"windows", {{"installMode", "passive"}}}}},
    };
    return config;
}

}  // namespace

std::string_view backend_origin() { return QUORVANE_BACKEND_ORIGIN; }

std::string_view crash_report_origin() { return QUORVANE_CRASH_REPORT_ORIGIN; }

// With backend B and crash report C this gives "connect-src 'self' B C". An empty crash report
// leaves just "connect-src 'self' B". Images also admit data: URIs and HTTPS subdomains of the
// image host; media and objects are refused.
std::string content_security_policy(std::string_view backend, std::string_view crash_report) {
    std::string connect = "connect-src 'self' " + std::string(backend);
    if (!crash_report.empty()) connect += " " + std::string(crash_report);
    return "default-src 'self'; " + connect + "; img-src 'self' data: https://*." +
           std::string(user_content_image_host) + "; media-src 'none'; object-src 'none'; script-src 'self'";
}

const runtime::AppConfig& app_config() {
    // A function-local static is initialised once, thread-safely, on the first call. Later calls
    // return the same object.
    static const runtime::AppConfig config = build_config();
    return config;
}

}  // namespace qv::config
