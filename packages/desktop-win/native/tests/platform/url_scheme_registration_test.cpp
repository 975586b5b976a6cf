// The program as the user's handler of quorvane:// links: the desktop entry, its Exec line, the
// user's defaults, and what xdg-open (Debian's 1.1.3, generic mode) makes of them.

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <sys/stat.h>

#include "runtime/url_scheme_registration.hpp"
#include "support/temp_folder.hpp"

namespace {

// Tests the program's registration as the handler of its URL scheme on a Linux desktop. The pure
// tests pin the quoting done by desktop_exec_line and the edits with_default_application makes to
// a mimeapps list, and gio_default rereads each edited list with GLib's key-file parser, so the
// text and GIO's view must agree. The SchemeRegistrationOnDisk tests point HOME and the XDG data
// and config folders into a temporary folder, call register_url_schemes, and then read the written
// files, run xdg-open or gio, or compare modes and inodes. The program registered there is a
// recorder script, so each launch is proved by the arguments file it writes.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UrlSchemeRegistration, TheProgramPathIsQuotedOnlyWhereTheFormatNeedsIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/quorvane", "/usr/bin/quorvane %u"},
        {"/opt/q-1.0/bin/quorvane_x+y=z", "/opt/q-1.0/bin/quorvane_x+y=z %u"},
        {"/opt/My Apps/quorvane", "\"/opt/My Apps/quorvane\" %u"},
        {"/opt/100%/q", "/opt/100%%/q %u"},
        {"/opt/a\"b$c`d\\e/q", R"("/opt/a\\"b\\$c\\`d\\\\e/q" %u)"},
        {"/opt/caf\xc3\xa9/q", "/opt/caf\xc3\xa9/q %u"},
    };
    for (const auto& [path, exec] : cases) {
        auto line = qv::runtime::desktop_exec_line(path);
        ASSERT_TRUE(line) << path << ": " << line.error();
        EXPECT_EQ(*line, exec) << path;
    }
    // A relative path, a path holding a newline and a path holding the byte \xff must each come
    // back as an error, not as an Exec value.
    for (const std::string path : {"relative/q", "/opt/a\nb", "/opt/\xff"})
        EXPECT_FALSE(qv::runtime::desktop_exec_line(path)) << path;
}

/// The first application GIO would take as the default for `type`: it reads the list with GLib's
/// key-file reader (no flags) and takes the first entry of the value list.
std::string gio_default(const std::string& mimeapps, const std::string& type) {
    GKeyFile* file = g_key_file_new();
    std::string first;
    // A parse failure leaves first empty, so a list that GLib rejects never compares equal to an
    // identifier.
    if (g_key_file_load_from_data(file, mimeapps.data(), mimeapps.size(), G_KEY_FILE_NONE, nullptr) != FALSE) {
        // GLib splits the value at ';', so "a.desktop;b.desktop;" gives a.desktop first. For a key
        // repeated in a group, GLib returns the last one.
        gchar** list = g_key_file_get_string_list(file, "Default Applications", type.c_str(), nullptr, nullptr);
        if (list != nullptr && list[0] != nullptr) first = list[0];
        g_strfreev(list);
    }
    g_key_file_unref(file);
    return first;
}

