#pragma once
// The signed-in user's session kept across restarts: one encrypted file, readable only by the
// user who wrote it. The stored text is opaque here; it only has to be UTF-8 on the way out.

#include "runtime/data_protection.hpp"
#include "runtime/user_data_home.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::app {

struct SessionStore {
    /// The user's data folder; the session folder is created inside it.
    runtime::FolderResolver data_home;
    /// The application identifier, which names the session folder.
    std::string application;
    runtime::DataProtection& protection;
    /// Texts, and session files, of this many bytes or more are refused ("Data too large"). Far
    /// above any token pair, and small enough that no file put in the session's place can make a
    /// load hold much in memory.
    std::uint64_t size_limit = std::uint64_t{64} * 1024;
};

/// The store the session commands use for the life of the process (the application's managed
/// state): its data protection, made once at start-up, and the store built on it.
struct Session {
    std::unique_ptr<runtime::DataProtection> protection;
    SessionStore store;
};

/// Makes the store and prepares its folder at once (see prepare_session_folder), so call it before
/// anything else (the web view's data) can create that folder with looser permissions. A folder
/// that cannot be prepared now is reported by the first command.
std::shared_ptr<Session> make_session(std::string application, std::unique_ptr<runtime::DataProtection> protection,
                                      runtime::FolderResolver data_home = runtime::user_data_home);

/// Makes the session folder private (see auth_token_path) and removes the temporary files that
/// saves killed part way left behind. Run once at start, when no save of this program can be under way.
std::expected<void, std::string> prepare_session_folder(const SessionStore& store);

/// <data folder>/<application>, created (0700) with any missing parent; a folder of this user that
/// is open to others is made 0700 again, whoever created it. The session and the kept capture live here.
std::expected<std::filesystem::path, std::string> private_app_folder(const runtime::FolderResolver& data_home,
                                                                     std::string_view application);

/// <data folder>/<application>/auth-token.bin, after creating the session folder (0700) and any
/// missing parent. A session folder of this user that is open to others is made 0700 again,
/// whoever created it.
std::expected<std::filesystem::path, std::string> auth_token_path(const SessionStore& store);

/// Replaces the session with `token`. A failed save leaves the previous session as it was.
std::expected<void, std::string> save_auth_token(const SessionStore& store, std::string_view token);

/// The stored text, or nullopt when there is no session file. Only a regular file is read, never
/// through a symbolic link.
std::expected<std::optional<std::string>, std::string> load_auth_token(const SessionStore& store);

/// Removes the session file; no file is no error.
std::expected<void, std::string> clear_auth_token(const SessionStore& store);

}  // namespace qv::app
