// The setup step in its order, with a desktop that grabs shortcuts and shows tray icons only on
// paper; then what the capture shortcut and the tray icon's events do to window `main`.

#include <gtest/gtest.h>

#include "app/capture_shortcut.hpp"
#include "app/setup.hpp"
#include "app/window_modes.hpp"
#include "runtime/app.hpp"
#include "runtime/global_shortcut.hpp"
#include "support/fake_backend.hpp"

namespace {

using qv::runtime::Json;
using qv::runtime::MouseButton;
using qv::runtime::MouseButtonState;
using qv::runtime::Shortcut;
using qv::runtime::ShortcutState;
using qv::runtime::TrayIconEvent;
using Ops = std::vector<std::string>;

/// Grabs what it is given unless told to refuse; the test presses and releases the keys.
struct PaperGrabber final : qv::runtime::ShortcutGrabber {
    // Held both by the grabber, which the plugin owns, and by the fixture's keys, so a test can
    // set a refusal before setup and fire the grabbed callbacks after it.
    struct Shared {
        // While set, every grab fails with this text and records nothing.
        std::optional<std::string> refusal;
        // Successful grabs in call order, each with the callback the plugin handed in; keys_go
        // fires the first.
        std::vector<std::pair<Shortcut, std::function<void(ShortcutState)>>> grabbed;
    };
    std::shared_ptr<Shared> shared;
    explicit PaperGrabber(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    qv::runtime::Result<void> grab(const Shortcut& shortcut, std::function<void(ShortcutState)> on_event) override {
        if (shared->refusal) return qv::runtime::fail(*shared->refusal);
        shared->grabbed.emplace_back(shortcut, std::move(on_event));
        return {};
    }
};

// Has no behaviour of its own; the tests drive icon events through the handlers kept in the
// TrayIconSpec.
struct PaperIcon final : qv::runtime::TrayIcon {};

// Keeps the last spec it was asked to show, so a test can read its menu, image and id and call its
// handlers.
struct PaperTray final : qv::runtime::Tray {
    std::optional<std::string> refusal;
    std::optional<qv::runtime::TrayIconSpec> shown;
    qv::runtime::Result<std::shared_ptr<qv::runtime::TrayIcon>> create_icon(qv::runtime::TrayIconSpec spec) override {
        if (refusal) return qv::runtime::fail(*refusal);
        // Set only on success; with refusal cleared, a shown that stays empty means create_icon
        // was never reached.
        shown = std::move(spec);
        return std::make_shared<PaperIcon>();
    }
};

struct Setup : ::testing::Test {
    // Shared with the FakeBackend that build makes, so window operations land where the test can
    // take them.
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::shared_ptr<PaperGrabber::Shared> keys = std::make_shared<PaperGrabber::Shared>();
    PaperTray tray;
    std::unique_ptr<qv::runtime::App> app;
    std::vector<Json> captures;  // what native listeners of the capture event heard
    // build moves this into the App, so a second build needs a fresh context assigned first.
    qv::runtime::Context context = qv::test::fake_context();

    // Wires the grabber into the global-shortcut plugin, builds the App on a FakeBackend,
    // optionally creates window main and starts recording capture events. setup must be called
    // after it.
    void build(bool with_main_window = true, qv::runtime::SetupHook hook = {}) {
        // Static so the four RGBA bytes of this 1 by 1 icon outlive every context that points at
        // them.
        static const std::uint8_t pixels[4] = {1, 2, 3, 255};
        // Fills in an icon only when the test left none: a context given {{}, 32, 32} keeps its
        // empty pixels, because its width is 32 rather than 0.
        if (context.window_icon.rgba.empty() && context.window_icon.width == 0) context.window_icon = {pixels, 1, 1};
        qv::runtime::Builder builder;
        const Shortcut capture = qv::app::capture_shortcut();
        builder.plugin(qv::runtime::global_shortcut_plugin(
            std::make_unique<PaperGrabber>(keys),
            [capture](qv::runtime::AppHandle& app, const Shortcut& shortcut, const qv::runtime::ShortcutEvent& event) {
                // Every shortcut the plugin reports goes to the application's handler together
                // with the capture value, which decides whether to act.
                qv::app::on_capture_shortcut(app, capture, shortcut, event);
            }));
        if (hook) builder.setup(std::move(hook));
        auto built = std::move(builder).build(std::move(context), std::make_unique<qv::test::FakeBackend>(shell));
        // An ASSERT here returns from build only, not from the test that called it.
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
        if (with_main_window) {
            // The default WindowConfig comes out as window main, as the recorded "main:..."
            // operations show.
            ASSERT_TRUE(app->handle().create_window(qv::runtime::WindowConfig{}));
        }
        app->handle().listen(qv::app::global_capture_event,
                             [this](const Json& payload) { captures.push_back(payload); });
    }

