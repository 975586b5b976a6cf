// The StatusNotifierItem protocol (org.kde.StatusNotifierItem) and the menu it points to
// (com.canonical.dbusmenu), over GDBus.

#include "status_notifier.hpp"

#include <unistd.h>

#include <atomic>

namespace qv::runtime::gtk {

namespace {

// The well-known name and object path of the watcher that hosts items, followed by the paths this
// item exports; the Menu property returns kMenuPath so a host finds the menu there.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

// Introspection data for both exported objects; export_objects takes interfaces[0] as the item and
// interfaces[1] as the menu, so the two interface elements must stay in this order.
constexpr const char* kInterfaces = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <signal name="NewIcon"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  </interface>
</node>)XML";

GDBusNodeInfo* interfaces() {
    // Parsed once, on first use, and kept for the whole process; null if the XML does not parse,
    // which start checks before anything is exported.
    static GDBusNodeInfo* const parsed = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
    return parsed;
}

/// Each icon of the process owns a bus name of its own ("org.kde.StatusNotifierItem-<pid>-<n>").
std::string next_bus_name() {
    // The counter is atomic, so icons made on different threads still get distinct names; the
    // first icon of process 1234 is "org.kde.StatusNotifierItem-1234-1", the second ends in "-2".
    static std::atomic<int> count{0};
    return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

// An empty a(iiay) array, returned by the pixmap properties that carry no image.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// A host reports a click as a single method call, so it is passed on as a press followed at once
// by a release of the same button.
void click(const std::function<void(const TrayIconEvent&)>& on_icon, MouseButton button) {
    for (auto state : {MouseButtonState::pressed, MouseButtonState::released})
        on_icon(TrayIconEvent{TrayIconEvent::Kind::click, button, state});
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(GRef<GDBusConnection> connection, const TrayIconSpec& spec, Events events)
    : connection_(std::move(connection)),
      id_(spec.id),
      width_(static_cast<std::int32_t>(spec.image.width)),
      height_(static_cast<std::int32_t>(spec.image.height)),
      menu_(spec.menu),
      events_(std::move(events)),
      bus_name_(next_bus_name()) {
    // The spec's RGBA bytes are reordered into the A, R, G, B order that IconPixmap sends: a pixel
    // 10, 20, 30, 255 becomes 255, 10, 20, 30. A trailing group of fewer than four bytes is
    // dropped.
    argb_.reserve(spec.image.rgba.size());
    for (std::size_t at = 0; at + 4 <= spec.image.rgba.size(); at += 4) {
        const auto* rgba = &spec.image.rgba[at];
        argb_.insert(argb_.end(), {rgba[3], rgba[0], rgba[1], rgba[2]});
    }
}

// Returns an item already exported on the bus; whether a host shows it is reported later through
// on_hosted.
Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::start(GRef<GDBusConnection> connection,
                                                                      const TrayIconSpec& spec, Events events) {
    // Fails before anything is built or exported when the XML could not be parsed.
    if (interfaces() == nullptr) return fail("the StatusNotifierItem interfaces do not parse");
    // The item is heap-allocated before export because its address is the user data of every D-Bus
    // callback and must not move; if export fails, the unique_ptr frees it and the destructor
    // releases what was registered.
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(std::move(connection), spec, std::move(events)));
    if (auto exported = item->export_objects(); !exported) return fail(exported.error());
    return item;
}

Result<void> StatusNotifierItem::export_objects() {
    // No set-property handler, so every property is read-only on the bus.
    static const GDBusInterfaceVTable item_table{&on_item_call, &on_item_property, nullptr, {}};
    static const GDBusInterfaceVTable menu_table{&on_menu_call, &on_menu_property, nullptr, {}};
    GErrorSlot error;
    item_registration_ = g_dbus_connection_register_object(connection_.get(), kItemPath, interfaces()->interfaces[0],
                                                           &item_table, this, nullptr, error.out());
    if (item_registration_ == 0) return fail(std::string("cannot export the tray item: ") + error.message());
    // The error slot is only reused after the first registration succeeded, so it is still empty
    // here.
    menu_registration_ = g_dbus_connection_register_object(connection_.get(), kMenuPath, interfaces()->interfaces[1],
                                                           &menu_table, this, nullptr, error.out());
    if (menu_registration_ == 0) return fail(std::string("cannot export the tray menu: ") + error.message());
    // Owning the name and watching the watcher both answer asynchronously through the callbacks
    // below; register_with_watcher waits until both have answered.
    name_owner_ = g_bus_own_name_on_connection(connection_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                               &on_name_acquired, &on_name_lost, this, nullptr);
    watcher_watch_ = g_bus_watch_name_on_connection(connection_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    &on_watcher_appeared, &on_watcher_vanished, this, nullptr);
    return {};
}

StatusNotifierItem::~StatusNotifierItem() {
    // The pending registration call is cancelled first, so on_registered returns without touching
    // this freed item; then each export is released in reverse order, with a zero id meaning that
    // step never happened.
    g_cancellable_cancel(registration_.get());
    if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
    if (name_owner_ != 0) g_bus_unown_name(name_owner_);
    if (menu_registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), menu_registration_);
    if (item_registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), item_registration_);
}

