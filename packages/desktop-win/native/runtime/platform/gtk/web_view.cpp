// The web view: the shell's own origin (custom scheme), navigation and download policy, page-load
// signals.

#include "gtk_backend.hpp"
#include "runtime/bridge.hpp"
#include "runtime/log.hpp"
#include "runtime/url_redaction.hpp"

namespace qv::runtime::gtk {

namespace {

std::string scheme_of(const char* uri) {
    const GText scheme(uri ? g_uri_parse_scheme(uri) : nullptr);
    return scheme ? scheme.get() : "";
}

// app://localhost/<path>: the asset server answers, with the policy header for HTML pages.
void serve_app_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (origin_of(uri) != kAppOrigin) {
        const GOwned<GError> error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such host: %s", uri));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    AssetResponse asset;
    try {
        asset = backend->context().assets(path && *path ? path : "/");
    } catch (const std::exception& failure) {
        const GOwned<GError> error(g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", failure.what()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const auto bytes = GRef<GBytes>::adopt(g_bytes_new(asset.body.data(), asset.body.size()));
    const auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    const auto response = GRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), asset.content_type.c_str());
    auto headers = GRef<SoupMessageHeaders>::adopt(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Content-Type", asset.content_type.c_str());
    if (asset.content_security_policy)
        soup_message_headers_append(headers.get(), "Content-Security-Policy", asset.content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

/// Subframes may show only the shell's own pages (and the blank and srcdoc documents that take
/// their parent's origin). A page of another origin never loads inside ours.
bool subframe_allowed(const char* uri) {
    std::string scheme = scheme_of(uri);
    if (scheme == "about") return true;
    if (scheme == "blob") return origin_of(uri + 5) == kAppOrigin;
    return origin_of(uri) == kAppOrigin;
}

/// Neither window has a reason to save a file: a page (ours, or a sign-in provider's) never writes
/// to the user's folders.
void refuse_download(const char* uri) {
    const std::string_view address = uri ? uri : "";
    // A data: address is its own content, of any size: only its media type is shown.
    if (scheme_of(uri) == "data") {
        const std::string_view media_type = address.substr(0, address.find(','));
        log::line("[runtime] refused a download: " + redact_url_for_log(media_type) + ",<" +
                  std::to_string(address.size()) + " bytes>");
        return;
    }
    log::line("[runtime] refused a download: " + redact_url_for_log(address));
}

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (headers == nullptr) return false;
    char* disposition = nullptr;
    const bool parsed = soup_message_headers_get_content_disposition(headers, &disposition, nullptr);
    const GText kept(disposition);
    return parsed && kept && g_ascii_strcasecmp(kept.get(), "attachment") == 0;
}

/// Downloads started any other way (a link's `download` attribute, a page's script) end at once,
/// before a destination is chosen.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    refuse_download(request ? webkit_uri_request_get_uri(request) : nullptr);
    webkit_download_cancel(download);
}

/// Set on the web views that carry the script bridge (the shell's own pages).
constexpr char kBridgedView[] = "quorvane-bridged";

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // Local files (e.g. a file dropped on the window) never replace the page.
            if (scheme_of(uri) == "file") {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // Pages open no windows of the shell; links go to the system browser (opener, shell).
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // WebKit's own answer to an attachment, or to an answer it cannot show (an octet
            // stream), is to save it or to drop it without a word: either is a refused download.
            if (is_attachment(webkit_response_policy_decision_get_response(response)) ||
                webkit_response_policy_decision_is_mime_type_supported(response) == FALSE) {
                const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
                refuse_download(uri);
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            if (webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            // Without a bridge there is nothing a frame could reach: another party's page keeps
            // its own frames.
            if (g_object_get_data(G_OBJECT(view), kBridgedView) == nullptr) return FALSE;
            const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            if (backend->options().allow_foreign_subframes || subframe_allowed(uri)) return FALSE;
            log::debug("[runtime] refused a subframe of another origin: " + redact_url_for_log(uri ? uri : ""));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        default: return FALSE;
    }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<GtkWindowImpl*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        window->set_committed_origin(origin_of(webkit_web_view_get_uri(view)));
        if (Host* host = window->backend().host()) host->on_page_committed(window->label());
    } else if (event == WEBKIT_LOAD_FINISHED && window->label() == "main") {
        const char* uri = webkit_web_view_get_uri(view);
        log::debug("[runtime] load-finished " + redact_url_for_log(uri ? uri : ""));
    }
}

void on_close(WebKitWebView*, gpointer data) { static_cast<GtkWindowImpl*>(data)->destroy(); }

const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "out of memory";
        default: return "ended by the program";
    }
}

gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    log::line(std::string("[runtime] the web process ended (") + termination_text(reason) + ")");
    static_cast<GtkWindowImpl*>(data)->on_web_process_ended();
    return TRUE;
}

}  // namespace

