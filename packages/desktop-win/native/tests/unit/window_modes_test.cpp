// The two window shapes: the HUD's geometry, every step of each switch in order, the saved size
// across switches (a second HUD entry included), failures part way, and switches from many
// threads at once.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "app/commands.hpp"
#include "app/window_modes.hpp"
#include "runtime/app.hpp"
#include "support/fake_backend.hpp"

namespace {

using qv::app::WindowModeState;
using qv::runtime::fail;
using qv::runtime::LogicalPosition;
using qv::runtime::LogicalSize;
using qv::runtime::PhysicalRect;
using qv::runtime::PhysicalSize;
using qv::runtime::Result;

// --- the pure geometry ----------------------------------------------------------------------------

TEST(HudGeometry, TheCornerSitsTwentyUnitsInsideTheWorkAreaAtAnyScale) {
    // Expected top-left corner of the HUD in logical units for one work area and scale.
    struct Case {
        PhysicalRect work_area;
        double scale;
        LogicalPosition corner;
    };
    // The corner is the work area's right and bottom in logical units less 170, that is the HUD's
    // 150 plus the 20-unit margin. For example, 1920 - 170 gives 1750, and at scale 1.5, 1620 /
    // 1.5 - 170 gives 910.
    const std::vector<Case> cases = {
        {{0, 0, 1920, 1040}, 1.0, {1750, 870}},
        {{0, 0, 3840, 2080}, 2.0, {1750, 870}},
        // Left and top play no part: a panel on the left or at the top moves nothing.
        {{64, 32, 1920, 1040}, 1.0, {1750, 870}},
        // Unrounded: 1921 / 2 - 170.
        {{0, 0, 1921, 1081}, 2.0, {790.5, 370.5}},
        {{0, 0, 2880, 1620}, 1.5, {1750, 910}},
    };
    for (const auto& c : cases) {
        const LogicalPosition corner = qv::app::hud_position(c.work_area, c.scale);
        EXPECT_DOUBLE_EQ(corner.x, c.corner.x) << c.work_area.right << " at " << c.scale;
        EXPECT_DOUBLE_EQ(corner.y, c.corner.y) << c.work_area.bottom << " at " << c.scale;
        // The HUD itself ends 20 units before the right and bottom edges.
        EXPECT_DOUBLE_EQ(c.work_area.right / c.scale - (corner.x + qv::app::hud_size.width), 20);
    }
}

// Each side is divided by the scale: 870 / 1.5 = 580 and 1080 / 1.5 = 720. An odd side stays
// fractional, so 1001 / 2 = 500.5.
TEST(HudGeometry, PhysicalSizesBecomeLogicalWithoutRounding) {
    const LogicalSize at_one_and_a_half = qv::app::logical_size(PhysicalSize{870, 1080}, 1.5);
    EXPECT_DOUBLE_EQ(at_one_and_a_half.width, 580);
    EXPECT_DOUBLE_EQ(at_one_and_a_half.height, 720);
    const LogicalSize odd = qv::app::logical_size(PhysicalSize{1001, 3}, 2.0);
    EXPECT_DOUBLE_EQ(odd.width, 500.5);
    EXPECT_DOUBLE_EQ(odd.height, 1.5);
}

// --- a window that keeps its shape and records what it is asked -----------------------------------

/// Its inner size is the size last set (logical, times the scale), unless `lagging`: then reads
/// give the size before the last set_size, as a window manager that has not yet applied it would.
class ShapedWindow final : public qv::runtime::Window {
public:
    ShapedWindow() = default;
    // Physical pixels. At the default scale of 1.5 this starting size reads as 580 x 720 logical.
    PhysicalSize inner{870, 1080};
    double scale = 1.5;
    // Simulates a window manager that has not yet applied the last resize, so the size saved on a
    // HUD entry can be tested against stale reads.
    bool lagging = false;
    bool size_read_fails = false;
    bool scale_read_fails = false;
    bool work_area_fails = false;
    // Matched as a prefix of the recorded text, so "set_size" fails every set_size whatever its
    // arguments.
    std::string failing;  // the operation that fails, by name
    // At scale 1.5 this is 1920 x 1040 logical, which puts the HUD corner at 1750, 870.
    PhysicalRect work_area{0, 0, 2880, 1560};
    std::vector<std::string> operations;

