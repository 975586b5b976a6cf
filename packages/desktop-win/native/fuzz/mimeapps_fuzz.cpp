// The rewrite of the user's mimeapps.list. For any list GLib can read, what GIO reads from the
// rewritten list (GLib's key-file reader, no flags) names the program first, and rewriting that
// list again changes nothing, so a start finding itself the handler never writes the file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include <string>
#include <string_view>

#include "runtime/url_scheme_registration.hpp"

namespace {

constexpr std::string_view kType = "x-scheme-handler/quorvane";
constexpr std::string_view kDesktopId = "com.quorvane.app.desktop";

[[noreturn]] void finding(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s:\n%s\n", what, text.c_str());
    std::abort();
}

std::string gio_default(const std::string& mimeapps) {
    GKeyFile* file = g_key_file_new();
    std::string first = "(unreadable)";
    if (g_key_file_load_from_data(file, mimeapps.data(), mimeapps.size(), G_KEY_FILE_NONE, nullptr) != FALSE) {
        gchar** list =
            g_key_file_get_string_list(file, "Default Applications", std::string(kType).c_str(), nullptr, nullptr);
        first = list != nullptr && list[0] != nullptr ? list[0] : "(none)";
        g_strfreev(list);
    }
    g_key_file_unref(file);
    return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto updated = qv::runtime::with_default_application(text, kType, kDesktopId);
    if (!updated) return 0;
    if (gio_default(*updated) != kDesktopId) finding("GIO does not read the program as the handler", *updated);
    const auto again = qv::runtime::with_default_application(*updated, kType, kDesktopId);
    if (!again || *again != *updated) finding("a second rewrite changed the list", *updated);
    return 0;
}
