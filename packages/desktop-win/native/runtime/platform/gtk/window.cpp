// Windows: a GTK toplevel holding one web view, built from a WindowConfig, and its operations.

#include <cmath>

#include "gtk_backend.hpp"

namespace qv::runtime::gtk {

namespace {

int px(double logical) { return static_cast<int>(std::lround(logical)); }

}  // namespace

GtkWindowImpl::~GtkWindowImpl() {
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

    if (config.transparent) {
        // An RGBA visual lets the desktop show through where the page paints nothing (with a
        // compositor; without one those areas are black).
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

    // A non-resizable toplevel ignores its default size: the web view asks for the size instead.
    if (config.resizable) {
        gtk_window_set_default_size(window, px(config.width), px(config.height));
    } else {
        gtk_widget_set_size_request(GTK_WIDGET(view_), px(config.width), px(config.height));
        gtk_window_set_resizable(window, FALSE);
    }
    if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    else if (config.x && config.y) gtk_window_move(window, px(*config.x), px(*config.y));

    gtk_widget_realize(window_);
    apply_wm_functions();
    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
    gtk_widget_show(GTK_WIDGET(view_));
    if (config.visible) gtk_widget_show(window_);
    return {};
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

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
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

Result<void> GtkWindowImpl::show() {
    auto window = alive();
    if (!window) return fail(window.error());
    gtk_widget_show(window_);
    return {};
}

Result<void> GtkWindowImpl::unminimize() {
    auto window = alive();
    if (!window) return fail(window.error());
    gtk_window_deiconify(*window);
    return {};
}

Result<void> GtkWindowImpl::set_focus() {
    auto window = alive();
    if (!window) return fail(window.error());
    gtk_window_present(*window);
    return {};
}

Result<void> GtkWindowImpl::minimize() {
    auto window = alive();
    if (!window) return fail(window.error());
    gtk_window_iconify(*window);
    return {};
}

Result<void> GtkWindowImpl::maximize() {
    auto window = alive();
    if (!window) return fail(window.error());
    gtk_window_maximize(*window);
    return {};
}

Result<void> GtkWindowImpl::close() {
    auto window = alive();
    if (!window) return fail(window.error());
    gtk_window_close(*window);  // delete-event, then destroy
    return {};
}

Result<void> GtkWindowImpl::start_dragging() {
    auto window = alive();
    if (!window) return fail(window.error());
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return fail("there is no pointer to drag the window with");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(*window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    return {};
}

Result<void> GtkWindowImpl::center() {
    auto window = alive();
    if (!window) return fail(window.error());
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkWindow* surface = gtk_widget_get_window(window_);
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return fail("no monitor to centre the window on");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(*window, &width, &height);
    gtk_window_move(*window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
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

Result<void> GtkWindowImpl::set_size(LogicalSize size) {
    auto window = alive();
    if (!window) return fail(window.error());
    if (!(size.width > 0 && size.height > 0)) return fail("a window size must be positive");
    if (!resizable_) gtk_widget_set_size_request(GTK_WIDGET(view_), px(size.width), px(size.height));
    gtk_window_resize(*window, px(size.width), px(size.height));
    return {};
}

Result<void> GtkWindowImpl::set_position(LogicalPosition position) {
    auto window = alive();
    if (!window) return fail(window.error());
    gtk_window_move(*window, px(position.x), px(position.y));
    return {};
}

Result<void> GtkWindowImpl::set_resizable(bool resizable) {
    auto window = alive();
    if (!window) return fail(window.error());
    int width = 0, height = 0;
    gtk_window_get_size(*window, &width, &height);
    resizable_ = resizable;
    if (resizable) {
        gtk_window_set_resizable(*window, TRUE);
        gtk_widget_set_size_request(GTK_WIDGET(view_), -1, -1);
        gtk_window_resize(*window, width, height);
    } else {
        gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
        gtk_window_set_resizable(*window, FALSE);
    }
    apply_wm_functions();
    return {};
}

Result<void> GtkWindowImpl::set_always_on_top(bool on_top) {
    auto window = alive();
    if (!window) return fail(window.error());
    gtk_window_set_keep_above(*window, on_top);
    return {};
}

Result<void> GtkWindowImpl::set_skip_taskbar(bool skip) {
    auto window = alive();
    if (!window) return fail(window.error());
    gtk_window_set_skip_taskbar_hint(*window, skip);
    return {};
}

Result<void> GtkWindowImpl::set_decorations(bool decorations) {
    auto window = alive();
    if (!window) return fail(window.error());
    gtk_window_set_decorated(*window, decorations);
    return {};
}

}  // namespace qv::runtime::gtk
