// Windows: a GTK toplevel holding one web view, built from a WindowConfig, and its operations.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include "gtk_backend.hpp"
#include "runtime/window_shape.hpp"

namespace qv::runtime::gtk {

namespace {

// Whether a compositor draws the window from its pixels, alpha included. xcompmgr, for one, takes
// no note of a window's shape at all and draws its whole rectangle.
bool drawn_from_pixels(GtkWidget* widget) {
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (surface == nullptr || !GDK_IS_X11_WINDOW(surface)) return false;
    GdkScreen* screen = gtk_widget_get_screen(widget);
    return gdk_screen_is_composited(screen) != 0 &&
           gdk_window_get_visual(surface) == gdk_screen_get_rgba_visual(screen);
}

// Makes the window's pixels outside `shown` see-through at once, ahead of GTK's next frame: what
// the window showed there before (a larger layout), or what the X server filled in when the window
// got its size.
void clear_outside(GtkWidget* widget, const cairo_region_t* shown) {
    GdkWindow* surface = gtk_widget_get_window(widget);
    const cairo_rectangle_int_t whole{0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface)};
    const RegionPtr outside(cairo_region_create_rectangle(&whole));
    cairo_region_subtract(outside.get(), shown);
    if (cairo_region_is_empty(outside.get()) != 0) return;
    Display* display = GDK_WINDOW_XDISPLAY(surface);
    const ::Window xid = GDK_WINDOW_XID(surface);
    GC context = XCreateGC(display, xid, 0, nullptr);
    XSetForeground(display, context, 0);                     // transparent black in an ARGB visual
    const int scale = gdk_window_get_scale_factor(surface);  // X counts device pixels
    for (int i = 0; i < cairo_region_num_rectangles(outside.get()); ++i) {
        cairo_rectangle_int_t rect;
        cairo_region_get_rectangle(outside.get(), i, &rect);
        XFillRectangle(display, xid, context, rect.x * scale, rect.y * scale, static_cast<unsigned>(rect.width * scale),
                       static_cast<unsigned>(rect.height * scale));
    }
    XFreeGC(display, context);
}

int px(double logical) { return static_cast<int>(std::lround(logical)); }

// The page's darkest panel colour (its signed-in panel and the HUD's ring).
constexpr std::array<std::uint8_t, 3> kPanelColour{0x0f, 0x0d, 0x16};

// A reparenting window manager cuts its frame to the window's shape only once it hears of a new
// one: until then, where the window's shape has just shrunk, the frame shows its own pixels (or
// those of a window it keeps behind the client: openbox's is black) as a band around a panel that
// has just shrunk, or as the whole window when it empties. The frame is cut first, to what the
// window will show, so it never shows more than the window; the manager cuts it to the same again.
void cut_frame_to(GtkWidget* widget, const cairo_region_t* shown) {
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (surface == nullptr || !GDK_IS_X11_WINDOW(surface) || !gdk_window_is_viewable(surface)) return;
    GdkDisplay* gdk_display = gdk_window_get_display(surface);
    Display* display = GDK_WINDOW_XDISPLAY(surface);
    const ::Window xid = GDK_WINDOW_XID(surface);
    // The frame is another client's window, which can go at any moment.
    gdk_x11_display_error_trap_push(gdk_display);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XQueryTree(display, xid, &root, &parent, &children, &count) != 0) {
        if (children != nullptr) XFree(children);
        if (parent != root && XGetGeometry(display, xid, &root, &x, &y, &width, &height, &border, &depth) != 0) {
            const int scale = gdk_window_get_scale_factor(surface);  // X counts device pixels
            std::vector<XRectangle> rects;
            for (int i = 0; i < cairo_region_num_rectangles(shown); ++i) {
                cairo_rectangle_int_t rect;
                cairo_region_get_rectangle(shown, i, &rect);
                rects.push_back({static_cast<short>(rect.x * scale), static_cast<short>(rect.y * scale),
                                 static_cast<unsigned short>(rect.width * scale),
                                 static_cast<unsigned short>(rect.height * scale)});
            }
            XShapeCombineRectangles(display, parent, ShapeBounding, x, y, rects.data(), static_cast<int>(rects.size()),
                                    ShapeIntersect, Unsorted);
        }
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

// Empties the window's shape in the X server at once, after set_region has emptied GDK's (which cut
// the frame first, or under a compositor made the pixels see-through). GDK hands a shape to the X
// server only once the window is viewable, after its map, and applies a shaped window's changes
// later still: the X server would show the window unshaped for a moment, or with its old shape
// where it has moved to. A window a compositor draws from its pixels keeps its whole rectangle:
// there only the input goes.
void hide_at_once(GtkWidget* widget) {
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (surface == nullptr || !GDK_IS_X11_WINDOW(surface)) return;
    Display* display = GDK_WINDOW_XDISPLAY(surface);
    const ::Window xid = GDK_WINDOW_XID(surface);
    if (!drawn_from_pixels(widget))
        XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XShapeCombineRectangles(display, xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
}

// What the X server fills in where the window has no pixels drawn yet: where a shape that has just
// grown uncovers it, until the window's next frame paints there a moment later, and in the new
// pixels of a window that has just mapped or taken a new size. Without a compositor: the page's own
// panel colour, not the black of a transparent pixel. A compositor (xcompmgr, for one) draws the
// window's whole rectangle from its pixels, shape or not: transparent ones, which show the desktop.
void set_background_for_desktop(GtkWidget* widget) {
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (surface == nullptr) return;
    const GdkRGBA background =
        gdk_screen_is_composited(gtk_widget_get_screen(widget))
            ? GdkRGBA{0, 0, 0, 0}
            : GdkRGBA{kPanelColour[0] / 255.0, kPanelColour[1] / 255.0, kPanelColour[2] / 255.0, 1};
    // Through GDK, which sets the X background again after every change of shape.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(surface, &background);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // GDK leaves a see-through background to the X server as none, whose new pixels are copied
    // from what lies behind the window (the window manager's black frame): the transparent pixel
    // is set directly, and again after each change of shape (set_region).
    if (drawn_from_pixels(widget)) XSetWindowBackground(GDK_WINDOW_XDISPLAY(surface), GDK_WINDOW_XID(surface), 0);
}

}  // namespace

GtkWindowImpl::~GtkWindowImpl() {
    if (window_ && shape_tick_ != 0) gtk_widget_remove_tick_callback(window_, shape_tick_);
    cancel_reload();
    if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

Result<void> GtkWindowImpl::build(const WindowConfig& config) {
    resizable_ = config.resizable;
    maximizable_ = config.maximizable;
    minimizable_ = config.minimizable;
    closable_ = config.closable;

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWindowImpl::on_destroy), this);
    gtk_window_set_title(window, config.title.c_str());
    if (GdkPixbuf* icon = backend_.window_icon()) gtk_window_set_icon(window, icon);

    if (config.transparent) {
        // A "transparent" window has an alpha channel, though its page hands over only opaque pixels
        // (see the web view's policy): it shows only the surfaces the page paints (set_shape). Without
        // a compositor the window is cut to them; under one, what lies outside them is see-through.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
            gtk_widget_set_visual(window_, visual);
        gtk_widget_set_app_paintable(window_, TRUE);
    }
    // Undecorated windows have neither a title bar nor a border nor a shadow: `shadow` needs no
    // action of its own here.
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_keep_below(window, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    gtk_window_set_accept_focus(window, config.focusable);
    gtk_window_set_focus_on_map(window, config.focus && config.focusable);
    if (config.visible_on_all_workspaces) gtk_window_stick(window);

    view_ = backend_.create_web_view(*this, config);
    if (view_ == nullptr) {
        gtk_widget_destroy(window_);
        return fail("the web view could not be created");
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    gtk_window_set_default_size(window, px(config.width), px(config.height));
    if (!config.resizable) fix_size(px(config.width), px(config.height));
    g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkWindowImpl::on_configure), this);
    if (config.transparent) g_signal_connect_after(window_, "draw", G_CALLBACK(&GtkWindowImpl::on_drawn), this);
    // A compositor that starts later draws what the window held outside its shape.
    g_signal_connect(gtk_widget_get_screen(window_), "composited-changed",
                     G_CALLBACK(&GtkWindowImpl::on_composited_changed), this);
    if (!config.center && config.x && config.y) gtk_window_move(window, px(*config.x), px(*config.y));

    gtk_widget_realize(window_);
    // Centred by the program (its monitor is known once realised): GTK's own centring lets a window
    // taller than the screen reach above it.
    if (config.center) (void)center();
    apply_wm_functions();
    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
    gtk_widget_show(GTK_WIDGET(view_));
    if (config.transparent) {
        // Nothing of a shaped window shows before its page has drawn and marked its surfaces: the
        // window maps with an empty shape (or see-through, under a compositor), and the page's
        // first frame is the first thing seen.
        set_background_for_desktop(window_);
        set_region(RegionPtr(cairo_region_create()));
        hide_at_once(window_);
    }
    if (config.visible) gtk_widget_show(window_);
    return {};
}

// A window the user cannot resize stays a GTK-resizable window whose minimum and maximum size are
// equal: GTK sizes a non-resizable window to its content's natural size, which for a web view is
// the page's size, so such a window could never be made smaller again.
void GtkWindowImpl::fix_size(int width, int height) {
    GdkGeometry limits{};
    limits.min_width = limits.max_width = width;
    limits.min_height = limits.max_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

std::pair<int, int> GtkWindowImpl::settled_size() const {
    if (requested_size_) return *requested_size_;
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    return {width, height};
}

gboolean GtkWindowImpl::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    if (window->requested_size_ == std::pair{event->width, event->height}) window->requested_size_.reset();
    if (window->shaped_size_ &&
        (event->width > window->shaped_size_->first || event->height > window->shaped_size_->second))
        window->apply_shape();  // the surfaces were cut to a smaller window
    // A new size gives the window new pixels, filled from what the screen showed there.
    else if (window->shape_ && drawn_from_pixels(window->window_)) clear_outside(window->window_, window->shape_.get());
    return FALSE;
}

void GtkWindowImpl::on_composited_changed(GdkScreen*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    if (window->window_ == nullptr || !window->shape_) return;
    set_background_for_desktop(window->window_);
    // Shaped the other way for the desktop it now has.
    window->set_region(RegionPtr(cairo_region_copy(window->shape_.get())));
}

// Where a compositor draws the window from its pixels, each frame leaves what lies outside the
// shape see-through (the web view paints its base there).
gboolean GtkWindowImpl::on_drawn(GtkWidget* widget, cairo_t* context, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    if (!window->shape_ || !drawn_from_pixels(widget)) return FALSE;
    const cairo_rectangle_int_t whole{0, 0, gtk_widget_get_allocated_width(widget),
                                      gtk_widget_get_allocated_height(widget)};
    const RegionPtr outside(cairo_region_create_rectangle(&whole));
    cairo_region_subtract(outside.get(), window->shape_.get());
    cairo_save(context);
    cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
    gdk_cairo_region(context, outside.get());
    cairo_fill(context);
    cairo_restore(context);
    return FALSE;
}

void GtkWindowImpl::apply_wm_functions() {
    GdkWindow* surface = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (surface == nullptr) return;
    int functions = GDK_FUNC_MOVE;
    if (resizable_) functions |= GDK_FUNC_RESIZE;
    if (minimizable_) functions |= GDK_FUNC_MINIMIZE;
    if (maximizable_ && resizable_) functions |= GDK_FUNC_MAXIMIZE;
    if (closable_) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(surface, static_cast<GdkWMFunction>(functions));
}

void GtkWindowImpl::destroy() {
    if (window_) gtk_widget_destroy(window_);
}

void GtkWindowImpl::on_destroy(GtkWidget* widget, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->cancel_reload();
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(widget), window);
    if (window->view_) {
        // Nothing of this window's page reaches the application any more.
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window->view_), window);
        g_signal_handlers_disconnect_by_data(window->view_, window);
    }
    window->window_ = nullptr;
    window->view_ = nullptr;
    window->backend_.forget_window(window->label_);
}