// The cases show where the entry goes. With no such group, a new group is appended after a blank
// line. With the group present, the entry goes right after the group's last key, and a key that
// only shares a prefix, such as ...quorvanex, is kept. In the repeated-group case the later group
// is dropped, so the last key GLib reads in the merged group is the identifier.
TEST(UrlSchemeRegistration, TheDefaultIsSetAsGioReadsItKeepingEverythingElse) {
    const std::string type = "x-scheme-handler/quorvane", id = "com.quorvane.app.desktop";
    // The entry has no trailing ';', and GLib still reads it as a one-item list.
    const std::string entry = type + "=" + id + "\n";
    // What GLib writes: a blank line between groups; a repeated group merged into its first.
    const std::pair<std::string, std::string> cases[] = {
        {"", "[Default Applications]\n" + entry},
        {"# mine\n[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na=b;\n",
         "# mine\n\n[Default Applications]\ntext/html=firefox.desktop\n\n" + entry + "\n[Added Associations]\na=b;\n"},
        {"[Added Associations]\nx-scheme-handler/quorvane=other.desktop\n",
         "[Added Associations]\nx-scheme-handler/quorvane=other.desktop\n\n[Default Applications]\n" + entry},
        {"[Default Applications]\nx-scheme-handler/quorvanex=keep.desktop\n[Other]\n",
         "[Default Applications]\nx-scheme-handler/quorvanex=keep.desktop\n" + entry + "\n[Other]\n"},
        // GLib skips blanks before a group header: the entry belongs before the indented one.
        {"[Default Applications]\ntext/html=b.desktop\n\t[Removed Associations]\nx=y\n",
         "[Default Applications]\ntext/html=b.desktop\n" + entry + "\n[Removed Associations]\nx=y\n"},
        // GLib merges a repeated group into the first and reads the last of repeated keys.
        {"[Default Applications]\nx-scheme-handler/quorvane=a.desktop\n[Other]\nk=v\n[Default Applications]\n"
         "  x-scheme-handler/quorvane = old.desktop\n",
         "[Default Applications]\nx-scheme-handler/quorvane=a.desktop\n" + entry + "\n[Other]\nk=v\n"},
        {"[Default Applications]\nx-scheme-handler/quorvane=old.desktop;" + id + ";\n",
         "[Default Applications]\n" + entry},
    };
    for (const auto& [before, after] : cases) {
        auto updated = qv::runtime::with_default_application(before, type, id);
        ASSERT_TRUE(updated) << before << ": " << updated.error();
        EXPECT_EQ(*updated, after) << before;
        EXPECT_EQ(gio_default(*updated, type), id) << *updated;
    }
}

// The first two lists already make the identifier GIO's default: one as the first item of a spaced
// key under an indented header, the other as the last of a repeated key. Their text must come back
// byte for byte. The three unreadable lists (a line without '=', an unclosed header, a key before
// any group) must fail rather than be rewritten.
TEST(UrlSchemeRegistration, AListThatAlreadyNamesTheProgramOrThatGlibCannotReadIsLeftAsItIs) {
    const std::string type = "x-scheme-handler/quorvane", id = "com.quorvane.app.desktop";
    for (const std::string& unchanged : std::vector<std::string>{
             "  [Default Applications]  \n# c\n x-scheme-handler/quorvane = com.quorvane.app.desktop;b.desktop;\n",
             "[Default Applications]\nx-scheme-handler/quorvane=old.desktop\nx-scheme-handler/quorvane=" + id + "\n",
         }) {
        auto updated = qv::runtime::with_default_application(unchanged, type, id);
        ASSERT_TRUE(updated) << unchanged << ": " << updated.error();
        EXPECT_EQ(*updated, unchanged);
    }
    for (const char* unreadable :
         {"[Default Applications]\nno equals sign\n", "[Default Applications\n", "stray=line before any group\n"})
        EXPECT_FALSE(qv::runtime::with_default_application(unreadable, type, id)) << unreadable;
}

// Each test gets its own temporary home, data root and config root. The environment changes apply
// to the whole process and stay set after the test.
class SchemeRegistrationOnDisk : public testing::Test {
protected:
    void SetUp() override {
        home = folder.path() / "home";
        std::filesystem::create_directories(home);
        // Registration and xdg-open resolve their folders from these variables, so files land in
        // folder/data/applications and folder/config/mimeapps.list.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
        // xdg-open looks for a scheme's handler only when a display is named; the recorder
        // programs below never open it.
        setenv("DISPLAY", ":0", 1);
        // Clearing these keeps the desktop detection from choosing a desktop-specific opener from
        // the session the tests run in.
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("DESKTOP_SESSION");
    }

