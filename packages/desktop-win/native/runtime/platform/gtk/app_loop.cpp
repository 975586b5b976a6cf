// The backend object: display connection, web context, the event loop and its wake-ups.

#include "gtk_backend.hpp"

namespace qv::runtime::gtk {

namespace {

/// The icon's pixels as a pixbuf (sharing them: they live as long as the program); null when empty
/// or when its size does not match its pixels.
GRef<GdkPixbuf> pixbuf_of(const WindowIcon& icon) {
    const std::size_t stride = std::size_t{icon.width} * 4;
    if (icon.rgba.empty() || icon.rgba.size() != stride * icon.height) return {};
    const auto bytes = GRef<GBytes>::adopt(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    return GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                            static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                            static_cast<int>(stride)));
}

}  // namespace

GtkBackend::GtkBackend(Options options) : options_(std::move(options)) {}

GtkBackend::~GtkBackend() {
    host_ = nullptr;  // nothing is reported while tearing down
    {
        std::lock_guard lock(wake_mutex_);
        if (wake_source_ != 0) g_source_remove(wake_source_);
        wake_source_ = 0;
    }
    auto windows = std::move(windows_);
    for (auto& [label, window] : windows) window->destroy();
    windows.clear();
    replies_.clear();
}

Result<void> GtkBackend::init(const Context& context, Host& host) {
    context_ = &context;
    host_ = &host;
    loop_thread_ = std::this_thread::get_id();
    // X11 (XWayland under Wayland): key grabs, window placement and the XEmbed tray need it.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display (is DISPLAY set?)");
    loop_ = GRef<GMainLoop>::adopt(g_main_loop_new(nullptr, FALSE));
    window_icon_ = pixbuf_of(context.window_icon);

    // The web view keeps its browsing data (cookies, local storage) per application.
    std::string data = std::string(g_get_user_data_dir()) + "/" + context.config.identifier + "/webview";
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + context.config.identifier + "/webview";
    auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    web_context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    register_scheme();
    trust_test_certificate(*this);

    automation_ = automation_requested(options_);
    if (automation_) enable_automation(*this);
    return {};
}

Result<std::shared_ptr<Window>> GtkBackend::create_window(const WindowConfig& config) {
    auto window = std::make_shared<GtkWindowImpl>(*this, config.label);
    if (auto built = window->build(config); !built) return fail(built.error());
    windows_[config.label] = window;
    return std::static_pointer_cast<Window>(window);
}

void GtkBackend::forget_window(const std::string& label) {
    auto found = windows_.find(label);
    if (found == windows_.end()) return;
    auto keep = found->second;  // the window object outlives its removal from the map
    windows_.erase(found);
    if (host_) host_->on_window_destroyed(label);
}

WebKitWebView* GtkBackend::main_view() const {
    auto found = windows_.find("main");
    if (found != windows_.end()) return found->second->view();
    return windows_.empty() ? nullptr : windows_.begin()->second->view();
}

void GtkBackend::run_loop() { g_main_loop_run(loop_.get()); }

void GtkBackend::quit_loop() { g_main_loop_quit(loop_.get()); }

void GtkBackend::wake() {
    std::lock_guard lock(wake_mutex_);
    if (wake_source_ == 0) wake_source_ = g_idle_add(&GtkBackend::on_idle_wake, this);
}

gboolean GtkBackend::on_idle_wake(gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    {
        std::lock_guard lock(backend->wake_mutex_);
        backend->wake_source_ = 0;
    }
    if (backend->host_) backend->host_->on_wake();
    return G_SOURCE_REMOVE;
}

std::unique_ptr<Backend> make_backend(Options options) { return std::make_unique<GtkBackend>(std::move(options)); }

}  // namespace qv::runtime::gtk