void GtkWindowImpl::on_web_process_ended() {
    cancel_reload();
    const auto pause = pause_after_end(reload_pacing_, ReloadPacing::Clock::now());
    if (!pause) {
        const std::string& page = backend_.options().web_process_ended_page;
        log::line("[runtime] the page ended its web process " + std::to_string(ReloadPacing::most_ends) +
                  " times within a minute; showing " + (page.empty() ? "nothing" : page) + " instead of reloading");
        if (view_ && !page.empty()) {
            const std::string uri = std::string(kAppOrigin) + (page.starts_with("/") ? page : "/" + page);
            webkit_web_view_load_uri(view_, uri.c_str());
        }
        return;
    }
    log::line("[runtime] reloading the page in " + std::to_string(pause->count()) + " ms");
    reload_timer_ = g_timeout_add(static_cast<guint>(pause->count()), &GtkWindowImpl::on_reload_due, this);
}

gboolean GtkWindowImpl::on_reload_due(gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->reload_timer_ = 0;
    if (window->view_) webkit_web_view_reload(window->view_);
    return G_SOURCE_REMOVE;
}

void GtkWindowImpl::cancel_reload() {
    if (reload_timer_ != 0) g_source_remove(reload_timer_);
    reload_timer_ = 0;
}

void GtkBackend::register_scheme() {
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme.c_str(), &serve_app_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    g_signal_connect(web_context_.get(), "download-started", G_CALLBACK(&on_download_started), nullptr);
}

WebKitWebView* GtkBackend::create_web_view(GtkWindowImpl& window, const WindowConfig& config) {
    // A window given an absolute address shows another party's page (a sign-in provider's): it
    // gets no script bridge at all, so nothing that page runs can reach a command or an event.
    const bool own_page = config.url.find("://") == std::string::npos;
    const auto manager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    if (own_page) attach_bridge(manager.get(), window);

    const auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), config.devtools.value_or(false));
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    if (config.user_agent) webkit_settings_set_user_agent(settings.get(), config.user_agent->c_str());
    if (log::debug_enabled()) webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
    // Compositing off. With it on, over Mesa's software GL (no GPU), WebKitGTK 2.50.6's web process
    // dies now and then on a release assertion while an animated canvas changes (the orb: within
    // 5-35 state changes), and compositing the animated page costs 150-300 % of a core at 12-58 fps;
    // without it the orb draws at display rate for about 50 % and the program idles about 130 MB
    // smaller (bench/orb.sh, bench/memory.sh, bench/crash-soak.sh). Without compositing, though,
    // WebKitGTK 2.50 keeps the page in a UI-process store that it blends source-over (its Skia path
    // drops the copy operator, WebKit bug 319864): every translucent pixel that changes leaves a
    // trail. So no pixel the page hands over is translucent: a "transparent" window gets an opaque
    // base colour, and the window is cut to the surfaces the page paints (the shape script and
    // `set_shape`), which gives the rounded corners and the round HUD a see-through window had.
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // Floating: the window's container takes it.
    gpointer object = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "user-content-manager",
                                   manager.get(), "settings", settings.get(), "is-ephemeral",
                                   config.incognito ? TRUE : FALSE,
#if defined(QUORVANE_AUTOMATION)
                                   // The view WebKitWebDriver drives must be created controlled by automation.
                                   "is-controlled-by-automation", automation_ ? TRUE : FALSE,
#endif
                                   nullptr);
    auto* view = WEBKIT_WEB_VIEW(object);
    if (own_page) g_object_set_data(G_OBJECT(view), kBridgedView, GINT_TO_POINTER(1));

    if (config.transparent) {
        // Opaque (see the policy above): what lies outside the surfaces is cut away by the shape.
        const GdkRGBA base{kPageBase[0] / 255.0, kPageBase[1] / 255.0, kPageBase[2] / 255.0, 1};
        webkit_web_view_set_background_color(view, &base);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), &window);
    g_signal_connect(view, "close", G_CALLBACK(&on_close), &window);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&on_web_process_terminated), &window);
    if (own_page) enable_microphone(*this, window, view);

    std::string uri = !own_page ? config.url
                                : std::string(kAppOrigin) + "/" +
                                      (config.url.starts_with("/") ? config.url.substr(1) : config.url);
    webkit_web_view_load_uri(view, uri.c_str());
    return view;
}

}  // namespace qv::runtime::gtk