// --- registration with the watcher ----------------------------------------------------------------

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const char*, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    // Once the name is owned, the watcher can be told about it, provided the watcher is also
    // present.
    item->name_owned_ = true;
    item->register_with_watcher();
}

void StatusNotifierItem::on_name_lost(GDBusConnection*, const char*, gpointer self) {
    // Without the name the watcher cannot reach the item: any pending registration is dropped and
    // the owner is told the icon is no longer hosted.
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->name_owned_ = false;
    item->drop_registration();
    item->hosted(false);
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self) {
    // GDBus also reports a watcher that was already running when watching began, so this is the
    // usual way registration starts.
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->watcher_present_ = true;
    item->register_with_watcher();
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
    // A watcher that goes away takes the icon with it, so the owner hears at once that the icon is
    // not hosted.
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->watcher_present_ = false;
    item->drop_registration();
    item->hosted(false);
}

// The answer to a registration can still be on its way when the watcher or the bus goes (a bus that
// ends can deliver the answer and the closing together, and GLib may report the closing first):
// cancelled, that answer can no longer hide the XEmbed icon the item has fallen back to.
void StatusNotifierItem::drop_registration() {
    g_cancellable_cancel(registration_.get());
    // The old cancellable is released so that each registration gets a fresh one that nothing has
    // cancelled.
    registration_ = {};
}

void StatusNotifierItem::register_with_watcher() {
    // Both conditions must hold, so whichever callback arrives second starts the call; a watcher
    // that restarts triggers a new call, and cancelling the previous one means only the latest
    // answer counts.
    if (!name_owned_ || !watcher_present_) return;
    drop_registration();
    registration_ = GRef<GCancellable>::adopt(g_cancellable_new());
    // The call times out after 5000 ms, and a timeout is reported as not hosted.
    g_dbus_connection_call(connection_.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                           registration_.get(), &on_registered, this);
}

void StatusNotifierItem::on_registered(GObject* connection, GAsyncResult* result, gpointer self) {
    GErrorSlot error;
    // Only success matters here, so the reply is released at once.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, error.out());
    if (reply != nullptr) g_variant_unref(reply);
    // A cancelled call belongs to an item that is gone, or to a registration overtaken since.
    if (error && g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    // Any error other than cancellation, a timeout included, counts as not hosted.
    static_cast<StatusNotifierItem*>(self)->hosted(reply != nullptr);
}

void StatusNotifierItem::hosted(bool hosted) {
    // on_hosted is optional; without it the outcome is dropped.
    if (events_.on_hosted) events_.on_hosted(hosted);
}

// --- the item -------------------------------------------------------------------------------------

void StatusNotifierItem::on_item_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                      GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    // Every method is answered with an empty success before it is dispatched, so Scroll and
    // unknown names are accepted and then ignored, and the host never waits on the application's
    // handlers. The coordinates are not used.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string_view name(method);
    // Activate is the primary (left) click, SecondaryActivate the middle one; ContextMenu is
    // the right click of a host that leaves the menu to the item.
    if (name == "Activate") {
        click(item->events_.on_icon, MouseButton::left);
    } else if (name == "SecondaryActivate") {
        click(item->events_.on_icon, MouseButton::middle);
    } else if (name == "ContextMenu") {
        click(item->events_.on_icon, MouseButton::right);
        if (item->events_.on_context_menu) item->events_.on_context_menu();
    }
}

GVariant* StatusNotifierItem::on_item_property(GDBusConnection*, const char*, const char*, const char*,
                                               const char* property, GError** error, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    const std::string_view name(property);
    // Fixed values: the item is always active, has no window, and is not a menu itself, so a host
    // uses Menu for the right click.
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(item->id_.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    // No title, no tooltip, no named icons: the image is the pixmap.
    if (name == "Title" || name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName")
        return g_variant_new_string("");
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), "", "");
    if (name == "IconPixmap") {
        // One pixmap of the converted image: a 16 by 16 icon sends width 16, height 16 and 1024
        // bytes.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item->argb_.data(), item->argb_.size(), 1);
        GVariant* pixmap = g_variant_new("(ii@ay)", item->width_, item->height_, bytes);
        return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
    }
    // Any other name becomes an UnknownProperty error for the caller.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

// --- the menu: the root (id 0) holds the items, ids 1 to n in their order --------------------------

GVariant* StatusNotifierItem::menu_item_properties(int id) const {
    // Callers must pass an id from 0 to the number of items; the item lookup below is not
    // range-checked, which is why on_menu_call checks with known first.
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
        // The root shows its children as a submenu and has no label of its own.
        g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
    } else {
        // Menu ids are offset by one from the item list: id 1 is items[0].
        const MenuItem& item = menu_.items[static_cast<std::size_t>(id - 1)];
        g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(item.text.c_str()));
        g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
        g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&properties);
}