    // Passes the fixture's tray, so what setup showed stays readable after it returns.
    qv::runtime::Result<void> setup() { return qv::app::setup(app->handle(), qv::app::capture_shortcut(), tray); }

    /// Runs the setup step and answers what it wrote to standard error.
    std::string setup_output() {
        ::testing::internal::CaptureStderr();
        // Only what setup writes is captured; build's output is not.
        auto done = setup();
        std::string output = ::testing::internal::GetCapturedStderr();
        // EXPECT rather than ASSERT, so the output is still handed back when setup fails.
        EXPECT_TRUE(done) << done.error();
        return output;
    }

    void keys_go(ShortcutState state) {
        // Exactly one grab must exist, the capture shortcut that setup registered.
        ASSERT_EQ(keys->grabbed.size(), 1u);
        keys->grabbed[0].second(state);
    }
};

TEST_F(Setup, PreparesWindowModesTheCaptureShortcutAndATrayIconWithShowAboveQuit) {
    build();
    const std::string output = setup_output();

    // Setup leaves a window-mode state managed by the App.
    EXPECT_TRUE(app->handle().state<qv::app::WindowModeState>());
    ASSERT_EQ(keys->grabbed.size(), 1u);
    EXPECT_EQ(keys->grabbed[0].first, qv::app::capture_shortcut());
    // A successful grab writes nothing under the global-shortcut tag.
    EXPECT_EQ(output.find("[global-shortcut]"), std::string::npos) << output;
    // Until deep links are built, their registration says it failed, and start-up goes on.
    EXPECT_NE(output.find("[deep-link] register_all "), std::string::npos) << output;

    ASSERT_TRUE(tray.shown);
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& item : tray.shown->menu.items) items.emplace_back(item.id, item.text);
    // Menu order matters: show comes first, quit second.
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"show", "Show"}, {"quit", "Quit"}}));
    // Equal data pointers show the tray image uses the window icon's own buffer, here the static
    // pixels that build set.
    EXPECT_EQ(tray.shown->image.rgba.data(), app->handle().context().window_icon.rgba.data());
    // Taken from the configured identifier that fake_context sets.
    EXPECT_EQ(tray.shown->id, "com.quorvane.test");
    EXPECT_TRUE(app->handle().state<qv::runtime::TrayIcon>()) << "the icon is kept for the life of the process";
}

TEST_F(Setup, AWindowModeStateMadeEarlierStays) {
    build();
    auto earlier = std::make_shared<qv::app::WindowModeState>();
    // Gives the earlier state content; the check below still compares pointers, so only the same
    // object passes.
    earlier->entering_hud("main", qv::runtime::LogicalSize{300, 400});
    app->handle().manage(earlier);
    ASSERT_TRUE(setup());
    EXPECT_EQ(app->handle().state<qv::app::WindowModeState>(), earlier);
}

TEST_F(Setup, AShortcutHeldByAnotherProgramIsLoggedAndStartUpGoesOn) {
    // The grab fails with this text, and setup logs it after its own prefix.
    keys->refusal = "shift+control+Space is held by another program";
    build();
    const std::string output = setup_output();
    EXPECT_NE(output.find("[global-shortcut] Could not register capture shortcut: shift+control+Space is held by "
                          "another program\n"),
              std::string::npos)
        << output;
    // The shortcut failure is written before the deep-link line.
    EXPECT_LT(output.find("[global-shortcut]"), output.find("[deep-link]")) << "in the order of the steps";
    // A refused shortcut does not stop the tray icon from being made.
    EXPECT_TRUE(tray.shown);
}

TEST_F(Setup, ATrayIconThatCannotBeMadeOrAMissingWindowIconEndsStartUp) {
    // Two failures run in turn: first the tray refuses, then the window icon has no pixels.
    tray.refusal = "no tray today";
    build();
    auto failed = setup();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "the tray icon could not be made: no tray today");

    // Tears the first App down by hand; the next build replaces app and needs the fresh context
    // set below.
    Setup::TearDown();
    tray.refusal.reset();
    context = qv::test::fake_context();
    // Non-zero size with empty pixels, so build leaves it as it is and setup finds no icon data.
    context.window_icon = {{}, 32, 32};
    build();
    failed = setup();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "the default window icon is missing");
    // Setup stopped before asking the tray for anything.
    EXPECT_FALSE(tray.shown);
}