    // Drains the log, so each expectation sees only the steps taken since the previous take.
    std::vector<std::string> take() { return std::exchange(operations, {}); }

    const std::string& label() const override { return label_; }
    Result<void> show() override { return record("show"); }
    Result<void> unminimize() override { return record("unminimize"); }
    Result<void> set_focus() override { return record("set_focus"); }
    Result<void> minimize() override { return record("minimize"); }
    Result<void> maximize() override { return record("maximize"); }
    Result<void> close() override { return record("close"); }
    Result<void> start_dragging() override { return record("start_dragging"); }
    Result<void> center() override { return record("center"); }
    // With lagging set, this returns the size from before the last set_size rather than the
    // current one.
    Result<PhysicalSize> inner_size() override {
        if (size_read_fails) return fail("no size");
        return lagging ? previous_ : inner;
    }
    Result<double> scale_factor() override {
        if (scale_read_fails) return fail("no scale");
        return scale;
    }
    Result<std::optional<qv::runtime::Monitor>> current_monitor() override { return std::nullopt; }
    Result<PhysicalRect> primary_work_area() override {
        if (work_area_fails) return fail("no work area");
        return work_area;
    }
    // The step is recorded first, so a failing set_size leaves both inner and previous_ untouched.
    // A success stores the logical size times the scale, truncated: 150 x 150 at 1.5 becomes 225 x
    // 225 pixels.
    Result<void> set_size(LogicalSize size) override {
        if (auto done = record("set_size " + text(size.width) + "x" + text(size.height)); !done) return done;
        previous_ = inner;
        inner = {static_cast<std::uint32_t>(size.width * scale), static_cast<std::uint32_t>(size.height * scale)};
        return {};
    }
    Result<void> set_position(LogicalPosition p) override {
        return record("set_position " + text(p.x) + "," + text(p.y));
    }
    Result<void> set_resizable(bool v) override { return record("set_resizable " + text(v)); }
    Result<void> set_always_on_top(bool v) override { return record("set_always_on_top " + text(v)); }
    Result<void> set_skip_taskbar(bool v) override { return record("set_skip_taskbar " + text(v)); }
    Result<void> set_decorations(bool v) override { return record("set_decorations " + text(v)); }
    // Only the number of surfaces is recorded, which is all the plugin tests compare.
    Result<void> set_shape(std::vector<qv::runtime::RoundedRect> s, std::optional<LogicalSize>) override {
        return record("set_shape " + text(s.size()));
    }
    Result<void> narrow_shape(std::vector<qv::runtime::RoundedRect> s, std::optional<LogicalSize>) override {
        return record("narrow_shape " + text(s.size()));
    }

private:
    template <class T>
    static std::string text(T value) {
        std::ostringstream out;
        out << std::boolalpha << value;
        return out.str();
    }
    // A failed operation is not logged. The log's length after a failure is therefore the count of
    // steps that completed before it.
    Result<void> record(std::string operation) {
        if (!failing.empty() && operation.starts_with(failing)) return fail(failing + " failed");
        operations.push_back(std::move(operation));
        return {};
    }
    std::string label_ = "main";
    // Initialised from inner, which works only because inner is declared above it. A lagging read
    // before any set_size then gives the starting size.
    PhysicalSize previous_ = inner;
};

using Ops = std::vector<std::string>;

// The six steps of a return to the full layout in the order the switch must take them, ending with
// the restored size and a centring.
const Ops full_layout_at(const std::string& size) {
    return {"set_always_on_top false", "set_skip_taskbar false", "set_resizable false",
            "set_decorations false",   "set_size " + size,       "center"};
}

// A fresh window and state per test. The helpers assert success, so a failed switch stops the test
// at that call.
struct WindowModes : ::testing::Test {
    ShapedWindow window;
    WindowModeState state;

