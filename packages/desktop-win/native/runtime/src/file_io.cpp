#include "runtime/file_io.hpp"

#include "runtime/unique_fd.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::runtime {
namespace {

std::unexpected<std::error_code> os_failure(int errno_value) {
    return std::unexpected(std::error_code(errno_value, std::system_category()));
}

bool is_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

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

}  // namespace

std::expected<void, std::error_code> make_private_folders(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    int error = errno;
    if (error == ENOENT) {
        const auto parent = folder.parent_path();
        if (parent.empty() || parent == folder) return os_failure(error);
        if (auto made = make_private_folders(parent); !made) return made;
        if (::mkdir(folder.c_str(), 0700) == 0) return {};
        error = errno;
    }
    if (error == EEXIST) {
        if (is_folder(folder)) return {};
        return os_failure(ENOTDIR);
    }
    return os_failure(error);
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& folder,
                                                          std::string_view name,
                                                          std::span<const std::uint8_t> bytes,
                                                          Placement placement) {
    // A unique hidden name per write, so overlapping writers never share a temporary file.
    std::string temporary = (folder / ("." + std::string(name) + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));  // mkostemp creates the file 0600
    if (!fd) return os_failure(errno);

    const std::filesystem::path target = folder / name;
    int error = write_all(fd.get(), bytes);
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    if (error == 0) error = fd.close();
    if (error == 0) {
        if (placement == Placement::replace_existing) {
            if (::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
        } else if (::link(temporary.c_str(), target.c_str()) != 0) {  // link never replaces
            error = errno;
        } else {
            ::unlink(temporary.c_str());
        }
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return os_failure(error);
    }
    flush_folder(folder);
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
        if (content.size() + static_cast<std::uint64_t>(got) > max_bytes) return os_failure(EFBIG);
        content.insert(content.end(), chunk, chunk + got);
    }
}

}  // namespace qv::runtime