TEST_F(Setup, APressOfTheCaptureShortcutBringsMainForwardAndEmitsOnce) {
    build();
    ASSERT_TRUE(setup());
    // Drops the operations from building and setup, so only what the press causes is checked.
    shell->take_operations();

    keys_go(ShortcutState::pressed);
    // A press unminimizes main before showing and focusing it.
    EXPECT_EQ(shell->take_operations(), (Ops{"main:unminimize", "main:show", "main:set_focus"}));
    // One capture event with a null payload.
    EXPECT_EQ(captures, (std::vector<Json>{nullptr}));

    keys_go(ShortcutState::released);
    EXPECT_TRUE(shell->take_operations().empty());
    EXPECT_EQ(captures.size(), 1u) << "a release emits nothing";
}

TEST_F(Setup, OnlyTheCaptureShortcutActs) {
    build();
    const Shortcut capture = qv::app::capture_shortcut();
    // Each differs from shift+control+Space in one way: a modifier missing, a modifier added, or
    // another key.
    const std::vector<Shortcut> others = {Shortcut({.control = true}, "Space"),
                                          Shortcut({.shift = true, .control = true, .alt = true}, "Space"),
                                          Shortcut({.shift = true, .control = true}, "KeyA")};
    for (const auto& other : others)
        qv::app::on_capture_shortcut(app->handle(), capture, other, {ShortcutState::pressed});
    EXPECT_TRUE(shell->take_operations().empty());
    EXPECT_TRUE(captures.empty());
}

TEST_F(Setup, WithoutWindowMainTheCaptureEventStillGoesOut) {
    build(/*with_main_window=*/false);
    ASSERT_TRUE(setup());
    keys_go(ShortcutState::pressed);
    // No window means no operations, yet the event is still emitted.
    EXPECT_TRUE(shell->take_operations().empty());
    EXPECT_EQ(captures, (std::vector<Json>{nullptr}));
}

TEST_F(Setup, TrayEventsShowAndFocusMainWithoutUnminimisingIt) {
    build();
    ASSERT_TRUE(setup());
    shell->take_operations();
    // A reference into the spec the tray kept; it stays valid because nothing reassigns tray.shown
    // in this test.
    const auto& icon = *tray.shown;

    struct Case {
        TrayIconEvent event;
        Ops operations;
    };
    // Only a left click acts, whether pressed or released; right, middle and double clicks do
    // nothing.
    const std::vector<Case> cases = {
        {{TrayIconEvent::Kind::click, MouseButton::left, MouseButtonState::pressed}, {"main:show", "main:set_focus"}},
        {{TrayIconEvent::Kind::click, MouseButton::left, MouseButtonState::released}, {"main:show", "main:set_focus"}},
        {{TrayIconEvent::Kind::click, MouseButton::right, MouseButtonState::pressed}, {}},
        {{TrayIconEvent::Kind::click, MouseButton::right, MouseButtonState::released}, {}},
        {{TrayIconEvent::Kind::click, MouseButton::middle, MouseButtonState::released}, {}},
        {{TrayIconEvent::Kind::double_click, MouseButton::left, MouseButtonState::pressed}, {}},
    };
    for (const auto& c : cases) {
        icon.on_icon_event(c.event);
        // Each case is taken on its own, so one case's leftovers cannot pass for the next case's
        // operations.
        EXPECT_EQ(shell->take_operations(), c.operations);
    }
    icon.on_menu_event("show");
    EXPECT_EQ(shell->take_operations(), (Ops{"main:show", "main:set_focus"}));
    // Unknown or empty menu ids are ignored.
    icon.on_menu_event("hide");
    icon.on_menu_event("");
    EXPECT_TRUE(shell->take_operations().empty());
    // None of these events quit the loop, and the tray never emits the capture event.
    EXPECT_FALSE(shell->loop_quit);
    EXPECT_TRUE(captures.empty());
}

TEST_F(Setup, QuitEndsTheProgramWithExitCodeZeroWhateverWindowsAreOpen) {
    qv::runtime::WindowConfig oauth;
    oauth.label = "oauth";
    context.config.windows.push_back(oauth);  // the application's run makes main and oauth
    // No window is made here, since run creates main and oauth from the config; the hook runs
    // setup inside run and picks quit before anything else happens.
    build(/*with_main_window=*/false, [this](qv::runtime::AppHandle& handle) {
        auto done = qv::app::setup(handle, qv::app::capture_shortcut(), tray);
        tray.shown->on_menu_event("quit");  // the user's first act
        return done;
    });
    // FakeBackend's run_loop returns at once, so run comes back as soon as start-up is over.
    auto code = app->run();
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 0);
    // Quit leaves both windows in place; it closes none of them.
    EXPECT_EQ(app->handle().window_labels(), (std::vector<std::string>{"main", "oauth"}));
}

}  // namespace
