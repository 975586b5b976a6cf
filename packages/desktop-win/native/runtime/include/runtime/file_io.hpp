#pragma once
// File steps that must not leave half-done results: user-only folders, whole-file replacement,
// bounded reads. Failures carry the operating system's error code.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace qv::runtime {

/// Creates `folder` and every missing parent with owner-only permissions (0700). Folders that
/// already exist are left as they are; a path part that is not a folder fails with ENOTDIR.
std::expected<void, std::error_code> make_private_folders(const std::filesystem::path& folder);

enum class Placement {
    replace_existing,  ///< the new file takes the place of any file of that name
    keep_existing,     ///< fail with EEXIST when a file of that name exists
};

/// Writes `bytes` to a fresh temporary file in `folder` with the permission bits `mode` (owner-only
/// by default), flushes it to disk and then gives it the name `name` in one step, so a reader sees
/// either the old file or the whole new one. On failure the temporary file is removed and an
/// existing file is untouched.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& folder, std::string_view name,
                                                           std::span<const std::uint8_t> bytes, Placement placement,
                                                           mode_t mode = 0600);

/// Removes the temporary files that write_file_atomically leaves for `name` in `folder` when the
/// process is killed part way. Only safe while no write of that name is under way.
std::expected<void, std::error_code> remove_stale_temporaries(const std::filesystem::path& folder,
                                                              std::string_view name);

/// Reads `fd` to its end. Fails with EFBIG as soon as more than `max_bytes` arrive, so an
/// unexpectedly large file is never held in memory whole.
std::expected<std::vector<std::uint8_t>, std::error_code> read_to_end(int fd, std::uint64_t max_bytes);

}  // namespace qv::runtime
