/*
 * Validates event names and keeps the registry of page and native listeners under one mutex. Both
 * kinds draw ids from one counter, so an id names at most one listener of either kind. Lookups
 * return copies, so callers can invoke listeners after the lock is released.
 */
#include "runtime/events.hpp"

#include <algorithm>

namespace qv::runtime {

// "app:ready" passes and "my event" fails at the space; the empty name is refused before the loop.
Result<void> validate_event_name(std::string_view event) {
    if (event.empty()) return fail("event name must not be empty");
    for (char c : event) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
                  c == ':' || c == '_';
        if (!ok)
            return fail("invalid event name `" + std::string(event) +
                        "`: only letters, digits, '-', '/', ':' and '_' are allowed");
    }
    return {};
}

std::uint64_t EventRegistry::listen_page(std::string_view event, std::string_view window_label, std::int64_t handler) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = next_id_++;
    pages_.push_back({id, std::string(event), std::string(window_label), handler});
    return id;
}

std::uint64_t EventRegistry::listen_native(std::string_view event, NativeListener listener) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = next_id_++;
    natives_.emplace(id, std::pair{std::string(event), std::move(listener)});
    return id;
}

// A listener is removed only when both id and event match. Pages are searched first, then natives,
// and false means nothing matched.
bool EventRegistry::unlisten(std::string_view event, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto page = std::ranges::find_if(pages_, [&](const PageListener& l) { return l.id == id && l.event == event; });
    if (page != pages_.end()) {
        pages_.erase(page);
        return true;
    }
    auto native = natives_.find(id);
    if (native != natives_.end() && native->second.first == event) {
        natives_.erase(native);
        return true;
    }
    return false;
}

// Drops every page listener of one window and leaves native listeners alone.
void EventRegistry::clear_window(std::string_view window_label) {
    std::lock_guard lock(mutex_);
    std::erase_if(pages_, [&](const PageListener& l) { return l.window_label == window_label; });
}

std::vector<EventRegistry::PageListener> EventRegistry::page_listeners(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<PageListener> found;
    for (const auto& l : pages_)
        if (l.event == event) found.push_back(l);
    return found;
}

std::vector<EventRegistry::NativeListener> EventRegistry::native_listeners(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<NativeListener> found;
    // natives_ is keyed by id, so finding an event's listeners means scanning every entry.
    for (const auto& [id, entry] : natives_)
        if (entry.first == event) found.push_back(entry.second);
    return found;
}

}  // namespace qv::runtime
