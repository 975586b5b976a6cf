#pragma once
// The setup step's share of deep links: registering the URL scheme and listening for opened URLs.

#include "runtime/app.hpp"

namespace qv::app {

/// Registers the configuration's URL schemes for the current user and writes how it went to
/// standard error ("[deep-link] register_all succeeded for quorvane:// scheme", or
/// "[deep-link] register_all failed: " and the reason). Never ends start-up.
void register_url_schemes(runtime::AppHandle& app);

/// Installs the listener for URLs the program is asked to open, for the life of the process.
void install_open_url_listener(runtime::AppHandle& app);

}  // namespace qv::app