    /// A program that writes down its arguments, one per line.
    std::filesystem::path recorder(const std::string& name) {
        auto path = folder.path() / name;
        std::filesystem::create_directories(path.parent_path());
        // $0 is written first, so the file holds the program path and then one line per argument.
        // A link that contains spaces stays on one line only if it arrived as one argument. Every
        // run overwrites the file.
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << (folder.path() / "arguments").string() << "'\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }

    qv::test::TempFolder folder;
    std::filesystem::path home;
};

TEST_F(SchemeRegistrationOnDisk, XdgOpenStartsTheProgramWithTheLinkAsItsOnlyArgument) {
    const auto program = recorder("bin/quorvane");
    auto registered = qv::runtime::register_url_schemes({"com.quorvane.app", "Quorvane", program}, {"quorvane"});
    ASSERT_TRUE(registered) << registered.error();
    EXPECT_NE(read_file(folder.path() / "data/applications/com.quorvane.app.desktop")
                  .find("MimeType=x-scheme-handler/quorvane;\n"),
              std::string::npos);

    // The desktop database is refreshed where its tool is installed (the setup script installs it).
    if (std::system("command -v update-desktop-database >/dev/null") == 0) {
        EXPECT_NE(read_file(folder.path() / "data/applications/mimeinfo.cache")
                      .find("x-scheme-handler/quorvane=com.quorvane.app.desktop;"),
                  std::string::npos);
    }

    // The space and the & would split or background an unquoted shell command. The single quotes
    // pass the link as one word, and the expected file shows it reaching the program unchanged as
    // its only argument.
    const std::string link = "quorvane://reset?token=a b&x=1";
    const std::string command = "xdg-open '" + link + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(folder.path() / "arguments"), program.string() + "\n" + link + "\n");
}

TEST_F(SchemeRegistrationOnDisk, RegisteringAgainFollowsAMovedProgramAndKeepsTheUsersOtherDefaults) {
    std::filesystem::create_directories(folder.path() / "config");
    std::ofstream(folder.path() / "config/mimeapps.list") << "[Default Applications]\ntext/html=browser.desktop\n";
    ASSERT_TRUE(
        qv::runtime::register_url_schemes({"com.quorvane.app", "Quorvane", recorder("old/quorvane")}, {"quorvane"}));
    const auto moved = recorder("new/quorvane");
    // Registering again under the same identifier rewrites Exec to the moved path.
    ASSERT_TRUE(qv::runtime::register_url_schemes({"com.quorvane.app", "Quorvane", moved}, {"quorvane"}));
    EXPECT_NE(read_file(folder.path() / "data/applications/com.quorvane.app.desktop")
                  .find("Exec=" + moved.string() + " %u\n"),
              std::string::npos);
    // After two registrations there is still exactly one entry for the scheme, placed directly
    // after the user's key with no blank line.
    EXPECT_EQ(
        read_file(folder.path() / "config/mimeapps.list"),
        "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/quorvane=com.quorvane.app.desktop\n");
    ASSERT_EQ(std::system("xdg-open quorvane://here >/dev/null 2>&1"), 0);
    EXPECT_EQ(read_file(folder.path() / "arguments"), moved.string() + "\nquorvane://here\n");
}

TEST_F(SchemeRegistrationOnDisk, ALinkedMimeappsListStaysALinkAndTheFileItLeadsToIsUpdated) {
    // As dotfile managers keep it: the list lives in their folder, ~/.config holds a link to it
    // (here through a second, relative link).
    std::filesystem::create_directories(folder.path() / "dotfiles");
    std::filesystem::create_directories(folder.path() / "config");
    std::ofstream(folder.path() / "dotfiles/mimeapps.list") << "[Default Applications]\ntext/html=browser.desktop\n";
    // The relative target resolves against the dotfiles folder, so current leads to
    // dotfiles/mimeapps.list.
    std::filesystem::create_symlink("../dotfiles/mimeapps.list", folder.path() / "dotfiles/current");
    std::filesystem::create_symlink(folder.path() / "dotfiles/current", folder.path() / "config/mimeapps.list");
    // On the second run the entry is already set through both links, and the content and both
    // links must stay as they were after the first run.
    for (int start = 0; start < 2; ++start) {
        auto registered =
            qv::runtime::register_url_schemes({"com.quorvane.app", "Quorvane", recorder("bin/quorvane")}, {"quorvane"});
        ASSERT_TRUE(registered) << registered.error();
        // Both paths must still be links, so the update writes the final target and does not put a
        // file in a link's place.
        EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "config/mimeapps.list"));
        EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "dotfiles/current"));
        EXPECT_EQ(
            read_file(folder.path() / "dotfiles/mimeapps.list"),
            "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/quorvane=com.quorvane.app.desktop\n");
    }
}

