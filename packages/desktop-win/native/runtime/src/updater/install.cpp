/*
 * Replaces a program file in place by writing the new contents to a hidden file beside it and
 * renaming that file over the original. StagedProgram::begin creates the staged file with the
 * program's permission bits, write appends to it, and commit flushes it, renames it over the
 * program and flushes the folder. Until commit succeeds, the destructor deletes the staged file,
 * so any failure leaves the old program untouched. replace_program_file runs those three steps in
 * order, and remove_stale_updates deletes staged files that an earlier run left behind.
 */
#include "runtime/updater/install.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "runtime/os_error.hpp"

namespace qv::runtime::updater {

namespace {

constexpr std::string_view kStagedSuffix = ".update-";
constexpr std::size_t kRandomPart = 6;  // mkostemp's XXXXXX

// The name is shared by begin and remove_stale_updates: for a program named app it is
// ".app.update-", and mkostemp appends its six random characters to it.
std::string staged_prefix(const std::filesystem::path& program) {
    return "." + program.filename().string() + std::string(kStagedSuffix);
}

}  // namespace

StagedProgram::StagedProgram(std::filesystem::path program, std::filesystem::path temporary, UniqueFd fd,
                             std::string prefix)
    : program_(std::move(program)), temporary_(std::move(temporary)), fd_(std::move(fd)), prefix_(std::move(prefix)) {}

StagedProgram::StagedProgram(StagedProgram&& other) noexcept
    : program_(std::move(other.program_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::move(other.fd_)),
      prefix_(std::move(other.prefix_)) {}

StagedProgram::~StagedProgram() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

Result<StagedProgram> StagedProgram::begin(const std::filesystem::path& program) {
    std::string prefix = "The update could not be installed in " + program.parent_path().string() + ": ";
    struct stat old{};
    if (::stat(program.c_str(), &old) != 0) return fail(prefix + "the program file: " + os_error_text(errno));
    std::string temporary = (program.parent_path() / (staged_prefix(program) + std::string(kRandomPart, 'X'))).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return fail(prefix + os_error_text(errno));
    StagedProgram staged(program, temporary, std::move(fd), std::move(prefix));
    // Gives the staged file the program's permission bits (e.g. 0755) so the renamed file stays
    // executable; on failure, the local staged object's destructor removes the file just created.
    if (::fchmod(staged.fd_.get(), old.st_mode & 07777) != 0) return fail(staged.prefix_ + os_error_text(errno));
    return staged;
}

Result<void> StagedProgram::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes would otherwise loop forever, so it is reported as EIO.
        if (written <= 0) return fail(prefix_ + os_error_text(written < 0 ? errno : EIO));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> StagedProgram::commit() {
    // The contents reach the disk before the rename, so a crash cannot leave the program's name
    // pointing at a partly written file.
    if (::fsync(fd_.get()) != 0) return fail(prefix_ + os_error_text(errno));
    if (const int error = fd_.close(); error != 0) return fail(prefix_ + os_error_text(error));
    if (::rename(temporary_.c_str(), program_.c_str()) != 0) return fail(prefix_ + os_error_text(errno));
    // From here the path names the installed program, so the destructor must no longer unlink it.
    temporary_.clear();
    // The rename itself reaches the disk with the folder.
    UniqueFd folder(::open(program_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return {};
}

Result<void> replace_program_file(const std::filesystem::path& program, std::span<const std::uint8_t> bytes) {
    auto staged = StagedProgram::begin(program);
    if (!staged) return fail(staged.error());
    if (auto written = staged->write(bytes); !written) return written;
    return staged->commit();
}

void remove_stale_updates(const std::filesystem::path& program) {
    struct DirCloser {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, DirCloser> listing(::opendir(program.parent_path().c_str()));
    if (!listing) return;
    const std::string prefix = staged_prefix(program);
    const int folder_fd = ::dirfd(listing.get());
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        // Only names of exactly the staged length that start with the staged prefix match, so the
        // program itself and unrelated files are left alone.
        if (name.size() != prefix.size() + kRandomPart || !name.starts_with(prefix)) continue;
        struct stat info{};
        // Not following links and checking the owner limits deletion to regular files that this
        // user created.
        if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::getuid())
            ::unlinkat(folder_fd, entry->d_name, 0);
    }
}

}  // namespace qv::runtime::updater
