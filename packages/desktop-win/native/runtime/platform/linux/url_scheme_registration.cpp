// URL scheme registration on a freedesktop desktop (see runtime/url_scheme_registration.hpp).

#include "runtime/url_scheme_registration.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <span>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/file_io.hpp"
#include "runtime/os_error.hpp"
#include "runtime/unique_fd.hpp"
#include "runtime/user_data_home.hpp"
#include "runtime/utf8.hpp"

namespace qv::runtime {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultsSection = "[Default Applications]";
constexpr std::uint64_t kMaxMimeappsBytes = 1u << 20;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// $XDG_CONFIG_HOME when absolute, else <home>/.config.
Result<fs::path> user_config_home() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return fs::path(config);
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return fs::path(home) / ".config";
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        return fs::path(user->pw_dir) / ".config";
    return fail("the user's configuration folder is unknown (neither XDG_CONFIG_HOME nor HOME is set)");
}

Result<void> write_text(const fs::path& folder, std::string_view name, std::string_view text) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail("cannot make " + folder.string() + ": " + error.message());
    if (auto written = write_file_atomically(folder, name, bytes_of(text), Placement::replace_existing); !written)
        return fail("cannot write " + (folder / name).string() + ": " + written.error().message());
    return {};
}

Result<std::string> read_text_if_present(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::string();
        return fail("cannot read " + path.string() + ": " + os_error_text(errno));
    }
    auto bytes = read_to_end(fd.get(), kMaxMimeappsBytes);
    if (!bytes) return fail("cannot read " + path.string() + ": " + bytes.error().message());
    return std::string(bytes->begin(), bytes->end());
}

/// Runs the desktop database tool on `folder` when it is installed; its absence is no failure.
void refresh_desktop_database(const fs::path& folder) {
    const char* argv[] = {"update-desktop-database", "--quiet", folder.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): posix_spawnp never writes to argv; its type is C's
    const int started = ::posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

bool reserved_in_exec(char c) {
    // The characters the desktop entry format says an argument must be quoted for.
    return std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

}  // namespace

Result<std::string> desktop_exec_line(const fs::path& program) {
    const std::string& path = program.native();
    if (path.empty() || path[0] != '/') return fail("the program path must be absolute: " + path);
    if (!is_valid_utf8(bytes_of(path))) return fail("the program path is not UTF-8, which a desktop entry cannot hold");
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return fail("the program path holds a control character, which a desktop entry cannot hold");

    std::string argument;
    for (const char c : path) argument += c == '%' ? std::string("%%") : std::string(1, c);
    if (std::ranges::any_of(path, reserved_in_exec)) {
        std::string quoted = "\"";
        for (const char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        argument = quoted + "\"";
    }
    // The value is a string of the entry format as well, whose own escape is the backslash.
    std::string value;
    for (const char c : argument) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value + " %u";
}

Result<std::string> desktop_entry_text(const SchemeHandler& handler, const std::vector<std::string>& schemes) {
    auto exec = desktop_exec_line(handler.program);
    if (!exec) return fail(exec.error());
    std::string types;
    for (const std::string& scheme : schemes) types += "x-scheme-handler/" + scheme + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           handler.name +
           "\n"
           "Exec=" +
           *exec +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=" +
           types + "\n";
}

std::string with_default_application(std::string_view mimeapps, std::string_view mime_type,
                                     std::string_view desktop_id) {
    const std::string entry = std::string(mime_type) + "=" + std::string(desktop_id);
    std::string out;
    bool in_defaults = false;
    bool written = false;
    const auto key_of = [](std::string_view line) {
        std::string_view key = line.substr(0, line.find('='));
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        return key;
    };
    std::size_t start = 0;
    while (start < mimeapps.size()) {
        std::size_t end = mimeapps.find('\n', start);
        if (end == std::string_view::npos) end = mimeapps.size();
        const std::string_view line = mimeapps.substr(start, end - start);
        start = end + 1;
        if (line.starts_with('[')) {
            // Leaving the defaults without having met the type: it goes at the section's end.
            if (in_defaults && !written) {
                out += entry + "\n";
                written = true;
            }
            in_defaults = line.starts_with(kDefaultsSection);
        } else if (in_defaults && line.find('=') != std::string_view::npos && key_of(line) == mime_type) {
            if (!written) out += entry + "\n";
            written = true;
            continue;  // a second line for the same type is dropped, as the first now says it all
        }
        out += line;
        out += '\n';
    }
    if (!written) {
        if (!in_defaults) {
            if (!out.empty() && !out.ends_with("\n\n")) out += '\n';
            out += std::string(kDefaultsSection) + "\n";
        }
        out += entry + "\n";
    }
    return out;
}

Result<void> register_url_schemes(const SchemeHandler& handler, const std::vector<std::string>& schemes) {
    auto entry = desktop_entry_text(handler, schemes);
    if (!entry) return fail(entry.error());
    auto data = user_data_home();
    if (!data) return fail(data.error());
    auto config = user_config_home();
    if (!config) return fail(config.error());

    const fs::path applications = *data / "applications";
    const std::string desktop_id = handler.identifier + ".desktop";
    if (auto written = write_text(applications, desktop_id, *entry); !written) return written;

    // A link (dotfile managers keep the file elsewhere) stays a link: the file it leads to is the
    // one updated.
    fs::path mimeapps_path = *config / "mimeapps.list";
    std::error_code link_error;
    if (fs::is_symlink(mimeapps_path, link_error)) {
        mimeapps_path = fs::weakly_canonical(mimeapps_path, link_error);
        if (link_error)
            return fail("cannot follow the link " + (*config / "mimeapps.list").string() + ": " + link_error.message());
    }
    auto mimeapps = read_text_if_present(mimeapps_path);
    if (!mimeapps) return fail(mimeapps.error());
    std::string updated = *mimeapps;
    for (const std::string& scheme : schemes) {
        const std::string mime_type = "x-scheme-handler/" + scheme;
        updated = with_default_application(updated, mime_type, desktop_id);
    }
    if (updated != *mimeapps)
        if (auto written = write_text(mimeapps_path.parent_path(), mimeapps_path.filename().string(), updated);
            !written)
            return written;

    refresh_desktop_database(applications);
    return {};
}

}  // namespace qv::runtime
