/*
 * POSIX file helpers for private data. They create owner-only folders along with missing parents,
 * write a file through a hidden temporary in the same folder, remove temporaries left by
 * interrupted writes, and read a descriptor up to a size cap. Errors come back as system-category
 * std::error_code values built from errno. write_file_atomically and remove_stale_temporaries
 * agree on the temporary name: a dot, the target name, a dot and six characters. The cleanup
 * therefore removes only files that the writer could have left.
 */
#include "runtime/file_io.hpp"

#include "runtime/unique_fd.hpp"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::runtime {
namespace {

std::unexpected<std::error_code> os_failure(int errno_value) {
    return std::unexpected(std::error_code(errno_value, std::system_category()));
}

bool is_folder(const std::filesystem::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Loops because write may take fewer bytes than offered, and retries on EINTR. Returns 0, or the
// errno of the first real failure.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

// Makes a finished rename or link survive a power loss. Only an aid: the new name is in place
// whether or not this works, so its failure must not be reported as a failed write.
void flush_folder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

// A unique hidden name per write, so overlapping writers never share a temporary file.
constexpr std::string_view temporary_suffix = ".XXXXXX";
std::string temporary_prefix(std::string_view name) { return "." + std::string(name); }

struct DirCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

std::expected<void, std::error_code> make_private_folders(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    int error = errno;
    if (error == ENOENT) {
        const auto parent = folder.parent_path();
        // Stops the recursion at a path with no further parent, such as the root, instead of
        // looping.
        if (parent.empty() || parent == folder) return os_failure(error);
        if (auto made = make_private_folders(parent); !made) return made;
        if (::mkdir(folder.c_str(), 0700) == 0) return {};
        error = errno;
    }
    // EEXIST counts as success only for a folder, which also covers another process creating it in
    // between. A file of that name gives ENOTDIR.
    if (error == EEXIST) {
        if (is_folder(folder)) return {};
        return os_failure(ENOTDIR);
    }
    return os_failure(error);
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& folder, std::string_view name,
                                                           std::span<const std::uint8_t> bytes, Placement placement,
                                                           mode_t mode) {
    // For name "data.bin" the template is ".data.bin.XXXXXX" in the target folder, so the final
    // rename stays within one filesystem.
    std::string temporary = (folder / (temporary_prefix(name) + std::string(temporary_suffix))).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));  // mkostemp creates the file 0600
    if (!fd) return os_failure(errno);

    const std::filesystem::path target = folder / name;
    int error = ::fchmod(fd.get(), mode) == 0 ? 0 : errno;
    if (error == 0) error = write_all(fd.get(), bytes);
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    if (error == 0) error = fd.close();
    if (error == 0) {
        // replace_existing renames over any old file. Otherwise link fails with EEXIST when the
        // target exists and leaves it untouched; on success the temporary name is removed.
        if (placement == Placement::replace_existing) {
            if (::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
        } else if (::link(temporary.c_str(), target.c_str()) != 0) {  // link never replaces
            error = errno;
        } else {
            ::unlink(temporary.c_str());
        }
    }
    // Any failure removes the temporary, so no partial file stays behind under the hidden name.
    if (error != 0) {
        ::unlink(temporary.c_str());
        return os_failure(error);
    }
    flush_folder(folder);
    return {};
}

std::expected<void, std::error_code> remove_stale_temporaries(const std::filesystem::path& folder,
                                                              std::string_view name) {
    std::unique_ptr<DIR, DirCloser> listing(::opendir(folder.c_str()));
    if (!listing) return os_failure(errno);
    const std::string prefix = temporary_prefix(name);
    const int folder_fd = ::dirfd(listing.get());
    // readdir returns null both at the end and on error, so errno is cleared before each call to
    // tell the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view entry_name(entry->d_name);
        // Exactly the shape mkostemp gives the template: the prefix, a dot, six characters.
        if (entry_name.size() != prefix.size() + temporary_suffix.size() || !entry_name.starts_with(prefix) ||
            entry_name[prefix.size()] != '.')
            continue;
        struct stat info{};
        // Only regular files are removed, and links are not followed. ENOENT is ignored because
        // the file may already be gone.
        if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            ::unlinkat(folder_fd, entry->d_name, 0) != 0 && errno != ENOENT)
            return os_failure(errno);
        errno = 0;
    }
    if (errno != 0) return os_failure(errno);
    return {};
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_to_end(int fd, std::uint64_t max_bytes) {
    std::vector<std::uint8_t> content;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (got == 0) return content;
        // The cap is checked before appending, so content never exceeds max_bytes. With max_bytes
        // 0, any non-empty input fails with EFBIG.
        if (content.size() + static_cast<std::uint64_t>(got) > max_bytes) return os_failure(EFBIG);
        content.insert(content.end(), chunk, chunk + got);
    }
}

}  // namespace qv::runtime
