#pragma once
// The shell's own plugins, present in every application without registration.

#include <memory>

#include "runtime/app.hpp"
#include "runtime/events.hpp"

namespace qv::runtime::detail {

/// `listen`, `unlisten`, `emit`, `emit_to`. Page listeners are kept in `events`.
std::unique_ptr<Plugin> event_plugin(EventRegistry& events);

/// The window operations, each on the window named by `label` (the calling window when absent).
std::unique_ptr<Plugin> window_plugin();

}  // namespace qv::runtime::detail
