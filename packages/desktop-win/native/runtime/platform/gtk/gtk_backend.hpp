#pragma once
// Internal to the GTK backend: the backend object and its windows, shared by its files.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "glib_ptr.hpp"
#include "runtime/gtk.hpp"
#include "runtime/reload_pacing.hpp"
#include "runtime/window.hpp"

namespace qv::runtime::gtk {

struct RegionFree {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
/// A cairo region of one owner (cairo_region_destroy on release).
using RegionPtr = std::unique_ptr<cairo_region_t, RegionFree>;

/// The colour under what the page paints in a shaped window (which hands over only opaque
/// pixels): a near-black the page never paints, so that where the web view shows it, the page's
/// picture is known not to have arrived yet.
inline constexpr std::array<std::uint8_t, 3> kPageBase{1, 0, 1};

/// Whether the web view shows the page's picture over `region` (logical pixels of the view),
/// rather than the base colour or nothing.
bool web_view_shows(GtkWidget* view, const cairo_region_t* region);

class GtkBackend;

/// A toplevel with one web view. All methods run on the event loop.
class GtkWindowImpl final : public Window {
public:
    GtkWindowImpl(GtkBackend& backend, std::string label) : backend_(backend), label_(std::move(label)) {}
    ~GtkWindowImpl() override;
    GtkWindowImpl(const GtkWindowImpl&) = delete;
    GtkWindowImpl& operator=(const GtkWindowImpl&) = delete;

    /// Builds the toplevel and its web view from the configuration and starts loading the page.
    Result<void> build(const WindowConfig& config);
    WebKitWebView* view() const { return view_; }
    /// The origin of the document last committed in the web view ("null" before the first).
    const std::string& committed_origin() const { return committed_origin_; }
    void set_committed_origin(std::string origin) { committed_origin_ = std::move(origin); }
    GtkBackend& backend() const { return backend_; }
    /// Destroys the toplevel (as closing it would).
    void destroy();
    /// Loads the page again once its web process ended, paced (see reload_pacing.hpp): after
    /// several ends in a row, the page that offers to try again instead.
    void on_web_process_ended();

    const std::string& label() const override { return label_; }
    Result<void> show() override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;
    Result<void> minimize() override;
    Result<void> maximize() override;
    Result<void> close() override;
    Result<void> start_dragging() override;
    Result<void> center() override;
    Result<PhysicalSize> inner_size() override;
    Result<double> scale_factor() override;
    Result<std::optional<Monitor>> current_monitor() override;
    Result<PhysicalRect> primary_work_area() override;
    Result<void> set_size(LogicalSize size) override;
    Result<void> set_position(LogicalPosition position) override;
    Result<void> set_resizable(bool resizable) override;
    Result<void> set_always_on_top(bool on_top) override;
    Result<void> set_skip_taskbar(bool skip) override;
    Result<void> set_decorations(bool decorations) override;
    Result<void> set_shape(std::vector<RoundedRect> surfaces, std::optional<LogicalSize> measured_in) override;
    Result<void> narrow_shape(std::vector<RoundedRect> surfaces, std::optional<LogicalSize> measured_in) override;

private:
    static void on_destroy(GtkWidget*, gpointer self);
    Result<GtkWindow*> alive() const;
    /// Runs `operation` on the toplevel; an error when the window has been closed.
    template <class Operation>
    Result<void> act(Operation operation);
    /// The monitor showing most of the window, else the primary one; null when there is none.
    GdkMonitor* monitor() const;
    /// Keeps the window at this size: the user cannot resize it.
    void fix_size(int width, int height);
    /// The size last asked for while the window manager has not applied it yet, else the current
    /// size (GTK reports the old size until then).
    std::pair<int, int> settled_size() const;
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static void on_composited_changed(GdkScreen*, gpointer self);
    static gboolean on_drawn(GtkWidget* widget, cairo_t* context, gpointer self);
    void apply_wm_functions();
    /// Asks for a new size. A shaped window shows nothing from now until its page has drawn and
    /// marked its surfaces at the new size: the X server would show the old picture cut to it.
    void resize_to(int width, int height);
    /// The size the window has, or is about to have when a size was asked for.
    std::pair<int, int> target_size() const;
    /// Whether surfaces measured in a viewport of this size belong to the window's target size
    /// (surfaces measured before a size change would show the old layout's outline).
    bool measured_at_target(const std::optional<LogicalSize>& measured_in) const;
    /// Whether the page's latest surfaces can be taken whole now: measured at the size the window
    /// has taken, and what they add to the shape painted in the web view's picture (or they have
    /// waited long enough).
    bool surfaces_ready();
    /// Shapes the window to `surfaces_` at its current size, cut to a later narrowing.
    void apply_shape();
    /// The region of these surfaces, cut to the window (its size is kept in `shaped_size_`).
    RegionPtr region_of(std::span<const RoundedRect> surfaces);
    /// Shows and takes input on this region only.
    void set_region(RegionPtr region);
    /// Takes the page's surfaces whole at the start of a frame of the window, once they are ready.
    void shape_next_frame();
    static gboolean on_shape_due(GtkWidget* widget, GdkFrameClock*, gpointer self);
    static gboolean on_reload_due(gpointer self);
    void cancel_reload();