TEST_F(SchemeRegistrationOnDisk, GioNamesTheProgramAfterwardsAndTheListKeepsItsModeAndIsNotRewrittenAgain) {
    // A list with an indented header and a repeated group, at 0644, reached through a link.
    std::filesystem::create_directories(folder.path() / "dotfiles");
    std::filesystem::create_directories(folder.path() / "config");
    const auto target = folder.path() / "dotfiles/mimeapps.list";
    // GLib merges the later [Default Applications] group into the first and skips the indent
    // before [Removed Associations]. Before registration, GIO therefore reads other.desktop as the
    // default.
    std::ofstream(target) << "[Default Applications]\ntext/html=browser.desktop\n\t[Removed Associations]\n"
                             "text/plain=x.desktop\n[Default Applications]\n x-scheme-handler/quorvane=other.desktop\n";
    ::chmod(target.c_str(), 0644);
    std::filesystem::create_symlink(target, folder.path() / "config/mimeapps.list");

    const auto program = recorder("bin/quorvane");
    ASSERT_TRUE(qv::runtime::register_url_schemes({"com.quorvane.app", "Quorvane", program}, {"quorvane"}));
    struct stat first{};
    ASSERT_EQ(::stat(target.c_str(), &first), 0);
    EXPECT_EQ(first.st_mode & 07777, 0644u);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "config/mimeapps.list"));
    EXPECT_EQ(gio_default(read_file(target), "x-scheme-handler/quorvane"), "com.quorvane.app.desktop");
    // gio is run only where it is installed. Its output wraps the type in curly quotes.
    if (std::system("command -v gio >/dev/null") == 0) {
        const std::string command = "gio mime x-scheme-handler/quorvane > '" + (folder.path() / "gio").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_NE(read_file(folder.path() / "gio")
                      .find("Default application for “x-scheme-handler/quorvane”: "
                            "com.quorvane.app.desktop"),
                  std::string::npos)
            << read_file(folder.path() / "gio");
    }

    // The next start finds itself the handler and leaves the file alone (the same inode).
    ASSERT_TRUE(qv::runtime::register_url_schemes({"com.quorvane.app", "Quorvane", program}, {"quorvane"}));
    struct stat second{};
    ASSERT_EQ(::stat(target.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
}

TEST_F(SchemeRegistrationOnDisk, ANamedPipeOrOtherNonFileInPlaceOfTheListIsRefusedWithoutWaiting) {
    // Opening a pipe for reading waits for a writer; the registration must neither wait nor write.
    std::filesystem::create_directories(folder.path() / "config");
    const auto pipe = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto list = folder.path() / "config/mimeapps.list";
    // Three things take the list's place: a pipe, a link to a pipe, and a directory.
    const std::function<void()> places[] = {
        [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); },
        [&] { std::filesystem::create_symlink(pipe, list); },
        [&] { std::filesystem::create_directory(list); },
    };
    for (const auto& place : places) {
        // remove_all deletes a link itself, not the pipe it leads to, so the outer pipe stays for
        // the next placement.
        std::filesystem::remove_all(list);
        place();
        auto registered =
            qv::runtime::register_url_schemes({"com.quorvane.app", "Quorvane", recorder("bin/quorvane")}, {"quorvane"});
        ASSERT_FALSE(registered);
        EXPECT_NE(registered.error().find("is not a regular file"), std::string::npos) << registered.error();
        struct stat info{};
        // lstat looks at the list path itself, so a regular file put in place of the link is
        // caught.
        ASSERT_EQ(::lstat(list.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode)) << "something replaced " << list;
    }
}

TEST_F(SchemeRegistrationOnDisk, ANamedPipeAmongTheDesktopEntriesDoesNotHoldUpTheRegistration) {
    // The desktop database tool opens every entry of the folder and waits on a pipe forever.
    std::filesystem::create_directories(folder.path() / "data/applications");
    // The pipe has a .desktop name so that the database tool treats it as an entry.
    ASSERT_EQ(::mkfifo((folder.path() / "data/applications/stuck.desktop").c_str(), 0600), 0);
    // Running the registration on another thread lets the test bound its wait instead of blocking.
    auto registration = std::async(std::launch::async, [&] {
        return qv::runtime::register_url_schemes({"com.quorvane.app", "Quorvane", recorder("bin/quorvane")},
                                                 {"quorvane"});
    });
    ASSERT_EQ(registration.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto registered = registration.get();
    EXPECT_TRUE(registered) << registered.error();
    EXPECT_EQ(gio_default(read_file(folder.path() / "config/mimeapps.list"), "x-scheme-handler/quorvane"),
              "com.quorvane.app.desktop");
}

}  // namespace
