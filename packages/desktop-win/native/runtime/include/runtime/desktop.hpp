#pragma once
// What the plugins ask of the user's desktop beyond windows: opening an address with the system's
// default handler and showing a desktop notification. A platform backend provides it.

#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace qv::runtime {

struct DesktopNotification {
    std::string title;
    std::string body;
};

/// Thread-safe; the calls may block (they talk to other processes), so plugins make them off the loop.
class Desktop {
public:
    virtual ~Desktop() = default;
    /// Hands `uri` to the handler the user chose for its scheme. No shell ever parses it.
    virtual Result<void> open_with_default_handler(std::string_view uri) = 0;
    virtual Result<void> show_notification(const DesktopNotification& notification) = 0;
};

}  // namespace qv::runtime
