#pragma once
// Plugins the program registers by name, in its own order (see main.cpp). The event and window
// plugins belong to the shell itself and need no registration.

#include <memory>
#include <string_view>

#include "runtime/app.hpp"
#include "runtime/desktop.hpp"

namespace qv::runtime {

/// `open` {path}: opens a mail, telephone or web address with the system's default handler, when
/// it matches `open_pattern` (a regular expression in the common subset of ECMAScript and RE2) and
/// holds no blank or control character.
std::unique_ptr<Plugin> shell_plugin(std::shared_ptr<Desktop> desktop, std::string_view open_pattern);

/// `open_url` {url}: as the shell's open, limited by the opener's URL scope in the command table.
std::unique_ptr<Plugin> opener_plugin(std::shared_ptr<Desktop> desktop);

/// `is_permission_granted` (always true: the desktop asks no permission), `request_permission`
/// ("granted"), `notify` {options: {title, body?}}.
std::unique_ptr<Plugin> notification_plugin(std::shared_ptr<Desktop> desktop);

}  // namespace qv::runtime