// The menu is one level deep: the root lists every item as a leaf with an empty child array, and
// an item asked for as parent returns itself with no children. For two items, parent 0 gives (0,
// submenu, [(1, ...), (2, ...)]).
GVariant* StatusNotifierItem::menu_layout(int parent) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (parent == 0) {
        for (std::size_t index = 0; index < menu_.items.size(); ++index) {
            const int id = static_cast<int>(index) + 1;
            GVariant* child = g_variant_new("(i@a{sv}@av)", id, menu_item_properties(id),
                                            g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
            g_variant_builder_add(&children, "v", child);
        }
    }
    return g_variant_new("(i@a{sv}@av)", parent, menu_item_properties(parent), g_variant_builder_end(&children));
}

void StatusNotifierItem::menu_event(int id, const char* event) {
    // Only a "clicked" event on an item from 1 to n is passed on; the root and other event kinds
    // are ignored.
    if (std::string_view(event) != "clicked" || id < 1 || static_cast<std::size_t>(id) > menu_.items.size()) return;
    // The handler receives the item's own id from the spec, not the numeric menu id.
    if (events_.on_menu) events_.on_menu(menu_.items[static_cast<std::size_t>(id - 1)].id);
}

void StatusNotifierItem::on_menu_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    const std::string_view name(method);
    // Id 0, the root, counts as known, as does every item id up to the number of items.
    const auto known = [&](int id) { return id >= 0 && static_cast<std::size_t>(id) <= item->menu_.items.size(); };
    const auto no_such_item = [&] {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such menu item");
    };

    if (name == "GetLayout") {
        gint32 parent = 0, depth = 0;
        // The depth and the requested property names are read but not used; the whole layout with
        // all properties is always returned.
        g_variant_get(parameters, "(ii^a&s)", &parent, &depth, nullptr);
        if (!known(parent)) return no_such_item();
        // The revision is always 1, since menu_ is set only at construction.
        return g_dbus_method_invocation_return_value(invocation,
                                                     g_variant_new("(u@(ia{sv}av))", 1u, item->menu_layout(parent)));
    }
    if (name == "GetGroupProperties") {
        GVariantIter* ids = nullptr;
        g_variant_get(parameters, "(ai^a&s)", &ids, nullptr);
        GVariantBuilder found;
        g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
        gint32 id = 0;
        // Unknown ids are left out of the answer instead of failing the whole call.
        while (g_variant_iter_next(ids, "i", &id))
            if (known(id)) g_variant_builder_add(&found, "(i@a{sv})", id, item->menu_item_properties(id));
        g_variant_iter_free(ids);
        return g_dbus_method_invocation_return_value(invocation,
                                                     g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&found)));
    }
    if (name == "GetProperty") {
        gint32 id = 0;
        const char* property = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &property);
        if (!known(id)) return no_such_item();
        // Sinking takes ownership of the floating dictionary, so it can be looked up in and then
        // released.
        GVariant* properties = g_variant_ref_sink(item->menu_item_properties(id));
        GVariant* value = g_variant_lookup_value(properties, property, nullptr);
        g_variant_unref(properties);
        if (value == nullptr)
            return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                         "no property %s", property);
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(@v)", g_variant_new_variant(value)));
    }
    if (name == "Event") {
        gint32 id = 0;
        const char* event = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        // The borrowed event string points into the parameters, which are freed with the
        // invocation once it is answered, so it is copied first.
        const std::string event_id(event);  // the parameters go with the invocation
        if (!known(id)) return no_such_item();
        // Answered before dispatching, so the menu handler cannot delay the host's reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return item->menu_event(id, event_id.c_str());
    }
    if (name == "EventGroup") {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        // Event names are copied for the same reason; valid events are dispatched only after the
        // reply has been sent.
        std::vector<std::pair<int, std::string>> chosen;
        gint32 id = 0;
        const char* event = nullptr;
        // Unknown ids go into idErrors, while the valid events in the same group are still
        // handled.
        while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
            if (known(id)) chosen.emplace_back(id, event);
            else g_variant_builder_add(&errors, "i", id);
        }
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
        for (const auto& [chosen_id, chosen_event] : chosen) item->menu_event(chosen_id, chosen_event.c_str());
        return;
    }
    // The menu never needs refreshing before it opens: AboutToShow answers false, and
    // AboutToShowGroup reports no updates and no errors.
    if (name == "AboutToShow") return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    if (name == "AboutToShowGroup")
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                      g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    // Unlike the item interface, which accepts any method, the menu interface answers an unknown
    // method with an error.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                          method);
}

GVariant* StatusNotifierItem::on_menu_property(GDBusConnection*, const char*, const char*, const char*,
                                               const char* property, GError** error, gpointer) {
    const std::string_view name(property);
    // The dbusmenu protocol version this menu reports; the menu is always left-to-right, normal
    // and uses no icon theme paths.
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

}  // namespace qv::runtime::gtk
