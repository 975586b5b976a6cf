#pragma once
// The URL check of plugins whose scope entries are {"url": "<glob>"} (the opener's open-URL).

#include <string_view>

#include "runtime/acl.hpp"

namespace qv::runtime::acl {

/// True when the text holds a blank or an ASCII control character: a handler given such an address
/// might read a second target after it.
bool has_blank_or_control(std::string_view text);

/// True when an allow entry's `url` pattern matches the URL and no deny entry's does. A URL
/// containing whitespace or control characters is never allowed.
bool url_in_scope(const Scope& scope, std::string_view url);

}  // namespace qv::runtime::acl
