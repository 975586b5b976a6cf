#pragma once
// Internal to the GTK backend: the desktop services plugins use (see runtime/desktop.hpp).

#include <mutex>
#include <string>

#include "runtime/desktop.hpp"

namespace qv::runtime::gtk {

class GtkDesktop final : public Desktop {
public:
    explicit GtkDesktop(std::string app_name) : app_name_(std::move(app_name)) {}

    /// default_handler.cpp
    Result<void> open_with_default_handler(std::string_view uri) override;
    /// notifications.cpp
    Result<void> show_notification(const DesktopNotification& notification) override;

private:
    std::string app_name_;
    /// libnotify keeps process-wide state: one notification at a time.
    std::mutex notify_mutex_;
};

}  // namespace qv::runtime::gtk
