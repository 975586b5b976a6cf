// The OAuth commands as pages call them: the address check's three texts, the window under the
// label `oauth` and its replacement, closing, and the browser hand-off of the normalised address.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/commands.hpp"
#include "app/oauth_window.hpp"
#include "support/fake_backend.hpp"
#include "support/fake_desktop.hpp"

namespace {

using qv::runtime::Json;
using testing::ElementsAre;

// Starts a running app with the program's commands over a fake shell, then registers a fake
// desktop. The operations recorded during start-up are drained, so each test sees only its own.
class OAuthCommands : public testing::Test {
protected:
    void SetUp() override {
        shell = std::make_shared<qv::test::FakeShell>();
        qv::runtime::Builder builder;
        builder.commands(qv::app::commands());
        auto built = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
        ASSERT_TRUE(app->run());
        // With the fake registered as the app's Desktop, the browser hand-off records the address
        // instead of launching anything.
        app->handle().manage<qv::runtime::Desktop>(desktop);
        shell->take_operations();
    }

    // Copies the shell's list of created window labels under the shell's mutex, so the lock is not
    // held while the copy is compared.
    std::vector<std::string> created() {
        std::lock_guard lock(shell->mutex);
        return shell->created;
    }

    std::shared_ptr<qv::test::FakeShell> shell;
    std::shared_ptr<qv::test::FakeDesktop> desktop = std::make_shared<qv::test::FakeDesktop>();
    std::unique_ptr<qv::runtime::App> app;
};

TEST_F(OAuthCommands, RefusedAddressesGetTheThreeTextsAndTouchNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"not a url", "Invalid OAuth URL"},
        {"/relative/path", "Invalid OAuth URL"},
        {"http://accounts.google.com/o/oauth2", "OAuth URL must use HTTPS"},
        {"quorvane://accounts.google.com", "OAuth URL must use HTTPS"},
        {"https://login.microsoftonline.com/common/oauth2", "OAuth URL host is not allowed"},
        {"https://accounts.google.com./", "OAuth URL host is not allowed"},
    };
    // Both commands run the same address check, and each refusal carries one of the three texts,
    // whichever command was called.
    for (const char* command : {"open_oauth_window", "open_oauth_in_browser"}) {
        for (const auto& [url, text] : cases) {
            auto reply = shell->invoke(command, {{"url", url}});
            EXPECT_EQ(reply["ok"], false) << command << " " << url;
            EXPECT_EQ(reply["error"], text) << command << " " << url;
        }
    }
    // Only the main window exists and no address reached the desktop, so the refusals created and
    // opened nothing.
    EXPECT_THAT(created(), ElementsAre("main"));
    EXPECT_TRUE(desktop->opened().empty());
}

TEST_F(OAuthCommands, TheWindowOpensUnderItsLabelWithItsSettingsAndIsFocused) {
    // Mixed case and a non-default port pass the check. The window is created under the label
    // oauth and then focused.
    auto reply = shell->invoke("open_oauth_window", {{"url", "https://Accounts.Google.com:8443/o?x=1"}});
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_THAT(created(), ElementsAre("main", "oauth"));
    EXPECT_THAT(shell->take_operations(), ElementsAre("oauth:set_focus"));

    // The window settings are checked from the config builder directly, not read back from the
    // created window.
    const auto config = qv::app::oauth_window_config("https://accounts.google.com/");
    EXPECT_EQ(config.title, "Quorvane Login");
    EXPECT_EQ(config.width, 500);
    EXPECT_EQ(config.height, 700);
    EXPECT_FALSE(config.resizable);
    EXPECT_TRUE(config.always_on_top && config.visible && config.focus && config.decorations);
    EXPECT_FALSE(config.center || config.x || config.skip_taskbar || config.transparent);
}

TEST_F(OAuthCommands, ASecondOpenReplacesTheWindowOnceTheFirstIsGone) {
    ASSERT_EQ(shell->invoke("open_oauth_window", {{"url", "https://trello.com/1/authorize"}})["ok"], true);
    shell->take_operations();
    // The window goes a moment after its close was asked for, as a real one does.
    std::atomic<bool> stop = false;
    // Plays the window manager. When it sees oauth:close it waits 100 ms and then reports the
    // window destroyed, polling every 5 ms until stop is set.
    std::thread window_manager([&] {
        while (!stop) {
            for (const auto& operation : shell->take_operations())
                if (operation == "oauth:close") {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    shell->host->on_window_destroyed("oauth");
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The ok reply and the two oauth entries show that the first window was asked to close and a
    // new one was created under the same label.
    auto reply = shell->invoke("open_oauth_window", {{"url", "https://todoist.com/oauth/authorize"}});
    stop = true;
    window_manager.join();
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_THAT(created(), ElementsAre("main", "oauth", "oauth"));
}

TEST_F(OAuthCommands, CloseAsksTheWindowToCloseAndIsNullWithoutOne) {
    // With no oauth window open, close answers a null value and records no operation.
    EXPECT_EQ(shell->invoke("close_oauth_window")["value"], Json());
    EXPECT_TRUE(shell->take_operations().empty());
    ASSERT_EQ(shell->invoke("open_oauth_window", {{"url", "https://app.asana.com/-/oauth_authorize"}})["ok"], true);
    shell->take_operations();
    auto reply = shell->invoke("close_oauth_window");
    EXPECT_EQ(reply["ok"], true);
    EXPECT_THAT(shell->take_operations(), ElementsAre("oauth:close"));
}

TEST_F(OAuthCommands, TheBrowserGetsTheNormalisedAddressAndItsFailureIsPassedOn) {
    // The upper-case scheme and host and the default port are normalised before the address
    // reaches the browser.
    auto reply = shell->invoke("open_oauth_in_browser", {{"url", "HTTPS://TODOIST.COM:443"}});
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_THAT(desktop->opened(), ElementsAre("https://todoist.com/"));
    // Once the fake desktop is told to fail, its error text reaches the page unchanged as the
    // command's error.
    desktop->fail_with("no browser here");
    reply = shell->invoke("open_oauth_in_browser", {{"url", "https://todoist.com/"}});
    EXPECT_EQ(reply["error"], "no browser here");
}

}  // namespace
