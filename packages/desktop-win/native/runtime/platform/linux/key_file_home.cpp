#include "runtime/data_protection/key_file_home.hpp"

#include "runtime/file_io.hpp"
#include "runtime/os_error.hpp"
#include "runtime/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// Why a key file must not be used, or nullopt when it may.
std::optional<std::string> refusal(const struct stat& info, const std::string& shown_path) {
    if (!S_ISREG(info.st_mode)) return "key file " + shown_path + " is not a regular file; refusing to use it";
    if (info.st_uid != ::geteuid())
        return "key file " + shown_path + " is not owned by this user (owner uid " + std::to_string(info.st_uid) +
               "); refusing to use it";
    if ((info.st_mode & 077) != 0)
        return "key file " + shown_path + " is open to other users (mode " + octal_mode(info.st_mode) +
               "); refusing to use it";
    if (info.st_size != static_cast<off_t>(SecretKey::size))
        return "key file " + shown_path + " is damaged (" + std::to_string(info.st_size) + " bytes, expected " +
               std::to_string(SecretKey::size) + ")";
    return std::nullopt;
}

class KeyFileHome final : public KeyHome {
public:
    KeyFileHome(FolderResolver data_home, std::string application)
        : data_home_(std::move(data_home)), application_(std::move(application)) {}

    std::expected<std::optional<SecretKey>, std::string> find_key() override {
        auto folder = data_home_();
        if (!folder) return std::unexpected("no folder for the key file: " + folder.error());
        return read_key(key_file_path(*folder, application_));
    }

    std::expected<SecretKey, std::string> find_or_create_key() override {
        auto folder = data_home_();
        if (!folder) return std::unexpected("no folder for the key file: " + folder.error());
        const auto path = key_file_path(*folder, application_);
        auto found = read_key(path);
        if (!found) return std::unexpected(found.error());
        if (*found) return std::move(**found);

        auto key = SecretKey::random();
        if (!key) return std::unexpected(key.error());
        if (auto made = make_private_folders(*folder); !made)
            return std::unexpected("cannot create folder " + folder->string() + ": " + os_error_text(made.error().value()));
        const auto written = write_file_atomically(*folder, path.filename().string(), key->bytes(), Placement::keep_existing);
        if (written) return std::move(*key);
        if (written.error().value() != EEXIST)
            return std::unexpected("cannot create key file " + path.string() + ": " + os_error_text(written.error().value()));

        // Another process created the key first: everyone must use that one.
        auto theirs = read_key(path);
        if (!theirs) return std::unexpected(theirs.error());
        if (!*theirs) return std::unexpected("key file " + path.string() + " vanished while it was being created");
        return std::move(**theirs);
    }

private:
    static std::expected<std::optional<SecretKey>, std::string> read_key(const std::filesystem::path& path) {
        // No symbolic links, and no blocking on a pipe put in the file's place.
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd) {
            if (errno == ENOENT) return std::nullopt;
            return std::unexpected("cannot open key file " + path.string() + ": " + os_error_text(errno));
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0)
            return std::unexpected("cannot inspect key file " + path.string() + ": " + os_error_text(errno));
        if (auto refused = refusal(info, path.string())) return std::unexpected(*refused);

        auto content = read_to_end(fd.get(), SecretKey::size);
        if (!content) return std::unexpected("cannot read key file " + path.string() + ": " + os_error_text(content.error().value()));
        std::optional<SecretKey> key;
        if (content->size() == SecretKey::size) {
            key.emplace();
            std::ranges::copy(*content, key->bytes().begin());
        }
        sodium_memzero(content->data(), content->size());
        if (!key) return std::unexpected("key file " + path.string() + " is damaged (it changed while being read)");
        return key;
    }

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
