#pragma once
// The user's own data folder, where per-user application data lives.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace qv::runtime {

/// Finds a folder, or says in words why it cannot. Lets callers run against a test folder.
using FolderResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

/// $XDG_DATA_HOME when it holds an absolute path, else <home>/.local/share with the home folder
/// from $HOME or, when that is unset, from the user database. Nothing is created.
std::expected<std::filesystem::path, std::string> user_data_home();

}  // namespace qv::runtime
