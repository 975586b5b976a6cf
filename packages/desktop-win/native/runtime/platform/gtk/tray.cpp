// Tray icons: a StatusNotifierItem while the session bus has a StatusNotifierWatcher, and an icon
// in the XEmbed system tray (GtkStatusIcon) otherwise, switching as the watcher comes and goes.
// Either way the right button opens the menu and the icon has no tooltip.

#include "gtk_backend.hpp"
#include "status_notifier.hpp"

namespace qv::runtime::gtk {

namespace {

// GtkStatusIcon is deprecated in GTK 3, yet it is GTK's only way into an XEmbed system tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class GtkTrayIcon final : public TrayIcon {
public:
    explicit GtkTrayIcon(TrayIconSpec spec) : spec_(std::move(spec)) {
        build_menu();
        cancellable_ = GRef<GCancellable>::adopt(g_cancellable_new());
        // Asked for without waiting: a session bus that is slow or missing must not hold up start-up.
        g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &GtkTrayIcon::on_bus, this);
    }

    GtkTrayIcon(const GtkTrayIcon&) = delete;
    GtkTrayIcon& operator=(const GtkTrayIcon&) = delete;
    ~GtkTrayIcon() override {
        g_cancellable_cancel(cancellable_.get());
        item_.reset();
        if (status_icon_) {
            g_signal_handlers_disconnect_by_data(status_icon_.get(), this);
            gtk_status_icon_set_visible(status_icon_.get(), FALSE);
        }
        for (GtkWidget* entry : entries_) g_signal_handlers_disconnect_by_data(entry, this);
        if (menu_) gtk_widget_destroy(GTK_WIDGET(menu_.get()));
    }

private:
    void build_menu() {
        menu_ = GRef<GtkMenu>::adopt(GTK_MENU(gtk_menu_new()));
        for (const MenuItem& item : spec_.menu.items) {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
            g_object_set_data_full(G_OBJECT(entry), "qv-menu-id", g_strdup(item.id.c_str()), g_free);
            g_signal_connect(entry, "activate", G_CALLBACK(&GtkTrayIcon::on_menu_item), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), entry);
            entries_.push_back(entry);
        }
        gtk_widget_show_all(GTK_WIDGET(menu_.get()));
    }

    static void on_bus(GObject*, GAsyncResult* result, gpointer self) {
        GErrorSlot error;
        auto connection = GRef<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
        if (error && g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the icon is gone
        auto* icon = static_cast<GtkTrayIcon*>(self);
        if (!connection) return icon->use_status_icon(true);
        // GLib ends the whole process when the session bus goes away, by default: a bus that stops
        // must cost the program its StatusNotifierItem at most (the icon then moves to XEmbed).
        g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
        StatusNotifierItem::Events events{
            .on_icon = [icon](const TrayIconEvent& event) { icon->spec_.on_icon_event(event); },
            .on_menu = [icon](std::string_view id) { icon->spec_.on_menu_event(id); },
            .on_context_menu = [icon] { icon->popup_menu_without_event(); },
            // While a watcher hosts the item, an XEmbed icon would show the program twice.
            .on_hosted = [icon](bool hosted) { icon->use_status_icon(!hosted); },
        };
        auto item = StatusNotifierItem::start(std::move(connection), icon->spec_, std::move(events));
        if (!item) return icon->use_status_icon(true);
        icon->item_ = std::move(*item);
    }

    void use_status_icon(bool shown) {
        if (!shown) {
            if (status_icon_) gtk_status_icon_set_visible(status_icon_.get(), FALSE);
            return;
        }
        if (!status_icon_) make_status_icon();
        gtk_status_icon_set_visible(status_icon_.get(), TRUE);
    }

    void make_status_icon() {
        const WindowIcon& image = spec_.image;
        const auto bytes = GRef<GBytes>::adopt(g_bytes_new(image.rgba.data(), image.rgba.size()));
        const auto pixbuf = GRef<GdkPixbuf>::adopt(
            gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                      static_cast<int>(image.height), static_cast<int>(image.width) * 4));
        status_icon_ = GRef<GtkStatusIcon>::adopt(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
        gtk_status_icon_set_has_tooltip(status_icon_.get(), FALSE);
        g_signal_connect(status_icon_.get(), "button-press-event", G_CALLBACK(&GtkTrayIcon::on_button), this);
        g_signal_connect(status_icon_.get(), "button-release-event", G_CALLBACK(&GtkTrayIcon::on_button), this);
        g_signal_connect(status_icon_.get(), "popup-menu", G_CALLBACK(&GtkTrayIcon::on_popup_menu), this);
    }

    static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        auto* icon = static_cast<GtkTrayIcon*>(self);
        MouseButton button = MouseButton::left;
        if (event->button == GDK_BUTTON_MIDDLE) button = MouseButton::middle;
        else if (event->button == GDK_BUTTON_SECONDARY) button = MouseButton::right;
        else if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
        // GDK reports the second press of a double click twice: as a press and as a double press.
        TrayIconEvent tray_event{TrayIconEvent::Kind::click, button, MouseButtonState::pressed};
        if (event->type == GDK_2BUTTON_PRESS) tray_event.kind = TrayIconEvent::Kind::double_click;
        else if (event->type == GDK_BUTTON_RELEASE) tray_event.state = MouseButtonState::released;
        else if (event->type != GDK_BUTTON_PRESS) return FALSE;
        icon->spec_.on_icon_event(tray_event);
        return FALSE;  // GTK goes on to open the menu on a right click
    }

    static void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer self) {
        static_cast<GtkTrayIcon*>(self)->popup_menu();
    }

    /// At the pointer, on the click that asked for it.
    void popup_menu() { gtk_menu_popup_at_pointer(menu_.get(), nullptr); }
    /// At the pointer, asked for over the bus: there is no click event to place the menu by.
    void popup_menu_without_event() {
        gtk_menu_popup(menu_.get(), nullptr, nullptr, nullptr, nullptr, 0, GDK_CURRENT_TIME);
    }

    static void on_menu_item(GtkMenuItem* entry, gpointer self) {
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "qv-menu-id"));
        if (id != nullptr) static_cast<GtkTrayIcon*>(self)->spec_.on_menu_event(id);
    }

    TrayIconSpec spec_;
    GRef<GtkMenu> menu_;
    std::vector<GtkWidget*> entries_;  // owned by the menu
    GRef<GCancellable> cancellable_;
    std::unique_ptr<StatusNotifierItem> item_;
    GRef<GtkStatusIcon> status_icon_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

class GtkTray final : public Tray {
public:
    Result<std::shared_ptr<TrayIcon>> create_icon(TrayIconSpec spec) override {
        if (!spec.on_menu_event || !spec.on_icon_event) return fail("a tray icon needs its event handlers");
        const std::size_t stride = std::size_t{spec.image.width} * 4;
        if (spec.image.rgba.empty() || spec.image.rgba.size() != stride * spec.image.height)
            return fail("the tray icon's image is empty or does not match its size");
        return std::make_shared<GtkTrayIcon>(std::move(spec));
    }
};

}  // namespace

std::shared_ptr<Tray> make_tray() { return std::make_shared<GtkTray>(); }

}  // namespace qv::runtime::gtk