    GtkBackend& backend_;
    std::string label_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::optional<std::pair<int, int>> requested_size_;
    gint64 requested_at_ = 0;
    std::string committed_origin_ = "null";
    bool resizable_ = true;
    bool maximizable_ = true;
    bool minimizable_ = true;
    bool closable_ = true;
    /// The surfaces the page marked last; none yet: the shape is left as it is.
    std::optional<std::vector<RoundedRect>> surfaces_;
    /// The viewport the page measured `surfaces_` in, and when they arrived.
    std::optional<LogicalSize> surfaces_measured_in_;
    gint64 surfaces_since_ = 0;
    /// Whether `surfaces_` wait to be taken whole.
    bool surfaces_due_ = false;
    /// The surfaces of the last narrowing until they come whole, and when it came: surfaces that
    /// come whole before them were measured earlier, and show only where both cover.
    std::optional<std::vector<RoundedRect>> cut_to_;
    gint64 cut_since_ = 0;
    /// The shape set last; none: the whole window shows.
    RegionPtr shape_;
    /// The frame callback that applies a shape waiting for the next frame; 0: none waits.
    guint shape_tick_ = 0;
    /// The window size the surfaces were cut to.
    std::optional<std::pair<int, int>> shaped_size_;
    ReloadPacing reload_pacing_;
    /// The pending reload after a web-process end; 0 when none is.
    guint reload_timer_ = 0;
};

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(Options options);
    ~GtkBackend() override;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    // Backend
    Result<void> init(const Context& context, Host& host) override;
    Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) override;
    void deliver_event(std::string_view window_label, std::string_view delivery_json) override;
    void run_loop() override;
    void quit_loop() override;
    void wake() override;
    bool on_loop_thread() const override { return std::this_thread::get_id() == loop_thread_; }

    // For the backend's own files.
    const Options& options() const { return options_; }
    const Context& context() const { return *context_; }
    Host* host() const { return host_; }
    WebKitWebContext* web_context() const { return web_context_.get(); }
    /// The icon every window gets, or null when the context has none.
    GdkPixbuf* window_icon() const { return window_icon_.get(); }
    bool automation() const { return automation_; }
    /// The main window's web view (the one automation drives), or null.
    WebKitWebView* main_view() const;
    void forget_window(const std::string& label);

    // web_view.cpp
    WebKitWebView* create_web_view(GtkWindowImpl& window, const WindowConfig& config);
    // ipc.cpp
    void attach_bridge(WebKitUserContentManager* manager, GtkWindowImpl& window);
    std::uint64_t keep_reply(WebKitScriptMessageReply* reply, JSCContext* js);
    void send_reply(std::uint64_t id, const std::string& encoded);

private:
    static gboolean on_idle_wake(gpointer self);
    void register_scheme();

    Options options_;
    const Context* context_ = nullptr;
    Host* host_ = nullptr;
    std::thread::id loop_thread_;
    GRef<GMainLoop> loop_;
    GRef<WebKitWebContext> web_context_;
    GRef<GdkPixbuf> window_icon_;
    bool automation_ = false;

    std::map<std::string, std::shared_ptr<GtkWindowImpl>> windows_;

    struct PendingReply {
        GRef<WebKitScriptMessageReply> reply;
        GRef<JSCContext> js;
    };
    std::map<std::uint64_t, PendingReply> replies_;
    std::uint64_t next_reply_ = 1;

    std::mutex wake_mutex_;
    guint wake_source_ = 0;
};

/// The origin ("scheme://host[:port]") of a URI; "null" when it has none.
std::string origin_of(const char* uri);

/// media_permission.cpp: lets the shell's own pages record audio (and nothing else) in `view`.
void enable_microphone(GtkBackend& backend, GtkWindowImpl& window, WebKitWebView* view);

/// automation.cpp: true when this build has automation and the arguments ask for it.
bool automation_requested(const Options& options);
/// automation.cpp: lets WebKitWebDriver drive the main web view (automation builds only).
void enable_automation(GtkBackend& backend);

/// test_certificate.cpp: in test builds, trusts the stand-in backend's test certificate.
void trust_test_certificate(GtkBackend& backend);

}  // namespace qv::runtime::gtk
