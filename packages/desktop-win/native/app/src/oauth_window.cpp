/*
 * Serves three commands for OAuth sign-in: open the address in an in-app window, hand it to the
 * system browser, or close that window. Both openers first pass the address through
 * validate_oauth_url, so only https addresses on allowed hosts go further. Opening the window
 * replaces any window already holding kOAuthWindowLabel, waiting a bounded time for the old one to
 * be gone.
 */
#include "app/oauth_window.hpp"

#include <mutex>
#include <thread>

#include "app/oauth_url.hpp"
#include "runtime/app.hpp"
#include "runtime/desktop.hpp"

namespace qv::app {

using runtime::Json;
using runtime::Result;

// The address is the href of an already validated URL. The window has a fixed size of 500 by 700,
// cannot be resized, stays on top and takes focus.
runtime::WindowConfig oauth_window_config(std::string address) {
    runtime::WindowConfig config;
    config.label = std::string(kOAuthWindowLabel);
    config.create = false;
    config.url = std::move(address);
    config.title = "Quorvane Login";
    config.width = 500;
    config.height = 700;
    config.resizable = false;
    config.visible = true;
    config.always_on_top = true;
    config.always_on_bottom = false;
    config.focus = true;
    return config;
}

Result<Json> open_oauth_window(const runtime::CommandCall& call, const OAuthUrlArgs& args) {
    auto address = validate_oauth_url(args.url);
    if (!address) return runtime::fail(address.error());
    runtime::AppHandle& app = *call.app;

    // One opening at a time: two clicks on "Connect" open the second address, not an error.
    static std::mutex opening;
    // A function-level static, so every call in the process shares this one lock while it replaces
    // and creates the window.
    std::lock_guard lock(opening);
    if (auto previous = app.window(kOAuthWindowLabel)) {
        static_cast<void>(previous->close());
        // The label is free once the window is destroyed, which its close brings about on the
        // event loop shortly after.
        const auto deadline = std::chrono::steady_clock::now() + kOAuthReplaceWait;
        // Polls every 10 ms until the label no longer resolves to the old handle or
        // kOAuthReplaceWait runs out. After the deadline the new window is created anyway, and a
        // failure from that is returned.
        while (app.window(kOAuthWindowLabel) == previous && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto created = app.create_window(oauth_window_config(address->href()));
    if (!created) return runtime::fail(created.error());
    // The window already exists at this point, so a failed focus is ignored.
    static_cast<void>((*created)->set_focus());
    return nullptr;
}

Result<Json> open_oauth_in_browser(const runtime::CommandCall& call, const OAuthUrlArgs& args) {
    auto address = validate_oauth_url(args.url);
    if (!address) return runtime::fail(address.error());
    // Desktop is the state that build_program hands to the app's manage; without it this command
    // fails.
    auto desktop = call.app->state<runtime::Desktop>();
    if (!desktop) return runtime::fail("the system browser cannot be reached");
    if (auto opened = desktop->open_with_default_handler(address->href()); !opened)
        return runtime::fail(opened.error());
    return nullptr;
}

Result<Json> close_oauth_window(const runtime::CommandCall& call, runtime::NoArgs) {
    auto window = call.app->window(kOAuthWindowLabel);
    // Having no window is success, so closing twice does no harm.
    if (!window) return nullptr;
    if (auto closed = window->close(); !closed) return runtime::fail(closed.error());
    return nullptr;
}

}  // namespace qv::app
