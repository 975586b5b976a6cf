// The shell, opener, notification and process plugins, through the application core as pages
// reach them, with desktop services that record what they are asked.

#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "runtime/app.hpp"
#include "runtime/plugins.hpp"
#include "runtime/process.hpp"
#include "support/fake_backend.hpp"
#include "support/fake_desktop.hpp"

namespace {

using qv::runtime::Json;

// The reply the fake shell gives for a command that succeeded without a value.
const Json ok{{"ok", true}, {"value", nullptr}};
// The reply for a refused command, carrying the error text the page would see.
Json refused(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }

// Wires the four plugins to a fake desktop that records what it opens and shows. The tests drive
// them through the fake shell's invoke, as a page would.
struct DesktopPlugins : ::testing::Test {
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::shared_ptr<qv::test::FakeDesktop> desktop = std::make_shared<qv::test::FakeDesktop>();
    std::unique_ptr<qv::runtime::App> app;

    void SetUp() override {
        qv::runtime::Builder builder;
        // The shell plugin takes its address pattern from config, while the opener applies its own
        // scope. The two differ, for instance, on tel:+49301234.
        builder.plugin(qv::runtime::shell_plugin(desktop, qv::config::shell_open_pattern))
            .plugin(qv::runtime::opener_plugin(desktop))
            .plugin(qv::runtime::notification_plugin(desktop))
            .plugin(qv::runtime::process_plugin());
        // The backend shares the fixture's shell, so invoke and loop_quit act on the same object
        // the app uses.
        auto built = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
    }
};

// Every refusal by the shell's address check uses this one text, whatever part of the address
// failed.
const std::string shell_refusal =
    "The shell refused to open the target: only mailto:, tel:, http:// and https:// addresses without blanks can be opened";

TEST_F(DesktopPlugins, ShellOpenTakesOnlyMailTelephoneAndWebAddresses) {
    const std::vector<std::pair<std::string, bool>> targets = {
        {"https://quorvane.com/portal?authKey=k", true},
        {"http://ab", true},
        {"https://ab", true},  // a host name of two characters
        {"mailto:someone@example.com", true},
        {"tel:0301234567", true},
        {"https://a", false},  // one character after the scheme
        {"https://", false},
        {"https://-x.example", false},
        {"tel:+49301234", false},  // the pattern wants a word character first
        {"ftp://example.com/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"HTTPS://example.com", false},
        {" https://example.com", false},
        {"", false},
        // The pattern alone checks only the beginning: blanks and line breaks later on are refused.
        {"https://example.com/a b", false},
        {"https://example.com/\n--new-window", false},
        {"https://example.com/\t", false},
    };
    // Accepted targets must reach the desktop in the order tried, and refused ones must not reach
    // it at all.
    std::vector<std::string> expected_opened;
    for (const auto& [target, opens] : targets) {
        EXPECT_EQ(shell->invoke("plugin:shell|open", {{"path", target}}), opens ? ok : refused(shell_refusal))
            << target;
        if (opens) expected_opened.push_back(target);
    }
    EXPECT_EQ(desktop->opened(), expected_opened);
}

TEST_F(DesktopPlugins, AddressesOfAnyLengthAreJudgedWithoutHarm) {
    // A 30,010-character address whose host name alone is 30,002 characters.
    const std::string long_host = "https://ab" + std::string(30000, 'c');
    const std::string long_path = "https://example.com/" + std::string(3000000, 'p');
    // Lengths run up to about three million characters. A blank or line break at the very end must
    // still be found and refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {long_host + " x", false},  // the address that once overflowed the matcher's stack
        {long_host, true},
        {long_path, true},
        {long_path + "\n", false},
        {"tel:" + std::string(100000, '1'), true},
        {"ftp://" + std::string(100000, 'a'), false},
    };
    std::vector<std::string> expected_opened;
    for (const auto& [path, opens] : cases) {
        // Only the first 40 characters go into a failure message, which keeps output readable for
        // multi-megabyte inputs.
        EXPECT_EQ(shell->invoke("plugin:shell|open", {{"path", path}}), opens ? ok : refused(shell_refusal))
            << path.substr(0, 40);
        if (opens) expected_opened.push_back(path);
    }
    EXPECT_EQ(desktop->opened(), expected_opened);
}

TEST_F(DesktopPlugins, OpenerOpensOnlyWhatItsScopeAllows) {
    // The opener's refusal names its scope, unlike the shell's address-check text.
    const std::string refusal = "The opener refused the URL: it is outside the opener's scope";
    // The opener accepts tel:+49301234, which the shell refuses. It refuses the app's own quorvane
    // scheme and any address with a blank.
    const std::vector<std::pair<std::string, bool>> urls = {
        {"https://example.com/a", true}, {"http://example.com/", true},      {"mailto:a@example.com", true},
        {"tel:+49301234", true},         {"file:///etc/passwd", false},      {"ftp://example.com/", false},
        {"javascript:alert(1)", false},  {"quorvane://oauth/x/done", false}, {"https://example.com/a b", false},
    };
    std::vector<std::string> expected_opened;
    for (const auto& [url, opens] : urls) {
        EXPECT_EQ(shell->invoke("plugin:opener|open_url", {{"url", url}}), opens ? ok : refused(refusal)) << url;
        if (opens) expected_opened.push_back(url);
    }
    EXPECT_EQ(desktop->opened(), expected_opened);
}

// Argument errors name both the argument and the command. A `with` program is refused for both
// commands, even alongside an acceptable address.
TEST_F(DesktopPlugins, BadOpenArgumentsAreRefusedBeforeAnythingOpens) {
    EXPECT_EQ(shell->invoke("plugin:shell|open", {{"path", 5}}),
              refused("invalid argument `path` of command `plugin:shell|open`: expected text, found an integer"));
    EXPECT_EQ(shell->invoke("plugin:opener|open_url", Json::object()),
              refused("invalid argument `url` of command `plugin:opener|open_url`: missing required key"));
    EXPECT_EQ(shell->invoke("plugin:shell|open", {{"path", "https://example.com"}, {"with", "/bin/sh"}}),
              refused("Command plugin:shell|open opens only with the system's default handler"));
    EXPECT_EQ(shell->invoke("plugin:opener|open_url", {{"url", "https://example.com"}, {"with", "firefox"}}),
              refused("Command plugin:opener|open_url opens only with the system's default handler"));
    // None of the calls above reached the desktop.
    EXPECT_TRUE(desktop->opened().empty());
}

// The desktop's error text is passed to the page unchanged.
TEST_F(DesktopPlugins, AFailureToOpenReachesThePage) {
    desktop->fail_with("The system could not open the address: no handler");
    EXPECT_EQ(shell->invoke("plugin:shell|open", {{"path", "https://example.com"}}),
              refused("The system could not open the address: no handler"));
}

TEST_F(DesktopPlugins, NotificationsNeedNoPermissionAndShowTitleAndBody) {
    // Both permission queries answer granted without consulting the desktop.
    EXPECT_EQ(shell->invoke("plugin:notification|is_permission_granted"), (Json{{"ok", true}, {"value", true}}));
    EXPECT_EQ(shell->invoke("plugin:notification|request_permission"), (Json{{"ok", true}, {"value", "granted"}}));
    EXPECT_EQ(shell->invoke("plugin:notification|notify",
                            {{"options", {{"title", "Task created in Trello"}, {"body", "Buy milk"}, {"icon", "x"}}}}),
              ok);
    EXPECT_EQ(shell->invoke("plugin:notification|notify", {{"options", {{"title", "Only a title"}}}}), ok);
    // The fake records each notification as title, " | ", then body. A missing body records as
    // empty, and the icon does not appear in the record.
    EXPECT_EQ(desktop->shown(), (std::vector<std::string>{"Task created in Trello | Buy milk", "Only a title | "}));
}

TEST_F(DesktopPlugins, NotificationsWithBadOptionsShowNothing) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::object(), "invalid argument `options` of command `plugin:notification|notify`: missing required key"},
        {{{"options", "hello"}},
         "invalid argument `options` of command `plugin:notification|notify`: expected an object, found text"},
        {{{"options", {{"body", "b"}}}},
         "invalid argument `options` of command `plugin:notification|notify`: `title` must be text"},
        {{{"options", {{"title", "t"}, {"body", 3}}}},
         "invalid argument `options` of command `plugin:notification|notify`: `body` must be text"},
    };
    // Each malformed options object is refused before anything is shown; a missing title is
    // reported even when a body is present.
    for (const auto& [args, error] : cases)
        EXPECT_EQ(shell->invoke("plugin:notification|notify", args), refused(error)) << args;
    EXPECT_TRUE(desktop->shown().empty());
    // With valid options, the desktop's own failure is what the page receives.
    desktop->fail_with("The desktop notification could not be shown: no daemon");
    EXPECT_EQ(shell->invoke("plugin:notification|notify", {{"options", {{"title", "t"}}}}),
              refused("The desktop notification could not be shown: no daemon"));
}

