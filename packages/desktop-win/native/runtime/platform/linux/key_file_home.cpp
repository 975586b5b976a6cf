#include "runtime/data_protection/key_file_home.hpp"

#include "runtime/file_io.hpp"
#include "runtime/log.hpp"
#include "runtime/os_error.hpp"
#include "runtime/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::runtime {
namespace {

std::string octal_mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

/// Which file a look-up saw, so that only that file is ever moved aside.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

/// A key file that cannot be used. `untrusted` when it can never give this user's key (a link, the
/// wrong size, open to others): it cannot decrypt anything, so a new key may take its place. The
/// text names the file but never its folder, as it reaches the page.
struct KeyFileProblem {
    std::string text;
    bool untrusted = false;
    std::optional<FileIdentity> identity;
};

std::unexpected<KeyFileProblem> problem(std::string text) {
    return std::unexpected(KeyFileProblem{std::move(text), false, std::nullopt});
}

// Why a key file must not be used, or nullopt when it may.
std::optional<std::string> refusal(const struct stat& info, const std::string& name) {
    if (!S_ISREG(info.st_mode)) return "key file " + name + " is not a regular file; refusing to use it";
    if (info.st_uid != ::geteuid())
        return "key file " + name + " is not owned by this user (owner uid " + std::to_string(info.st_uid) +
               "); refusing to use it";
    if ((info.st_mode & 077) != 0)
        return "key file " + name + " is open to other users (mode " + octal_mode(info.st_mode) +
               "); refusing to use it";
    if (info.st_size != static_cast<off_t>(SecretKey::size))
        return "key file " + name + " is damaged (" + std::to_string(info.st_size) + " bytes, expected " +
               std::to_string(SecretKey::size) + ")";
    return std::nullopt;
}

using KeyRead = std::expected<std::optional<SecretKey>, KeyFileProblem>;

KeyRead read_key(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // No symbolic links, and no blocking on a pipe put in the file's place.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
        const int error = errno;
        if (error == ENOENT) return std::nullopt;
        // A link: whatever it points at is not our key file.
        return std::unexpected(
            KeyFileProblem{"cannot open key file " + name + ": " + os_error_text(error), error == ELOOP, std::nullopt});
    }
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return problem("cannot inspect key file " + name + ": " + os_error_text(errno));
    const FileIdentity identity{info.st_dev, info.st_ino};
    if (auto refused = refusal(info, name)) return std::unexpected(KeyFileProblem{*refused, true, identity});

    auto content = read_to_end(fd.get(), SecretKey::size);
    if (!content) return problem("cannot read key file " + name + ": " + os_error_text(content.error().value()));
    std::optional<SecretKey> key;
    if (content->size() == SecretKey::size) {
        key.emplace();
        std::ranges::copy(*content, key->bytes().begin());
    }
    sodium_memzero(content->data(), content->size());
    if (!key)
        return std::unexpected(
            KeyFileProblem{"key file " + name + " is damaged (it changed while being read)", true, identity});
    return key;
}

// Renames the unusable key file to <name>.damaged-<n> (the first free n), kept for inspection, and
// says so in one log line. Nothing is moved when the file in place is no longer the one that was
// found unusable: another process has replaced it meanwhile, and the caller reads it again.
std::expected<void, std::string> move_aside(const std::filesystem::path& path, const KeyFileProblem& found) {
    struct stat now{};
    if (::lstat(path.c_str(), &now) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected("cannot inspect key file " + path.filename().string() + ": " + os_error_text(errno));
    }
    if (found.identity && !(FileIdentity{now.st_dev, now.st_ino} == *found.identity)) return {};

    for (int n = 1; n <= 1000; ++n) {
        const std::string aside = path.filename().string() + ".damaged-" + std::to_string(n);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, (path.parent_path() / aside).c_str(), RENAME_NOREPLACE) ==
            0) {
            log::line("[session] " + found.text + "; it is kept as " + aside + " and a new key takes its place");
            return {};
        }
        if (errno == ENOENT) return {};
        if (errno != EEXIST)
            return std::unexpected(found.text + "; it could not be moved aside: " + os_error_text(errno));
    }
    return std::unexpected(found.text + "; it could not be moved aside: too many damaged key files are kept");
}

class KeyFileHome final : public KeyHome {
public:
    KeyFileHome(FolderResolver data_home, std::string application)
        : data_home_(std::move(data_home)), application_(std::move(application)) {}

    std::expected<std::optional<SecretKey>, std::string> find_key() override {
        auto folder = data_home_();
        if (!folder) return std::unexpected("no folder for the key file: " + folder.error());
        // A look-up only reports an unusable key file; replacing it is left to the next save.
        auto found = read_key(key_file_path(*folder, application_));
        if (!found) return std::unexpected(std::move(found.error().text));
        return std::move(*found);
    }

    std::expected<SecretKey, std::string> find_or_create_key() override {
        auto folder = data_home_();
        if (!folder) return std::unexpected("no folder for the key file: " + folder.error());
        const auto path = key_file_path(*folder, application_);
        // One creator at a time in this process; other processes are met by link() below and by
        // move_aside's check of which file it moves.
        static std::mutex creating;
        std::scoped_lock lock(creating);

        auto found = read_key(path);
        if (!found && found.error().untrusted) {
            if (auto moved = move_aside(path, found.error()); !moved) return std::unexpected(moved.error());
            found = read_key(path);
        }
        if (!found) return std::unexpected(std::move(found.error().text));
        if (*found) return std::move(**found);

        auto key = SecretKey::random();
        if (!key) return std::unexpected(key.error());
        if (auto made = make_private_folders(*folder); !made)
            return std::unexpected("cannot create the key file's folder: " + os_error_text(made.error().value()));
        const std::string name = path.filename().string();
        const auto written = write_file_atomically(*folder, name, key->bytes(), Placement::keep_existing);
        if (written) return std::move(*key);
        if (written.error().value() != EEXIST)
            return std::unexpected("cannot create key file " + name + ": " + os_error_text(written.error().value()));

        // Another process created the key first: everyone must use that one.
        auto theirs = read_key(path);
        if (!theirs) return std::unexpected(std::move(theirs.error().text));
        if (!*theirs) return std::unexpected("key file " + name + " vanished while it was being created");
        return std::move(**theirs);
    }

private:
    FolderResolver data_home_;
    std::string application_;
};

}  // namespace

std::filesystem::path key_file_path(const std::filesystem::path& data_home, std::string_view application) {
    return data_home / (std::string(application) + ".key");
}

std::unique_ptr<KeyHome> make_key_file_home(FolderResolver data_home, std::string application) {
    return std::make_unique<KeyFileHome>(std::move(data_home), std::move(application));
}

}  // namespace qv::runtime
