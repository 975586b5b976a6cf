#pragma once
// Lookup and decompression of single entries of an embedded table.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/embedded_assets.hpp"

namespace qv::config {

/// The entry with exactly this key, or null.
const EmbeddedFile* find_file(EmbeddedTable table, std::string_view key);

/// The entry's bytes; an error text when its stream is corrupt or does not hold exactly `size` bytes.
std::expected<std::vector<std::uint8_t>, std::string> decompress(const EmbeddedFile& file);

}  // namespace qv::config
