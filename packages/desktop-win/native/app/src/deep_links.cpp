// A link of ours reaches the web client up to three times for one handover: as
// `deep-link://new-url` from the plugin, then as `oauth://deep-link` once through the plugin's
// event (the parsed link) and once directly (the argument as given). The web client's handlers of
// both events must therefore be idempotent: the same link twice is one link.

#include "app/deep_links.hpp"

#include "runtime/deep_link.hpp"
#include "runtime/log.hpp"
#include "runtime/url.hpp"
#include "runtime/url_redaction.hpp"

namespace qv::app {

namespace {

constexpr std::string_view kOurScheme = "quorvane";
constexpr std::string_view kOurPrefix = "quorvane://";

}  // namespace

void forward_deep_links(runtime::AppHandle& app, std::span<const std::string> texts) {
    for (const std::string& text : texts) {
        // A handover carries the launch's whole command line, its program path first: only links
        // of our scheme are links to log.
        const auto parsed = runtime::url::parse(text);
        if (!parsed || parsed->scheme != kOurScheme) continue;
        runtime::log::line("[deep-link] received url: " + runtime::redact_url_for_log(text));
        if (!text.starts_with(kOurPrefix)) continue;
        // Arguments are any bytes; an event payload must be valid JSON text.
        runtime::Result<void> emitted;
        try {
            emitted = app.emit(kOAuthDeepLinkEvent, runtime::Json(text));
        } catch (const std::exception& error) {
            emitted = runtime::fail(error.what());
        }
        if (emitted) runtime::log::line("[deep-link] emitted oauth://deep-link to renderer");
        else runtime::log::line("[deep-link] emit failed: " + emitted.error());
    }
}

void focus_main_window(runtime::AppHandle& app) {
    auto main = app.window("main");
    if (!main) return;
    static_cast<void>(main->unminimize());
    static_cast<void>(main->show());
    static_cast<void>(main->set_focus());
}

void on_second_instance(runtime::AppHandle& app, const std::vector<std::string>& args, const std::string& /*cwd*/) {
    if (auto links = app.state<runtime::DeepLinks>()) links->handle_cli_arguments(app, args);
    forward_deep_links(app, args);
    focus_main_window(app);
}

void on_open_url_handler(runtime::AppHandle& app, const runtime::Json& payload) {
    if (!payload.is_array()) return;
    std::vector<std::string> texts;
    for (const runtime::Json& element : payload) {
        if (!element.is_string()) return;
        auto parsed = runtime::url::parse(element.get_ref<const std::string&>());
        if (!parsed) return;
        texts.push_back(parsed->href());
    }
    forward_deep_links(app, texts);
    focus_main_window(app);
}

void setup_deep_links(runtime::AppHandle& app) {
    auto links = app.state<runtime::DeepLinks>();
    // 3. The scheme registration for the current user.
    auto registered = links ? links->register_all() : runtime::fail("the deep-link plugin is not registered");
    if (registered) runtime::log::line("[deep-link] register_all succeeded for quorvane:// scheme");
    else runtime::log::line("[deep-link] register_all failed: " + registered.error());
    // 4. The opened-URL listener, for the life of the process.
    app.listen(runtime::kNewUrlEvent, [&app](const runtime::Json& payload) { on_open_url_handler(app, payload); });
}

}  // namespace qv::app
