// URL scheme registration on a freedesktop desktop (see runtime/url_scheme_registration.hpp).

#include "runtime/url_scheme_registration.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <span>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "runtime/file_io.hpp"
#include "runtime/log.hpp"
#include "runtime/os_error.hpp"
#include "runtime/unique_fd.hpp"
#include "runtime/user_data_home.hpp"
#include "runtime/utf8.hpp"

namespace qv::runtime {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultsGroup = "Default Applications";
constexpr std::uint64_t kMaxMimeappsBytes = 1u << 20;
// A list the program creates is the user's alone, as its other files are.
constexpr mode_t kNewFileMode = 0600;
// How long the desktop database tool may take (a few milliseconds for a user's folder).
constexpr std::chrono::seconds kDatabaseToolBound{3};

struct KeyFileUnref {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
struct GStrvFree {
    void operator()(gchar** list) const { g_strfreev(list); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

/// A file's text and the permission bits it had (kNewFileMode when it did not exist).
struct FileText {
    std::string text;
    mode_t mode = kNewFileMode;
};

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

Result<void> write_text(const fs::path& folder, std::string_view name, std::string_view text,
                        mode_t mode = kNewFileMode) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail("cannot make " + folder.string() + ": " + error.message());
    if (auto written = write_file_atomically(folder, name, bytes_of(text), Placement::replace_existing, mode); !written)
        return fail("cannot write " + (folder / name).string() + ": " + written.error().message());
    return {};
}

/// The regular file at `path`, or an empty text when there is none. Opened without blocking, so a
/// named pipe or a device put in its place is refused rather than waited on.
Result<FileText> read_text_if_present(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT) return FileText{};
        return fail("cannot read " + path.string() + ": " + os_error_text(errno));
    }
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return fail("cannot read " + path.string() + ": " + os_error_text(errno));
    if (!S_ISREG(info.st_mode)) return fail(path.string() + " is not a regular file; leaving it alone");
    auto bytes = read_to_end(fd.get(), kMaxMimeappsBytes);
    if (!bytes) return fail("cannot read " + path.string() + ": " + bytes.error().message());
    return FileText{std::string(bytes->begin(), bytes->end()), static_cast<mode_t>(info.st_mode & 07777)};
}

/// `text` read as GLib's key-file reader reads it (comments and translations kept for writing back).
Result<KeyFilePtr> load_key_file(std::string_view text, GKeyFileFlags flags) {
    KeyFilePtr file(g_key_file_new());
    GError* raw_error = nullptr;
    if (g_key_file_load_from_data(file.get(), text.data(), text.size(), flags, &raw_error) == FALSE) {
        const GErrorPtr error(raw_error);
        return fail(std::string("it is not a key file GLib can read (") + error->message + ")");
    }
    return file;
}

/// The first application `file` names as the default for `mime_type`, as GIO picks it.
std::optional<std::string> first_default(GKeyFile* file, std::string_view mime_type) {
    const std::string key(mime_type);
    const GStrvPtr list(g_key_file_get_string_list(file, kDefaultsGroup, key.c_str(), nullptr, nullptr));
    if (!list || list.get()[0] == nullptr) return std::nullopt;
    return std::string(list.get()[0]);
}

/// Runs the desktop database tool on `folder` when it is installed; its absence is no failure. It
/// reads every entry in the folder with blocking opens (a named pipe there holds it forever), so it
/// gets a bounded time and is stopped after it.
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
    const auto deadline = std::chrono::steady_clock::now() + kDatabaseToolBound;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    log::line("[runtime] update-desktop-database did not finish within " + std::to_string(kDatabaseToolBound.count()) +
              " s and was stopped");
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

Result<std::string> with_default_application(std::string_view mimeapps, std::string_view mime_type,
                                             std::string_view desktop_id) {
    auto file =
        load_key_file(mimeapps, static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS));
    if (!file) return fail(file.error());
    if (first_default(file->get(), mime_type) == desktop_id) return std::string(mimeapps);
    const std::string key(mime_type);
    const std::string value(desktop_id);
    // GLib's reader keeps the last of repeated lines (and merges repeated groups): setting the key
    // replaces the value it would read.
    g_key_file_set_string(file->get(), kDefaultsGroup, key.c_str(), value.c_str());
    gsize length = 0;
    const GCharPtr text(g_key_file_to_data(file->get(), &length, nullptr));
    return std::string(text.get(), length);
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
    std::string updated = mimeapps->text;
    for (const std::string& scheme : schemes) {
        auto next = with_default_application(updated, "x-scheme-handler/" + scheme, desktop_id);
        if (!next) return fail("cannot update " + mimeapps_path.string() + ": " + next.error());
        updated = std::move(*next);
    }
    // Unchanged when the program is already the default: the file is then not written at all.
    if (updated != mimeapps->text)
        if (auto written =
                write_text(mimeapps_path.parent_path(), mimeapps_path.filename().string(), updated, mimeapps->mode);
            !written)
            return written;

    refresh_desktop_database(applications);
    return {};
}

}  // namespace qv::runtime