TEST_F(DesktopPlugins, OtherNotificationCommandsAreNotSupported) {
    // Commands the plugin does not implement are refused with a platform message.
    EXPECT_EQ(shell->invoke("plugin:notification|get_active"),
              refused("Command plugin:notification|get_active is not supported on this platform"));
}

// Out-of-range and non-integer codes are refused without quitting the loop. A valid code quits it
// and becomes run's result.
TEST_F(DesktopPlugins, ExitEndsTheLoopWithTheCode) {
    EXPECT_EQ(shell->invoke("plugin:process|exit", {{"code", 300}}),
              refused("invalid argument `code` of command `plugin:process|exit`: expected an exit code from 0 to 255"));
    EXPECT_EQ(shell->invoke("plugin:process|exit", {{"code", "0"}}),
              refused("invalid argument `code` of command `plugin:process|exit`: expected an integer, found text"));
    EXPECT_FALSE(shell->loop_quit);
    EXPECT_EQ(shell->invoke("plugin:process|exit", {{"code", 7}}), ok);
    EXPECT_TRUE(shell->loop_quit);
    EXPECT_EQ(app->run(), 7);
    // Exit leaves the restart flag unset.
    EXPECT_FALSE(qv::runtime::restart_requested(app->handle()));
}

// Restart only quits the loop with code 0 and sets a flag on the handle. Relaunching is left to
// whoever called run, after it returns.
TEST_F(DesktopPlugins, RestartEndsTheLoopAndLeavesTheRestartToTheEntry) {
    EXPECT_FALSE(qv::runtime::restart_requested(app->handle()));
    EXPECT_EQ(shell->invoke("plugin:process|restart"), ok);
    EXPECT_TRUE(shell->loop_quit);
    EXPECT_EQ(app->run(), 0);
    EXPECT_TRUE(qv::runtime::restart_requested(app->handle()));
}

}  // namespace
