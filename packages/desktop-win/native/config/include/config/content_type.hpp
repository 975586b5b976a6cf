#pragma once

#include <string_view>

namespace qv::config {

/// The MIME type for a served file, from its name's extension (ASCII case-insensitive);
/// "application/octet-stream" when the extension is unknown or missing.
std::string_view content_type_for(std::string_view file_name);

}  // namespace qv::config