    void hud() { ASSERT_TRUE(qv::app::switch_to_mini_hud(window, state)); }
    void full() { ASSERT_TRUE(qv::app::switch_to_full_app(window, state)); }
};

// 870 x 1080 pixels at scale 1.5 is 580 x 720 logical, the size the entry must save and the return
// must restore.
TEST_F(WindowModes, TheFirstHudEntrySavesTheLogicalSizeAndTheReturnRestoresItCentred) {
    // 580 x 720 logical at scale 1.5, on a work area ending at (2880, 1560) pixels.
    hud();
    EXPECT_EQ(window.take(), (Ops{"set_resizable false", "set_size 150x150", "set_always_on_top true",
                                  "set_skip_taskbar true", "set_position 1750,870"}));
    ASSERT_TRUE(state.saved_size());
    EXPECT_DOUBLE_EQ(state.saved_size()->width, 580);
    EXPECT_DOUBLE_EQ(state.saved_size()->height, 720);
    full();
    EXPECT_EQ(window.take(), full_layout_at("580x720"));
    EXPECT_TRUE(state.saved_size()) << "the saved size stays";
}

// With nothing saved, the return uses the 580 x 720 default. A later change to the window's size
// does not count, because a return saves nothing.
TEST_F(WindowModes, AReturnWithoutAnyHudEntryTakesTheDefaultSize) {
    full();
    EXPECT_EQ(window.take(), full_layout_at("580x720"));
    window.inner = {1200, 1500};
    full();  // in the full layout already: the same steps again
    EXPECT_EQ(window.take(), full_layout_at("580x720"));
}

// At scale 1, pixels equal logical units, so the second entry's read of 700 x 900 replaces the 600
// x 820 saved by the first.
TEST_F(WindowModes, EachEntrySavesTheSizeOfThatMoment) {
    window.scale = 1;
    window.inner = {600, 820};
    hud();
    full();
    window.inner = {700, 900};  // resized in between (by the web client)
    hud();
    window.take();
    full();
    EXPECT_EQ(window.take(), full_layout_at("700x900"));
}

// The second and third entries read the HUD's own 150 x 150 (225 pixels at 1.5). They must not
// overwrite the 580 x 720 saved by the first.
TEST_F(WindowModes, ASecondHudEntryKeepsTheFullSizeSoTheWindowCanComeBack) {
    hud();
    hud();
    hud();
    window.take();
    full();
    EXPECT_EQ(window.take(), full_layout_at("580x720"));
}

// The stale read after the return gives the previous 225 x 225 pixels, which is HUD-sized. That
// entry therefore keeps the earlier 580 x 720.
TEST_F(WindowModes, AHudSizedReadBeforeTheReturnTookEffectIsNotSaved) {
    hud();
    window.lagging = true;  // the return's resize has not reached the window yet
    full();
    hud();
    window.lagging = false;
    window.take();
    full();
    EXPECT_EQ(window.take(), full_layout_at("580x720"));
}

// A switch with an unreadable size still runs all five HUD steps and leaves the default for the
// return.
TEST_F(WindowModes, FailedReadsAreNotReported) {
    // No size: nothing saved, the HUD is entered all the same.
    window.size_read_fails = true;
    hud();
    EXPECT_EQ(window.take().size(), 5u);
    full();
    EXPECT_EQ(window.take(), full_layout_at("580x720"));

    // No scale factor: 1.0, so size and position are taken in pixels.
    window.size_read_fails = false;
    // With scale 1.0, the corner is 2880 - 170 = 2710 and 1560 - 170 = 1390, and the 870 x 1080
    // pixels are saved as they are.
    window.scale_read_fails = true;
    window.inner = {870, 1080};
    hud();
    EXPECT_EQ(window.take().back(), "set_position 2710,1390");
    full();
    EXPECT_EQ(window.take(), full_layout_at("870x1080"));
}

// Without a work area, the positioning step is left out and the other four steps run in their
// usual order.
TEST_F(WindowModes, WithoutAWorkAreaTheHudStaysWhereTheWindowWas) {
    window.work_area_fails = true;
    hud();
    EXPECT_EQ(window.take(),
              (Ops{"set_resizable false", "set_size 150x150", "set_always_on_top true", "set_skip_taskbar true"}));
}

// done_before is the failing step's place in its switch's order: five steps into the HUD, six
// back. Every case uses a fresh window and state, so nothing carries over between them.
TEST_F(WindowModes, AFailedOperationEndsTheSwitchThereWithItsError) {
    struct Case {
        bool into_hud;
        std::string failing;
        std::size_t done_before;
    };
    const std::vector<Case> cases = {
        {true, "set_resizable", 0},     {true, "set_size", 1},       {true, "set_always_on_top", 2},
        {true, "set_skip_taskbar", 3},  {true, "set_position", 4},   {false, "set_always_on_top", 0},
        {false, "set_skip_taskbar", 1}, {false, "set_resizable", 2}, {false, "set_decorations", 3},
        {false, "set_size", 4},         {false, "center", 5},
    };
    for (const auto& c : cases) {
        ShapedWindow fresh;
        WindowModeState fresh_state;
        fresh.failing = c.failing;
        auto switched = c.into_hud ? qv::app::switch_to_mini_hud(fresh, fresh_state)
                                   : qv::app::switch_to_full_app(fresh, fresh_state);
        ASSERT_FALSE(switched) << c.failing;
        EXPECT_EQ(switched.error(), c.failing + " failed");
        EXPECT_EQ(fresh.operations.size(), c.done_before) << c.failing;
    }
}

// The return stopped at set_decorations, before its set_size, so the window is still 150 x 150.
// The next entry must not save that size over the 580 x 720.
TEST_F(WindowModes, AReturnThatFailedBeforeResizingLeavesTheSavedSizeGuarded) {
    hud();
    window.failing = "set_decorations";
    EXPECT_FALSE(qv::app::switch_to_full_app(window, state));
    window.failing.clear();
    hud();  // still 150 x 150: nothing new is saved
    window.take();
    full();
    EXPECT_EQ(window.take(), full_layout_at("580x720"));
}

// --- as commands from the page ----------------------------------------------------------------------

struct WindowModeCommands : ::testing::Test {
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::unique_ptr<qv::runtime::App> app;

