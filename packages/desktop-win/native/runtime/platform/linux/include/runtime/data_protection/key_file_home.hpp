#pragma once
// The fallback key home: a file in the user's data folder that only the user may read.

#include "runtime/data_protection/key_home.hpp"
#include "runtime/user_data_home.hpp"

#include <filesystem>
#include <memory>
#include <string_view>

namespace qv::runtime {

/// <data folder>/<application>.key: beside the application's data folder, not inside it, so
/// copying that folder elsewhere does not carry the key along with what it protects.
std::filesystem::path key_file_path(const std::filesystem::path& data_home, std::string_view application);

/// A key file is used only when it is a regular file of exactly the key's size, owned by the
/// user, with no permission for group or others. A look-up refuses anything else and leaves it
/// untouched. Such a file can decrypt nothing of this user, so find_or_create_key moves it aside
/// (renamed <name>.damaged-<n>, with one log line) and makes a new key. A new key file is created
/// 0600 (its folder 0700 when missing) and appears whole or not at all. Error texts name the key
/// file but not its folder.
std::unique_ptr<KeyHome> make_key_file_home(FolderResolver data_home, std::string application);

}  // namespace qv::runtime
