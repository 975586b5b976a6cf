#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::config {

/// One CSP hash source ("'sha256-<Base64>'") per inline <script> element of an HTML page, in
/// document order. Scripts with a `src` attribute are external and have none.
std::vector<std::string> inline_script_hashes(std::string_view html);

/// The CSP hash source of one script text.
std::string script_hash_source(std::string_view script);

}  // namespace qv::config