    // Registers the app's commands and opens one window, named "main" as the recorded operations
    // show, through the fake backend.
    void SetUp() override {
        qv::runtime::Builder builder;
        builder.commands(qv::app::commands());
        auto built = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
        ASSERT_TRUE(app->handle().create_window(qv::runtime::WindowConfig{}));
    }
};

// Until a WindowModeState is managed, a command is refused with an error and touches no window.
// Once it is managed, the steps go to the calling window, prefixed with its label.
TEST_F(WindowModeCommands, TheyActOnTheCallingWindowOnceTheSetupStepMadeTheirState) {
    EXPECT_EQ(shell->invoke("switch_to_mini_hud"),
              (qv::runtime::Json{{"ok", false}, {"error", "the window modes are not set up"}}));
    EXPECT_TRUE(shell->take_operations().empty());

    app->handle().manage(std::make_shared<WindowModeState>());
    EXPECT_EQ(shell->invoke("switch_to_mini_hud"), (qv::runtime::Json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(shell->take_operations(),
              (Ops{"main:set_resizable false", "main:set_size 150x150", "main:set_always_on_top true",
                   "main:set_skip_taskbar true", "main:set_position 1750,870"}));
    EXPECT_EQ(shell->invoke("switch_to_full_app"), (qv::runtime::Json{{"ok", true}, {"value", nullptr}}));
    // The fake window's size read gave 600 x 820 on the entry, and the return restores that size.
    EXPECT_EQ(shell->take_operations(),
              (Ops{"main:set_always_on_top false", "main:set_skip_taskbar false", "main:set_resizable false",
                   "main:set_decorations false", "main:set_size 600x820", "main:center"}));
}

// Eight threads run ten alternating switches each, five of each kind per thread, so 40 entries and
// 40 returns run in all.
TEST_F(WindowModeCommands, SwitchesFromManyThreadsRunWholeOneAfterAnother) {
    app->handle().manage(std::make_shared<WindowModeState>());
    std::vector<std::jthread> callers;
    callers.reserve(8);
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([this, i] {
            for (int round = 0; round < 10; ++round)
                shell->invoke((i + round) % 2 == 0 ? "switch_to_mini_hud" : "switch_to_full_app");
        });
    // Clearing the jthreads joins them, so every switch has finished before the log is read.
    callers.clear();

    const Ops operations = shell->take_operations();
    ASSERT_EQ(operations.size(), 40u * 5 + 40u * 6) << "40 of each: 5 steps into the HUD, 6 back";
    bool entered_hud = false;
    // Walks the log one switch at a time, telling the kind from its first step and comparing that
    // whole block. Any interleaving of two switches breaks a block.
    for (std::size_t at = 0; at < operations.size();) {
        const bool hud = operations[at] == "main:set_resizable false";
        const std::size_t steps = hud ? 5 : 6;
        ASSERT_TRUE(hud || operations[at] == "main:set_always_on_top false") << at << ": " << operations[at];
        // Until the first HUD entry nothing is saved; from then on the fake window's 600 x 820.
        const Ops expected = hud ? Ops{"main:set_resizable false", "main:set_size 150x150",
                                       "main:set_always_on_top true", "main:set_skip_taskbar true",
                                       "main:set_position 1750,870"}
                                 : Ops{"main:set_always_on_top false",
                                       "main:set_skip_taskbar false",
                                       "main:set_resizable false",
                                       "main:set_decorations false",
                                       entered_hud ? "main:set_size 600x820" : "main:set_size 580x720",
                                       "main:center"};
        ASSERT_EQ(Ops(operations.begin() + static_cast<std::ptrdiff_t>(at),
                      operations.begin() + static_cast<std::ptrdiff_t>(at + steps)),
                  expected)
            << "a switch interleaved with another at " << at;
        entered_hud = entered_hud || hud;
        at += steps;
    }
}

TEST_F(WindowModeCommands, APageLoadingAnewInTheHudGivesTheWindowTheFullLayoutsStatesBack) {
    auto state = std::make_shared<WindowModeState>();
    app->handle().manage(state);
    app->handle().on_page_load(
        [handle = &app->handle()](std::string_view label) { qv::app::on_page_load(*handle, label); });
    // Commits a page load, then polls for up to 500 × 10 ms, five seconds, for the worker's
    // closing "main:center". After that it takes every recorded step.
    const auto operations_after_load = [this] {
        shell->host->on_page_committed("main");
        // The switch runs on a worker: wait for its last step (generously), then take them all.
        Ops seen;
        for (int tries = 0; tries < 500; ++tries) {
            {
                // The lock is held because the worker thread appends to the same list.
                std::lock_guard lock(shell->mutex);
                if (!shell->operations.empty() && shell->operations.back() == "main:center") break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return shell->take_operations();
    };

    // The full layout's load changes nothing.
    shell->host->on_page_committed("main");
    EXPECT_TRUE(shell->take_operations().empty());

    // The entry's own steps are drained, so only the load's steps are compared below.
    ASSERT_EQ(shell->invoke("switch_to_mini_hud"), (qv::runtime::Json{{"ok", true}, {"value", nullptr}}));
    shell->take_operations();
    EXPECT_EQ(operations_after_load(),
              (Ops{"main:set_always_on_top false", "main:set_skip_taskbar false", "main:set_resizable false",
                   "main:set_decorations false", "main:set_size 600x820", "main:center"}));
    // After the restore, the state no longer counts the window as in the HUD.
    EXPECT_FALSE(state->in_hud("main"));
}

}  // namespace
