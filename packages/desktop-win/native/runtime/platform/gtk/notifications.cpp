// Desktop notifications through libnotify, on the session bus's notification daemon.

#include <libnotify/notify.h>

#include "desktop.hpp"
#include "glib_ptr.hpp"
#include "runtime/gtk.hpp"

namespace qv::runtime::gtk {

// Each call shows one notification while holding notify_mutex_, which also covers libnotify's
// one-time start, so two first calls cannot both start it.
Result<void> GtkDesktop::show_notification(const DesktopNotification& notification) {
    std::lock_guard lock(notify_mutex_);
    // libnotify is started lazily under app_name_ on the first notification; a failed start is
    // reported, and the next call tries again.
    if (!notify_is_initted() && !notify_init(app_name_.c_str()))
        return fail("Desktop notifications are not available: libnotify could not start");
    const auto shown = GRef<NotifyNotification>::adopt(notify_notification_new(
        notification.title.c_str(), notification.body.empty() ? nullptr : notification.body.c_str(), nullptr));
    GErrorSlot error;
    if (!notify_notification_show(shown.get(), error.out()))
        return fail(std::string("The desktop notification could not be shown: ") + error.message());
    return {};
}

std::shared_ptr<Desktop> make_desktop(std::string app_name) {
    return std::make_shared<GtkDesktop>(std::move(app_name));
}

}  // namespace qv::runtime::gtk
