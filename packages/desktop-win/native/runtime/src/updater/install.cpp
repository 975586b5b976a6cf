#include "runtime/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/os_error.hpp"
#include "runtime/unique_fd.hpp"

namespace qv::runtime::updater {

namespace {

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return fail(os_error_text(errno));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

Result<void> replace_program_file(const std::filesystem::path& program, std::span<const std::uint8_t> bytes) {
    const std::string prefix = "The update could not be installed in " + program.parent_path().string() + ": ";
    struct stat old{};
    if (::stat(program.c_str(), &old) != 0) return fail(prefix + "the program file: " + os_error_text(errno));

    std::string temp = (program.parent_path() / ("." + program.filename().string() + ".update-XXXXXX")).string();
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return fail(prefix + os_error_text(errno));
    const auto discard = [&](const std::string& reason) {
        ::unlink(temp.c_str());
        return fail(prefix + reason);
    };
    if (auto written = write_all(fd.get(), bytes); !written) return discard(written.error());
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return discard(os_error_text(errno));
    if (::fsync(fd.get()) != 0) return discard(os_error_text(errno));
    fd.reset();
    if (::rename(temp.c_str(), program.c_str()) != 0) return discard(os_error_text(errno));

    // The rename itself reaches the disk with the folder.
    UniqueFd folder(::open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return {};
}

}  // namespace qv::runtime::updater
