// The program as the user's handler of quorvane:// links: the desktop entry, its Exec line, the
// user's defaults, and what xdg-open (Debian's 1.1.3, generic mode) makes of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "runtime/url_scheme_registration.hpp"
#include "support/temp_folder.hpp"

namespace {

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
    for (const std::string path : {"relative/q", "/opt/a\nb", "/opt/\xff"})
        EXPECT_FALSE(qv::runtime::desktop_exec_line(path)) << path;
}

TEST(UrlSchemeRegistration, TheDefaultIsSetAsXdgMimeWouldKeepingEverythingElse) {
    const std::string type = "x-scheme-handler/quorvane", id = "com.quorvane.app.desktop";
    const std::pair<std::string, std::string> cases[] = {
        {"", "[Default Applications]\nx-scheme-handler/quorvane=com.quorvane.app.desktop\n"},
        {"[Default Applications]\ntext/html=firefox.desktop\n",
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/quorvane=com.quorvane.app.desktop\n"},
        {"[Default Applications]\nx-scheme-handler/quorvane = old.desktop\nx-scheme-handler/quorvane=older.desktop\n[Added Associations]\na=b\n",
         "[Default Applications]\nx-scheme-handler/quorvane=com.quorvane.app.desktop\n[Added Associations]\na=b\n"},
        {"[Added Associations]\nx-scheme-handler/quorvane=other.desktop\n",
         "[Added Associations]\nx-scheme-handler/quorvane=other.desktop\n\n[Default Applications]\nx-scheme-handler/quorvane=com.quorvane.app.desktop\n"},
        {"[Default Applications]\nx-scheme-handler/quorvanex=keep.desktop\n[Other]\n",
         "[Default Applications]\nx-scheme-handler/quorvanex=keep.desktop\nx-scheme-handler/quorvane=com.quorvane.app.desktop\n[Other]\n"},
    };
    for (const auto& [before, after] : cases)
        EXPECT_EQ(qv::runtime::with_default_application(before, type, id), after) << before;
}

class SchemeRegistrationOnDisk : public testing::Test {
protected:
    void SetUp() override {
        home = folder.path() / "home";
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
        // xdg-open looks for a scheme's handler only when a display is named; the recorder
        // programs below never open it.
        setenv("DISPLAY", ":0", 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("DESKTOP_SESSION");
    }

    /// A program that writes down its arguments, one per line.
    std::filesystem::path recorder(const std::string& name) {
        auto path = folder.path() / name;
        std::filesystem::create_directories(path.parent_path());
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
    ASSERT_TRUE(qv::runtime::register_url_schemes({"com.quorvane.app", "Quorvane", moved}, {"quorvane"}));
    EXPECT_NE(read_file(folder.path() / "data/applications/com.quorvane.app.desktop")
                  .find("Exec=" + moved.string() + " %u\n"),
              std::string::npos);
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
    std::filesystem::create_symlink("../dotfiles/mimeapps.list", folder.path() / "dotfiles/current");
    std::filesystem::create_symlink(folder.path() / "dotfiles/current", folder.path() / "config/mimeapps.list");
    for (int start = 0; start < 2; ++start) {
        auto registered =
            qv::runtime::register_url_schemes({"com.quorvane.app", "Quorvane", recorder("bin/quorvane")}, {"quorvane"});
        ASSERT_TRUE(registered) << registered.error();
        EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "config/mimeapps.list"));
        EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "dotfiles/current"));
        EXPECT_EQ(
            read_file(folder.path() / "dotfiles/mimeapps.list"),
            "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/quorvane=com.quorvane.app.desktop\n");
    }
}

}  // namespace
