#include "app/session_store.hpp"

#include "runtime/file_io.hpp"
#include "runtime/log.hpp"
#include "runtime/os_error.hpp"
#include "runtime/unique_fd.hpp"
#include "runtime/utf8.hpp"

#include <cerrno>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::app {
namespace {

constexpr std::string_view session_file_name = "auth-token.bin";

std::unexpected<std::string> failure(std::string_view what, int errno_value) {
    return std::unexpected(std::string(what) + runtime::os_error_text(errno_value));
}

// The web view keeps its data inside the session folder and creates it 0755 when it comes first;
// a folder of this user open to others is closed again. Returns 0 or the errno of the failure.
int close_to_others(const std::filesystem::path& folder) {
    runtime::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return errno;
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) == 0) return 0;
    return ::fchmod(fd.get(), 0700) == 0 ? 0 : errno;
}

}  // namespace

std::shared_ptr<Session> make_session(std::string application, std::unique_ptr<runtime::DataProtection> protection,
                                      runtime::FolderResolver data_home) {
    runtime::DataProtection& kept = *protection;  // owned by the session, which never moves it
    auto session = std::make_shared<Session>(
        Session{std::move(protection), SessionStore{std::move(data_home), std::move(application), kept}});
    // Every command tightens the folder again, so a failure here only delays that.
    if (auto prepared = prepare_session_folder(session->store); !prepared)
        runtime::log::line("[session] could not prepare the session folder: " + prepared.error());
    return session;
}

std::expected<void, std::string> prepare_session_folder(const SessionStore& store) {
    auto path = auth_token_path(store);
    if (!path) return std::unexpected(path.error());
    if (auto removed = runtime::remove_stale_temporaries(path->parent_path(), session_file_name); !removed)
        return failure("Failed to initialize app data directory: ", removed.error().value());
    return {};
}

std::expected<std::filesystem::path, std::string> private_app_folder(const runtime::FolderResolver& data_home,
                                                                     std::string_view application) {
    auto home = data_home();
    if (!home) return std::unexpected("Failed to resolve app data directory: " + home.error());
    auto folder = *home / application;
    if (auto made = runtime::make_private_folders(folder); !made)
        return failure("Failed to initialize app data directory: ", made.error().value());
    if (const int error = close_to_others(folder); error != 0)
        return failure("Failed to initialize app data directory: ", error);
    return folder;
}

std::expected<std::filesystem::path, std::string> auth_token_path(const SessionStore& store) {
    auto folder = private_app_folder(store.data_home, store.application);
    if (!folder) return std::unexpected(folder.error());
    return *folder / session_file_name;
}

std::expected<void, std::string> save_auth_token(const SessionStore& store, std::string_view token) {
    auto path = auth_token_path(store);
    if (!path) return std::unexpected(path.error());
    if (token.size() >= store.size_limit) return std::unexpected("Data too large");
    const std::span plain(reinterpret_cast<const std::uint8_t*>(token.data()), token.size());
    auto blob = store.protection.protect(plain);
    if (!blob) return std::unexpected("Failed to encrypt auth token: " + blob.error());
    if (blob->size() >= store.size_limit) return std::unexpected("Data too large");  // what is saved must load

    // Written aside and renamed over the old file, so a failed or interrupted save can never
    // leave an empty or partial session file behind.
    auto written = runtime::write_file_atomically(path->parent_path(), session_file_name, *blob,
                                                  runtime::Placement::replace_existing);
    if (!written) return failure("Failed to persist auth token: ", written.error().value());
    return {};
}

std::expected<std::optional<std::string>, std::string> load_auth_token(const SessionStore& store) {
    auto path = auth_token_path(store);
    if (!path) return std::unexpected(path.error());

    // Only a missing file means "no session"; any other failure is reported, so a session that
    // exists but cannot be read is never mistaken for a signed-out user. Only a regular file is
    // read: no link is followed (to an endless device, say), and O_NONBLOCK keeps a pipe put in
    // the file's place from hanging the open.
    runtime::UniqueFd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        return failure("Failed to read auth token: ", errno);
    }
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return failure("Failed to read auth token: ", errno);
    if (S_ISDIR(info.st_mode)) return failure("Failed to read auth token: ", EISDIR);
    if (!S_ISREG(info.st_mode))
        return std::unexpected("Failed to read auth token: the session file is not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) >= store.size_limit) return std::unexpected("Data too large");

    auto blob = runtime::read_to_end(fd.get(), store.size_limit - 1);
    if (!blob) {
        if (blob.error() == std::errc::file_too_large) return std::unexpected("Data too large");  // grew meanwhile
        return failure("Failed to read auth token: ", blob.error().value());
    }
    auto plain = store.protection.unprotect(*blob);
    if (!plain) return std::unexpected("Failed to decrypt auth token: " + plain.error());
    if (!runtime::is_valid_utf8(*plain)) return std::unexpected("Stored auth token is invalid");
    return std::string(plain->begin(), plain->end());
}

std::expected<void, std::string> clear_auth_token(const SessionStore& store) {
    auto path = auth_token_path(store);
    if (!path) return std::unexpected(path.error());
    // As with load, only a missing file is "nothing to clear": success is never reported while
    // the session file stays in place.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) return failure("Failed to clear auth token: ", errno);
    return {};
}

}  // namespace qv::app
