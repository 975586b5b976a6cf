#include "runtime/user_data_home.hpp"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qv::runtime {
namespace {

// Relative values are ignored: the base-directory convention declares them invalid, and a
// relative folder would move with the working folder.
std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> home_from_user_database() {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::expected<std::filesystem::path, std::string> user_data_home() {
    if (auto data_home = absolute_from_environment("XDG_DATA_HOME")) return *data_home;
    auto home = absolute_from_environment("HOME");
    if (!home) home = home_from_user_database();
    if (!home)
        return std::unexpected("the user's home folder is unknown (HOME is not set and the user database has none)");
    return *home / ".local" / "share";
}

}  // namespace qv::runtime
