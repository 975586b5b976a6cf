#pragma once
// Pattern match where `*` stands for any run of characters (empty included) and every other
// character stands for itself. Used for window-label patterns and URL-scope patterns alike.

#include <string_view>

namespace qv::runtime {

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace qv::runtime
