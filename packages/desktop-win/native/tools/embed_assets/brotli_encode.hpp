#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qv::tools {

/// One Brotli stream at the best quality, its window sized to the file.
std::expected<std::string, std::string> brotli_compress(std::string_view bytes);

}  // namespace qv::tools
