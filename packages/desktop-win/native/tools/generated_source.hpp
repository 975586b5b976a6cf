#pragma once
// Helpers shared by the generators that write C++ sources.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::tools {

/// Bytes as adjacent C++ string literals, one line each, for any content (NUL and non-UTF-8 too).
std::string cpp_string_literal(std::string_view bytes);

/// Writes `text` to `path` through a temporary file, so a failed run leaves no half-written source.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view text);

/// Reads a whole file.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace qv::tools
