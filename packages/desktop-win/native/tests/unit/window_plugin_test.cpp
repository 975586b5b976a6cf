// The window plugin's argument shapes and answers, against a window that records what it is asked.

#include <gtest/gtest.h>

#include <tuple>

#include "runtime/app.hpp"
#include "support/fake_backend.hpp"

namespace {

using qv::runtime::Json;

// The answer for a command that succeeded with no result.
const Json ok{{"ok", true}, {"value", nullptr}};
// The answer for a refused command, carrying its error text unchanged.
Json refused(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }

// Two windows, "main" and "oauth", so a command has to pick the window by its label.
struct WindowPlugin : ::testing::Test {
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::unique_ptr<qv::runtime::App> app;

    void SetUp() override {
        auto built =
            qv::runtime::Builder().build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
        ASSERT_TRUE(app->handle().create_window(qv::runtime::WindowConfig{}));
        qv::runtime::WindowConfig oauth;
        oauth.label = "oauth";
        ASSERT_TRUE(app->handle().create_window(oauth));
    }

    // Prefixes the plugin's namespace, so cases name only the bare command.
    Json window(std::string_view command, Json args) {
        return shell->invoke("plugin:window|" + std::string(command), std::move(args));
    }
};

// Each case must give exactly one recorded operation, on the window its label names. The set_shape
// cases show that the count of surfaces is passed on, and that painted set to false turns the call
// into narrow_shape.
TEST_F(WindowPlugin, EachOperationReachesTheNamedWindowWithItsValue) {
    struct Case {
        std::string command;
        Json args;
        std::string operation;
    };
    const std::vector<Case> cases = {
        {"show", {{"label", "main"}}, "main:show"},
        {"center", {{"label", "main"}}, "main:center"},
        {"minimize", {{"label", "main"}}, "main:minimize"},
        {"maximize", {{"label", "main"}}, "main:maximize"},
        {"close", {{"label", "oauth"}}, "oauth:close"},
        {"set_focus", {{"label", "main"}}, "main:set_focus"},
        {"start_dragging", Json::object(), "main:start_dragging"},  // no label: the calling window
        {"set_size",
         {{"label", "main"}, {"value", {{"Logical", {{"width", 580}, {"height", 720}}}}}},
         "main:set_size 580x720"},
        {"set_position",
         {{"label", "main"}, {"value", {{"Logical", {{"x", 10.5}, {"y", -20}}}}}},
         "main:set_position 10.5,-20"},
        {"set_resizable", {{"label", "main"}, {"value", false}}, "main:set_resizable false"},
        {"set_decorations", {{"label", "main"}, {"value", true}}, "main:set_decorations true"},
        {"set_always_on_top", {{"label", "main"}, {"value", true}}, "main:set_always_on_top true"},
        {"set_skip_taskbar", {{"label", "main"}, {"value", false}}, "main:set_skip_taskbar false"},
        {"set_shape",
         {{"surfaces", Json::array({{{"x", 4}, {"y", 4}, {"width", 572}, {"height", 712}, {"radius", 24}}})}},
         "main:set_shape 1"},
        {"set_shape", {{"surfaces", Json::array()}}, "main:set_shape 0"},  // none: the whole window
        {"set_shape", {{"surfaces", Json::array()}, {"painted", true}}, "main:set_shape 0"},
        {"set_shape", {{"surfaces", Json::array()}, {"painted", false}}, "main:narrow_shape 0"},  // not painted yet
        {"set_shape",
         {{"surfaces", Json::array()}, {"viewportWidth", 580}, {"viewportHeight", 720}},
         "main:set_shape 0"},  // measured in a viewport of this size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window(c.command, c.args), ok) << c.command;
        EXPECT_EQ(shell->take_operations(), std::vector<std::string>{c.operation}) << c.command;
    }
}

// At scale 2 physical values are halved: 1160 x 1440 becomes 580 x 720, and 100, 40 becomes 50,
// 20.
TEST_F(WindowPlugin, PhysicalSizesAndPositionsAreDividedByTheScaleFactor) {
    shell->scale_factor = 2.0;
    EXPECT_EQ(window("set_size", {{"label", "main"}, {"value", {{"Physical", {{"width", 1160}, {"height", 1440}}}}}}),
              ok);
    EXPECT_EQ(window("set_position", {{"label", "main"}, {"value", {{"Physical", {{"x", 100}, {"y", 40}}}}}}), ok);
    EXPECT_EQ(shell->take_operations(), (std::vector<std::string>{"main:set_size 580x720", "main:set_position 50,20"}));
}

// A value must be exactly one Logical or Physical object holding both fields as numbers. A flag
// must be a real boolean, so text and integers are refused. A missing value for a flag is refused
// with the same message.
TEST_F(WindowPlugin, ValuesOfTheWrongShapeAreRefusedAndChangeNothing) {
    const std::string size =
        "invalid argument `value` of command `plugin:window|set_size`: expected {Logical: "
        "{width, height}} or {Physical: {width, height}}";
    const std::string position =
        "invalid argument `value` of command `plugin:window|set_position`: expected "
        "{Logical: {x, y}} or {Physical: {x, y}}";
    const std::string flag = "invalid argument `value` of command `plugin:window|set_resizable`: expected a boolean";
    const std::vector<std::tuple<std::string, Json, std::string>> cases = {
        {"set_size", Json::object(), size},
        {"set_size", {{"width", 1}, {"height", 2}}, size},
        {"set_size", {{"Logical", {{"width", 1}}}}, size},
        {"set_size", {{"Logical", {{"width", "1"}, {"height", 2}}}}, size},
        {"set_size", {{"Inches", {{"width", 1}, {"height", 2}}}}, size},
        {"set_size", {{"Logical", {{"width", 1}, {"height", 2}}}, {"Physical", {{"width", 1}, {"height", 2}}}}, size},
        {"set_position", {{"Logical", {{"x", 1}}}}, position},
        {"set_position", Json(5), position},
        {"set_resizable", Json("false"), flag},
        {"set_resizable", Json(0), flag},
    };
    for (const auto& [command, value, error] : cases)
        EXPECT_EQ(window(command, {{"label", "main"}, {"value", value}}), refused(error)) << command << " " << value;
    EXPECT_EQ(window("set_resizable", {{"label", "main"}}), refused(flag));
    // None of the refused calls reaches the window.
    EXPECT_TRUE(shell->take_operations().empty());
}

// Sides are checked in pixels after the scale: 0.4 comes to 0 and is refused, while 0.6 comes to 1
// and is taken. At scale 2, 16383 becomes 32766 and is taken, while 16384 becomes 32768 and is
// refused. The same happens to a position coordinate of 16384.
TEST_F(WindowPlugin, SizesAndPositionsTheDisplayCannotTakeAreRefusedAndChangeNothing) {
    // What the display would refuse (a side of 0 pixels) or wrap round (beyond 16 bits) is refused
    // here; at scale 2 the limits halve in logical units. Halves round up, as the window takes them.
    const std::string size =
        "invalid argument `value` of command `plugin:window|set_size`: each side must come to a "
        "whole number of pixels from 1 to 32767";
    const std::string position =
        "invalid argument `value` of command `plugin:window|set_position`: each coordinate "
        "must come to a whole number of pixels from -32768 to 32767";
    struct Case {
        double scale;
        std::string command;
        std::string unit;
        double a, b;
        bool taken;
    };
    const std::vector<Case> cases = {
        {1, "set_size", "Logical", 0.4, 100, false},      {1, "set_size", "Logical", 100, 3e9, false},
        {1, "set_size", "Logical", -5, 100, false},       {1, "set_size", "Logical", 0.6, 32767, true},
        {1, "set_size", "Logical", 32768, 1, false},      {2, "set_size", "Logical", 16384, 10, false},
        {2, "set_size", "Logical", 16383, 10, true},      {2, "set_size", "Physical", 0.8, 10, false},
        {1, "set_position", "Logical", 3e9, 0, false},    {1, "set_position", "Logical", -32768, 32767, true},
        {1, "set_position", "Logical", 0, -32769, false}, {2, "set_position", "Logical", 16384, 0, false},
        {1, "set_position", "Logical", -1e308, 0, false},
    };
    // The scale is set per case, because the limits in logical units depend on it.
    for (const auto& c : cases) {
        shell->scale_factor = c.scale;
        const bool sizing = c.command == "set_size";
        const Json pair = sizing ? Json{{"width", c.a}, {"height", c.b}} : Json{{"x", c.a}, {"y", c.b}};
        const Json answer = window(c.command, {{"label", "main"}, {"value", {{c.unit, pair}}}});
        EXPECT_EQ(answer, c.taken ? ok : refused(sizing ? size : position)) << c.command << " " << pair;
        // A taken value gives exactly one operation, and a refused one gives none.
        EXPECT_EQ(shell->take_operations().size(), c.taken ? 1u : 0u) << c.command << " " << pair;
    }
}

// The value must be a list, not an object or a bare surface. Each element must be an object with
// exactly the five numeric fields, and the list may hold no more than 64 entries, so 65 is
// refused.
TEST_F(WindowPlugin, SurfacesOfTheWrongShapeAreRefusedAndChangeNothing) {
    const std::string expected =
        "invalid argument `surfaces` of command `plugin:window|set_shape`: expected a list of at most 64 {x, y, "
        "width, height, radius} with finite numbers";
    const Json surface = {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}, {"radius", 2}};
    Json missing = surface;
    missing.erase("radius");
    Json text = surface;
    text["x"] = "0";
    Json extra = surface;
    extra["colour"] = 1;
    const std::vector<Json> cases = {Json::object(),
                                     surface,
                                     Json::array({missing}),
                                     Json::array({text}),
                                     Json::array({extra}),
                                     Json::array({Json(1)}),
                                     Json(std::vector<Json>(65, surface))};
    for (const Json& value : cases)
        EXPECT_EQ(window("set_shape", {{"label", "main"}, {"surfaces", value}}), refused(expected)) << value;
    EXPECT_TRUE(shell->take_operations().empty());
}

