#pragma once
// Putting a verified release in place of the program file.

#include <filesystem>
#include <span>

#include "runtime/result.hpp"

namespace qv::runtime::updater {

/// Writes `bytes` to a new file beside `program`, with the program's mode bits, flushes it to
/// disk and renames it over `program` in one step: until then the old file stays as it was, and a
/// failure on the way removes the new file and leaves the old one untouched.
Result<void> replace_program_file(const std::filesystem::path& program, std::span<const std::uint8_t> bytes);

}  // namespace qv::runtime::updater
