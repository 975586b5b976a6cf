#pragma once
// ASCII character tests shared by the page scanners (inline script hashes, page policy). HTML and
// policy text is matched without regard to the locale.

namespace qv::config {

/// HTML whitespace: space, tab, line feed, carriage return, form feed.
constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace qv::config
