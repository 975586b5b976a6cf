#pragma once
// Internal to the GTK backend: a tray icon as a StatusNotifierItem on the session bus, with its
// menu exported as com.canonical.dbusmenu, the protocol today's desktops host tray icons by.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "glib_ptr.hpp"
#include "runtime/tray.hpp"

namespace qv::runtime::gtk {

class StatusNotifierItem {
public:
    struct Events {
        std::function<void(const TrayIconEvent&)> on_icon;
        std::function<void(std::string_view item_id)> on_menu;
        /// The host asks the item to open its menu itself (a host without a dbusmenu client).
        std::function<void()> on_context_menu;
        /// True while a StatusNotifierWatcher has the item registered, false when there is none
        /// or it refused the item (told again on every change).
        std::function<void(bool)> on_hosted;
    };

    /// Exports the item and its menu on `connection` and registers them with the watcher whenever
    /// one runs. An error when the objects cannot be exported.
    static Result<std::unique_ptr<StatusNotifierItem>> start(GRef<GDBusConnection> connection, const TrayIconSpec& spec,
                                                             Events events);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

private:
    StatusNotifierItem(GRef<GDBusConnection> connection, const TrayIconSpec& spec, Events events);
    Result<void> export_objects();
    void register_with_watcher();
    void drop_registration();
    void hosted(bool hosted);

    static void on_item_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* on_item_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                      const char* property, GError** error, gpointer self);
    static void on_menu_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* on_menu_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                      const char* property, GError** error, gpointer self);
    static void on_name_acquired(GDBusConnection*, const char* name, gpointer self);
    static void on_name_lost(GDBusConnection*, const char* name, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner, gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
    static void on_registered(GObject* connection, GAsyncResult* result, gpointer self);

    GVariant* menu_layout(int parent) const;
    GVariant* menu_item_properties(int id) const;
    void menu_event(int id, const char* event);

    GRef<GDBusConnection> connection_;
    std::string id_;
    std::vector<std::uint8_t> argb_;  // the image, ARGB32 in network byte order
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    Menu menu_;
    Events events_;
    std::string bus_name_;
    GRef<GCancellable> registration_;  // the registration whose answer is awaited, if any
    guint item_registration_ = 0;
    guint menu_registration_ = 0;
    guint name_owner_ = 0;
    guint watcher_watch_ = 0;
    bool name_owned_ = false;
    bool watcher_present_ = false;
};

}  // namespace qv::runtime::gtk