Result<GtkWindow*> GtkWindowImpl::alive() const {
    if (window_ == nullptr) return fail("window " + label_ + " has been closed");
    return GTK_WINDOW(window_);
}

template <class Operation>
Result<void> GtkWindowImpl::act(Operation operation) {
    auto window = alive();
    if (!window) return fail(window.error());
    operation(*window);
    return {};
}

Result<void> GtkWindowImpl::show() {
    return act([](GtkWindow* window) { gtk_widget_show(GTK_WIDGET(window)); });
}

Result<void> GtkWindowImpl::unminimize() { return act(&gtk_window_deiconify); }

Result<void> GtkWindowImpl::set_focus() { return act(&gtk_window_present); }

Result<void> GtkWindowImpl::minimize() { return act(&gtk_window_iconify); }

Result<void> GtkWindowImpl::maximize() { return act(&gtk_window_maximize); }

Result<void> GtkWindowImpl::close() { return act(&gtk_window_close); }  // delete-event, then destroy

Result<void> GtkWindowImpl::start_dragging() {
    auto window = alive();
    if (!window) return fail(window.error());
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return fail("there is no pointer to drag the window with");
    // The press reached us through the page; when its button is already up again (a quick click),
    // a move started now would stick the window to the pointer until the next click.
    GdkModifierType buttons{};
    gdk_device_get_state(pointer, gtk_widget_get_window(window_), nullptr, &buttons);
    if ((buttons & GDK_BUTTON1_MASK) == 0) return {};
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(*window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    return {};
}

GdkMonitor* GtkWindowImpl::monitor() const {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkWindow* surface = gtk_widget_get_window(window_);
    GdkMonitor* found = surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
    if (found == nullptr) found = gdk_display_get_primary_monitor(display);
    if (found == nullptr) found = gdk_display_get_monitor(display, 0);
    return found;
}

// A window larger than the work area (a 720 px layout on a 600 px screen) is cut to it, and its top
// left corner never leaves it: its header, which moves and closes it, stays on the screen.
Result<void> GtkWindowImpl::center() {
    auto window = alive();
    if (!window) return fail(window.error());
    GdkMonitor* monitor = this->monitor();
    if (monitor == nullptr) return fail("no monitor to centre the window on");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // Centred at the size it is about to take when a resize was just asked for.
    auto [width, height] = settled_size();
    if (area.width > 0 && area.height > 0 && (width > area.width || height > area.height)) {
        width = std::min(width, area.width);
        height = std::min(height, area.height);
        resize_to(width, height);
    }
    gtk_window_move(*window, area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
    return {};
}

Result<PhysicalSize> GtkWindowImpl::inner_size() {
    auto window = alive();
    if (!window) return fail(window.error());
    int width = 0, height = 0;
    gtk_window_get_size(*window, &width, &height);
    int scale = gtk_widget_get_scale_factor(window_);
    return PhysicalSize{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
}

Result<double> GtkWindowImpl::scale_factor() {
    auto window = alive();
    if (!window) return fail(window.error());
    return static_cast<double>(gtk_widget_get_scale_factor(window_));
}

Result<std::optional<Monitor>> GtkWindowImpl::current_monitor() {
    auto window = alive();
    if (!window) return fail(window.error());
    GdkMonitor* monitor = this->monitor();
    if (monitor == nullptr) return std::nullopt;
    // GDK measures in application pixels; the shell reports physical ones.
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    Monitor found;
    if (const char* model = gdk_monitor_get_model(monitor)) found.name = model;
    found.size = {static_cast<std::uint32_t>(area.width * scale), static_cast<std::uint32_t>(area.height * scale)};
    found.x = area.x * scale;
    found.y = area.y * scale;
    found.scale_factor = scale;
    return found;
}

Result<PhysicalRect> GtkWindowImpl::primary_work_area() {
    auto window = alive();
    if (!window) return fail(window.error());
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary == nullptr) primary = gdk_display_get_monitor(display, 0);
    if (primary == nullptr) return fail("the display reports no monitor");
    // On X11 the primary monitor's work area is its geometry less what _NET_WORKAREA leaves out,
    // in GDK's application pixels.
    GdkRectangle area;
    gdk_monitor_get_workarea(primary, &area);
    const int scale = gdk_monitor_get_scale_factor(primary);
    return PhysicalRect{area.x * scale, area.y * scale, (area.x + area.width) * scale, (area.y + area.height) * scale};
}

Result<void> GtkWindowImpl::set_size(LogicalSize size) {
    auto window = alive();
    if (!window) return fail(window.error());
    if (!(size.width > 0 && size.height > 0)) return fail("a window size must be positive");
    resize_to(px(size.width), px(size.height));
    return {};
}

void GtkWindowImpl::resize_to(int width, int height) {
    if (shape_ && settled_size() != std::pair{width, height}) {
        // At once: the X server resizes the window before its next frame. The surfaces marked so far
        // belong to the old size, and are not cut again to the new one.
        surfaces_.reset();
        surfaces_due_ = false;
        set_region(RegionPtr(cairo_region_create()));
        hide_at_once(window_);
    }
    requested_size_ = {width, height};
    requested_at_ = g_get_monotonic_time();
    if (!resizable_) fix_size(width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
}

Result<void> GtkWindowImpl::set_position(LogicalPosition position) {
    return act([&](GtkWindow* window) { gtk_window_move(window, px(position.x), px(position.y)); });
}

Result<void> GtkWindowImpl::set_resizable(bool resizable) {
    auto window = alive();
    if (!window) return fail(window.error());
    resizable_ = resizable;
    // A size asked for just before is what the window keeps, even before it has taken it.
    if (resizable) {
        gtk_window_set_geometry_hints(*window, nullptr, nullptr, static_cast<GdkWindowHints>(0));
    } else {
        const auto [width, height] = settled_size();
        fix_size(width, height);
    }
    apply_wm_functions();
    return {};
}

Result<void> GtkWindowImpl::set_always_on_top(bool on_top) {
    return act([&](GtkWindow* window) { gtk_window_set_keep_above(window, on_top); });
}

Result<void> GtkWindowImpl::set_skip_taskbar(bool skip) {
    return act([&](GtkWindow* window) { gtk_window_set_skip_taskbar_hint(window, skip); });
}

Result<void> GtkWindowImpl::set_decorations(bool decorations) {
    return act([&](GtkWindow* window) { gtk_window_set_decorated(window, decorations); });
}

// The same region bounds what is drawn and what takes the pointer: a press outside every surface
// reaches the window below, as it would through a see-through pixel.
//
// The page marks its surfaces twice. As it changes them, before it paints them (narrow_shape), the
// window stops showing what they will not cover, at once: it could only show the old layout there,
// or the web view's base where the old layout no longer draws. Once its frame has gone out
// (set_shape), the window takes them whole, at the start of a frame of the window and once the web
// view shows them painted at the size they were measured at; surfaces that come whole after a later
// narrowing are cut to it. A shape never shows a pixel that is not the page's own.
Result<void> GtkWindowImpl::set_shape(std::vector<RoundedRect> surfaces, std::optional<LogicalSize> measured_in) {
    auto window = alive();
    if (!window) return fail(window.error());
    if (cut_to_ == surfaces) cut_to_.reset();
    surfaces_ = std::move(surfaces);
    surfaces_measured_in_ = measured_in;
    surfaces_since_ = g_get_monotonic_time();
    if (!surfaces_->empty()) {
        // Showing nothing shows no wrong pixel: at once, ahead of a move or a resize asked next
        // (a window on the move is moved at once, before the next frame).
        RegionPtr region = region_of(*surfaces_);
        if (cairo_region_is_empty(region.get()) != 0) {
            surfaces_due_ = false;
            set_region(std::move(region));
            return {};
        }
    }
    surfaces_due_ = true;
    shape_next_frame();
    return {};
}

Result<void> GtkWindowImpl::narrow_shape(std::vector<RoundedRect> surfaces, std::optional<LogicalSize> measured_in) {
    auto window = alive();
    if (!window) return fail(window.error());
    if (!measured_at_target(measured_in)) return {};
    if (surfaces.empty()) return {};
    // At once: the page's picture of them may come before the window's next frame.
    RegionPtr region = region_of(surfaces);
    if (shape_) cairo_region_intersect(region.get(), shape_.get());
    set_region(std::move(region));
    gtk_widget_queue_draw(window_);
    cut_to_ = std::move(surfaces);
    cut_since_ = g_get_monotonic_time();
    return {};
}

std::pair<int, int> GtkWindowImpl::target_size() const {
    // A window manager may give another size than the one asked for, or none.
    constexpr gint64 kResizeMicroseconds = 2'000'000;
    if (requested_size_ && g_get_monotonic_time() - requested_at_ < kResizeMicroseconds) return *requested_size_;
    GtkWidget* view = GTK_WIDGET(view_);
    return {gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
}

bool GtkWindowImpl::measured_at_target(const std::optional<LogicalSize>& measured_in) const {
    return !measured_in || std::pair{px(measured_in->width), px(measured_in->height)} == target_size();
}

bool GtkWindowImpl::surfaces_ready() {
    // A page that does not draw at this size (a web process that has ended, a window manager that
    // gives another size) still gets its surfaces: after a while they are taken as they are.
    constexpr gint64 kLongestWaitMicroseconds = 1'000'000;
    if (g_get_monotonic_time() - surfaces_since_ > kLongestWaitMicroseconds) return true;
    GtkWidget* view = GTK_WIDGET(view_);
    const std::pair allocated{gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
    if (allocated != target_size() || !measured_at_target(surfaces_measured_in_)) return false;
    RegionPtr added = region_of(*surfaces_);
    if (shape_) cairo_region_subtract(added.get(), shape_.get());
    return web_view_shows(view, added.get());
}

void GtkWindowImpl::shape_next_frame() {
    if (shape_tick_ == 0)
        shape_tick_ = gtk_widget_add_tick_callback(window_, &GtkWindowImpl::on_shape_due, this, nullptr);
}

gboolean GtkWindowImpl::on_shape_due(GtkWidget* widget, GdkFrameClock*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    if (window->surfaces_due_) {
        if (!window->surfaces_ready()) return G_SOURCE_CONTINUE;  // looked at again in the next frame
        window->surfaces_due_ = false;
        window->apply_shape();
        gtk_widget_queue_draw(widget);
    }
    window->shape_tick_ = 0;
    return G_SOURCE_REMOVE;
}

// The surfaces are cut to the window's size (the larger of the current one and one just asked
// for), so a surface reaching far past it costs nothing; the cut is made again when the size
// changes, as the page sends the same surfaces again only when they change.
RegionPtr GtkWindowImpl::region_of(std::span<const RoundedRect> surfaces) {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    if (requested_size_) {
        width = std::max(width, requested_size_->first);
        height = std::max(height, requested_size_->second);
    }
    shaped_size_ = {width, height};
    const PixelBounds bounds = shape_bounds(width, height, gtk_widget_get_scale_factor(window_));
    std::vector<cairo_rectangle_int_t> rects;
    for (const PixelRect& pixels : shape_pixels(surfaces, bounds))
        rects.push_back({pixels.x, pixels.y, pixels.width, pixels.height});
    // One region from all rectangles at once: uniting them one by one costs the square of their number.
    return RegionPtr(cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size())));
}

// Where a compositor draws the window from its pixels, the window keeps its whole rectangle and
// what lies outside the region is made see-through: the pixels at once, and every frame after
// (on_drawn). A window cut to a smaller shape there would uncover, until the window manager has cut
// its frame window to match, the frame's own pixels: a black band around a panel that has just
// shrunk. Without a compositor the X server cuts the window to the shape.
void GtkWindowImpl::set_region(RegionPtr region) {
    if (drawn_from_pixels(window_)) {
        gtk_widget_shape_combine_region(window_, nullptr);
        clear_outside(window_, region.get());
    } else {
        cut_frame_to(window_, region.get());
        gtk_widget_shape_combine_region(window_, region.get());
    }
    gtk_widget_input_shape_combine_region(window_, region.get());
    set_background_for_desktop(window_);
    shape_ = std::move(region);
}

void GtkWindowImpl::apply_shape() {
    if (!surfaces_) return;
    if (surfaces_->empty()) {
        shape_.reset();
        shaped_size_.reset();
        gtk_widget_shape_combine_region(window_, nullptr);
        gtk_widget_input_shape_combine_region(window_, nullptr);
        return;
    }
    RegionPtr region = region_of(*surfaces_);
    // A narrowing whose surfaces never came whole (a page that went away meanwhile) cuts nothing.
    constexpr gint64 kWholeDueMicroseconds = 1'000'000;
    if (cut_to_ && g_get_monotonic_time() - cut_since_ < kWholeDueMicroseconds)
        cairo_region_intersect(region.get(), region_of(*cut_to_).get());
    set_region(std::move(region));
}

}  // namespace qv::runtime::gtk
