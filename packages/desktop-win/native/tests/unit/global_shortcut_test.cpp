// The global-shortcut plugin: registration through the application, and events reaching the handler.

#include <gtest/gtest.h>

#include "runtime/app.hpp"
#include "runtime/global_shortcut.hpp"
#include "support/fake_backend.hpp"

namespace {

using qv::runtime::Shortcut;
using qv::runtime::ShortcutState;

// Stands in for the platform grabber: refuses with "taken" while refusals_left is above zero,
// counting it down, and otherwise stores the event callback so tests can fire it by registration
// order.
struct CountingGrabber final : qv::runtime::ShortcutGrabber {
    int* refusals_left;
    std::vector<std::function<void(ShortcutState)>>* grabbed;
    // Points at the fixture's fields, so a test can change refusals_left after build and read
    // grabbed.
    CountingGrabber(int* r, std::vector<std::function<void(ShortcutState)>>* g) : refusals_left(r), grabbed(g) {}
    qv::runtime::Result<void> grab(const Shortcut&, std::function<void(ShortcutState)> on_event) override {
        if (*refusals_left > 0) {
            --*refusals_left;
            return qv::runtime::fail("taken");
        }
        grabbed->push_back(std::move(on_event));
        return {};
    }
};

// The handler records each event as the shortcut's text and its state, in arrival order.
struct GlobalShortcuts : ::testing::Test {
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    int refusals_left = 0;
    std::vector<std::function<void(ShortcutState)>> grabbed;
    std::vector<std::pair<std::string, ShortcutState>> heard;
    std::unique_ptr<qv::runtime::App> app;

    // with_plugin false builds the application with no global-shortcut plugin at all.
    void build(bool with_plugin = true) {
        qv::runtime::Builder builder;
        if (with_plugin)
            builder.plugin(qv::runtime::global_shortcut_plugin(
                std::make_unique<CountingGrabber>(&refusals_left, &grabbed),
                [this](qv::runtime::AppHandle&, const Shortcut& shortcut, const qv::runtime::ShortcutEvent& event) {
                    heard.emplace_back(shortcut.to_string(), event.state);
                }));
        auto built = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
    }
};

TEST_F(GlobalShortcuts, EachRegisteredShortcutReportsItsOwnPressesAndReleases) {
    build();
    const Shortcut a({.control = true}, "KeyA"), b({.shift = true}, "F5");
    ASSERT_TRUE(qv::runtime::register_global_shortcut(app->handle(), a));
    ASSERT_TRUE(qv::runtime::register_global_shortcut(app->handle(), b));
    // Firing the callbacks out of order shows each one reports its own shortcut, not the latest
    // registration.
    grabbed[1](ShortcutState::pressed);
    grabbed[0](ShortcutState::pressed);
    grabbed[1](ShortcutState::released);
    // Names print the modifiers, then the key, joined by +.
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, ShortcutState>>{{"shift+F5", ShortcutState::pressed},
                                                                         {"control+KeyA", ShortcutState::pressed},
                                                                         {"shift+F5", ShortcutState::released}}));
}

TEST_F(GlobalShortcuts, RegistrationFailuresAreAnsweredAndLeaveNothingBehind) {
    build();
    const Shortcut capture({.shift = true, .control = true}, "Space");
    // The next grab is refused, after which the grabber accepts.
    refusals_left = 1;
    EXPECT_EQ(qv::runtime::register_global_shortcut(app->handle(), capture).error(), "taken");
    ASSERT_TRUE(qv::runtime::register_global_shortcut(app->handle(), capture))
        << "a refused shortcut can be tried again";
    // A duplicate is refused before reaching the grabber, so grabbed holds one callback; the
    // refused first attempt left nothing registered.
    EXPECT_EQ(qv::runtime::register_global_shortcut(app->handle(), capture).error(),
              "the shortcut shift+control+Space is registered already");
    EXPECT_EQ(grabbed.size(), 1u);
}

TEST_F(GlobalShortcuts, WithoutThePluginNothingCanBeRegistered) {
    build(/*with_plugin=*/false);
    // Registration needs the plugin; without it the call answers this error.
    EXPECT_EQ(qv::runtime::register_global_shortcut(app->handle(), Shortcut({.control = true}, "Space")).error(),
              "there is no global-shortcut plugin");
}

}  // namespace