// An unknown label is reported by name, and a label that is not text is refused with the type it
// was given.
TEST_F(WindowPlugin, AnUnknownWindowOrALabelThatIsNotTextIsRefused) {
    EXPECT_EQ(window("show", {{"label", "settings"}}), refused("window not found: settings"));
    EXPECT_EQ(window("show", {{"label", 3}}),
              refused("invalid argument `label` of command `plugin:window|show`: expected text, found an integer"));
    EXPECT_TRUE(shell->take_operations().empty());
}

// The labels of both windows the fixture opened, in the order they were created.
TEST_F(WindowPlugin, GetAllWindowsListsTheLabels) {
    EXPECT_EQ(window("get_all_windows", Json::object()), (Json{{"ok", true}, {"value", {"main", "oauth"}}}));
}

// The fake monitor's size and position are answered in physical pixels, and scaleFactor echoes the
// shell's 1.5.
TEST_F(WindowPlugin, CurrentMonitorAnswersItsGeometryInPhysicalPixels) {
    shell->scale_factor = 1.5;
    EXPECT_EQ(window("current_monitor", {{"label", "main"}}), (Json{{"ok", true},
                                                                    {"value",
                                                                     {{"name", "Virtual-1"},
                                                                      {"size", {{"width", 1920}, {"height", 1080}}},
                                                                      {"position", {{"x", 0}, {"y", 0}}},
                                                                      {"scaleFactor", 1.5}}}}));
}

}  // namespace
