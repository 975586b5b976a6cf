#pragma once
// Registering the program as the user's handler of its URL schemes, the freedesktop way: a desktop
// entry in $XDG_DATA_HOME/applications naming the schemes as x-scheme-handler types, made the
// default in the user's mimeapps.list (the entry `xdg-mime default` writes), and the desktop
// database refreshed when its tool is installed. Rewritten at every start, so a moved program is
// found at its new path.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace qv::runtime {

struct SchemeHandler {
    /// The application identifier: the entry is "<identifier>.desktop".
    std::string identifier;
    /// The name desktops show for the entry.
    std::string name;
    /// The program the link is given to, as its only argument.
    std::filesystem::path program;
};

/// The Exec value: the program, quoted only when it holds a character the desktop entry format
/// reserves (a bare path is what every launcher, xdg-open's generic mode included, can run), then
/// "%u". An error for a path no desktop entry can express (control characters, not UTF-8).
Result<std::string> desktop_exec_line(const std::filesystem::path& program);

/// The whole desktop entry for `schemes`.
Result<std::string> desktop_entry_text(const SchemeHandler& handler, const std::vector<std::string>& schemes);

/// `mimeapps` (a mimeapps.list's text, possibly empty) with `mime_type` made to open with
/// `desktop_id` in [Default Applications], read and written as GLib's key-file reader (what GIO
/// reads the defaults with) does, so GIO then names `desktop_id` first; comments and the order of
/// groups and lines are kept. The same text when GIO already names `desktop_id` first; an error for
/// a text GLib cannot read, which is left as it is.
Result<std::string> with_default_application(std::string_view mimeapps, std::string_view mime_type,
                                             std::string_view desktop_id);

/// Writes the entry and the defaults for the user whose folders the environment names
/// ($XDG_DATA_HOME, $XDG_CONFIG_HOME, else under $HOME), then refreshes the desktop database.
Result<void> register_url_schemes(const SchemeHandler& handler, const std::vector<std::string>& schemes);

}  // namespace qv::runtime
