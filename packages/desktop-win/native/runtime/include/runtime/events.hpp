#pragma once
// The event plugin's bookkeeping: who listens to which event, in pages and natively. Thread-safe.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace qv::runtime {

/// Event names: non-empty, letters, digits, '-', '/', ':' and '_' only.
Result<void> validate_event_name(std::string_view event);

class EventRegistry {
public:
    using NativeListener = std::function<void(const Json& payload)>;

    struct PageListener {
        std::uint64_t id;
        std::string event;
        std::string window_label;
        /// The page's callback id (from transformCallback).
        std::int64_t handler;
    };

    /// Registers a page's callback; returns the event id the page uses to unlisten.
    std::uint64_t listen_page(std::string_view event, std::string_view window_label, std::int64_t handler);
    std::uint64_t listen_native(std::string_view event, NativeListener listener);
    /// Removes a listener of either kind; false when there was none.
    bool unlisten(std::string_view event, std::uint64_t id);
    /// Drops every page listener of a window (its page changed or it closed).
    void clear_window(std::string_view window_label);

    std::vector<PageListener> page_listeners(std::string_view event) const;
    std::vector<NativeListener> native_listeners(std::string_view event) const;

private:
    mutable std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::vector<PageListener> pages_;
    std::map<std::uint64_t, std::pair<std::string, NativeListener>> natives_;
};

}  // namespace qv::runtime
