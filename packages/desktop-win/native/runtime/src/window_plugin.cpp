// The window plugin: the operations pages ask of a window, addressed by its label.

#include <cmath>

#include "core_plugins.hpp"

namespace qv::runtime {

namespace detail {

/// A size or position value: {Logical: {a, b}} or {Physical: {a, b}} with finite numbers.
struct UnitPair {
    bool physical = false;
    double first = 0;
    double second = 0;
};

template <class Keys>
struct WindowPair : UnitPair {};

struct SizeKeys {
    static constexpr std::string_view a = "width", b = "height";
    static constexpr std::string_view expected = "{Logical: {width, height}} or {Physical: {width, height}}";
};
struct PositionKeys {
    static constexpr std::string_view a = "x", b = "y";
    static constexpr std::string_view expected = "{Logical: {x, y}} or {Physical: {x, y}}";
};

/// A window flag; anything but a boolean (absence included) is one shape error.
struct WindowFlag {
    bool value = false;
};

/// The surfaces of a shaped window: a list of {x, y, width, height, radius} in logical units.
struct Surfaces {
    std::vector<RoundedRect> list;
};

}  // namespace detail

template <>
struct ArgDecoder<detail::Surfaces> {
    /// More would only come from a page gone wrong; a shape is a handful of panels.
    static constexpr std::size_t kMaxSurfaces = 64;

    static Result<detail::Surfaces> decode(Json& value) {
        const auto shape_error = [] {
            return fail("expected a list of at most 64 {x, y, width, height, radius} with finite numbers");
        };
        if (!value.is_array() || value.size() > kMaxSurfaces) return shape_error();
        detail::Surfaces surfaces;
        for (const Json& item : value) {
            if (!item.is_object() || item.size() != 5) return shape_error();
            double numbers[5];
            int at = 0;
            for (const char* key : {"x", "y", "width", "height", "radius"}) {
                if (!item.contains(key) || !item[key].is_number()) return shape_error();
                numbers[at] = item[key].get<double>();
                if (!std::isfinite(numbers[at++])) return shape_error();
            }
            surfaces.list.push_back({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]});
        }
        return surfaces;
    }
};

template <class Keys>
struct ArgDecoder<detail::WindowPair<Keys>> {
    static Result<detail::WindowPair<Keys>> decode(Json& value) {
        const auto shape_error = [] { return fail("expected " + std::string(Keys::expected)); };
        if (!value.is_object() || value.size() != 1) return shape_error();
        const std::string& unit = value.begin().key();
        const Json& numbers = value.begin().value();
        const std::string a(Keys::a), b(Keys::b);
        if ((unit != "Logical" && unit != "Physical") || !numbers.is_object() || !numbers.contains(a) ||
            !numbers.contains(b) || !numbers[a].is_number() || !numbers[b].is_number())
            return shape_error();
        detail::WindowPair<Keys> pair;
        pair.physical = unit == "Physical";
        pair.first = numbers[a].get<double>();
        pair.second = numbers[b].get<double>();
        if (!std::isfinite(pair.first) || !std::isfinite(pair.second)) return shape_error();
        return pair;
    }
};

template <>
struct ArgDecoder<detail::WindowFlag> {
    static Result<detail::WindowFlag> decode(Json& value) {
        if (!value.is_boolean()) return fail("expected a boolean");
        return detail::WindowFlag{value.get<bool>()};
    }
};

namespace detail {

namespace {

/// The window named by `label`, or the calling window when the call names none.
Result<std::shared_ptr<Window>> target_window(const CommandCall& call, const std::optional<std::string>& label) {
    const std::string& name = label ? *label : call.window_label;
    auto window = call.app->window(name);
    if (!window) return fail("window not found: " + name);
    return window;
}

double scale_of(Window& window) {
    auto scale = window.scale_factor();
    return scale && *scale > 0 ? *scale : 1.0;  // 1.0 stands in when the factor cannot be read
}

/// The pair in logical units.
std::pair<double, double> logical(const UnitPair& pair, Window& window) {
    const double scale = pair.physical ? scale_of(window) : 1.0;
    return {pair.first / scale, pair.second / scale};
}

/// The display keeps window sizes and positions in 16 bits: what a value comes to in the
/// display's pixels must be a whole number in that range (a size at least 1), or the window
/// system would refuse it or wrap it round.
constexpr double kMaxPixels = 32767, kMinPixels = -32768;

/// `logical` in the window's pixels (whole logical units times the scale factor), when in range.
bool fits_pixels(double logical, double scale, double lowest) {
    const double pixels = std::round(logical) * scale;
    return pixels >= lowest && pixels <= kMaxPixels;
}

Result<void> check_pixels(const CommandCall& call, std::pair<double, double> value, double scale, bool size) {
    const double lowest = size ? scale : kMinPixels;
    if (fits_pixels(value.first, scale, lowest) && fits_pixels(value.second, scale, lowest)) return {};
    return fail(argument_error(call, "value",
                               size ? "each side must come to a whole number of pixels from 1 to 32767"
                                    : "each coordinate must come to a whole number of pixels from -32768 to 32767"));
}

Result<Json> done(Result<void> outcome) {
    if (!outcome) return fail(outcome.error());
    return nullptr;
}

struct ShapeArgs {
    std::optional<std::string> label;
    Surfaces surfaces;
    /// False: the page has not painted these surfaces yet (see Window::narrow_shape).
    std::optional<bool> painted;
    /// The page's viewport when it measured the surfaces, in logical units.
    std::optional<double> viewport_width;
    std::optional<double> viewport_height;
    static constexpr auto fields() {
        return std::tuple{arg_field("label", &ShapeArgs::label), arg_field("surfaces", &ShapeArgs::surfaces),
                          arg_field("painted", &ShapeArgs::painted),
                          arg_field("viewportWidth", &ShapeArgs::viewport_width),
                          arg_field("viewportHeight", &ShapeArgs::viewport_height)};
    }
    std::optional<LogicalSize> measured_in() const {
        if (!viewport_width || !viewport_height) return std::nullopt;
        return LogicalSize{*viewport_width, *viewport_height};
    }
};

struct TargetArgs {
    std::optional<std::string> label;
    static constexpr auto fields() { return std::tuple{arg_field("label", &TargetArgs::label)}; }
};

template <class Value>
struct ValueArgs {
    std::optional<std::string> label;
    Value value;
    static constexpr auto fields() {
        return std::tuple{arg_field("label", &ValueArgs::label), arg_field("value", &ValueArgs::value)};
    }
};

/// A row that runs `operation` (given the call) on the target window.
template <class Args, class Operation>
CommandRow on_window_call(std::string name, Operation operation) {
    return command(std::move(name), [operation](const CommandCall& call, const Args& args) -> Result<Json> {
        auto window = target_window(call, args.label);
        if (!window) return fail(window.error());
        return operation(call, **window, args);
    });
}

/// A row that runs `operation` on the target window.
template <class Args, class Operation>
CommandRow on_window(std::string name, Operation operation) {
    return on_window_call<Args>(std::move(name), [operation](const CommandCall&, Window& window, const Args& args) {
        return operation(window, args);
    });
}

CommandRow plain(std::string name, Result<void> (Window::*operation)()) {
    return on_window<TargetArgs>(
        std::move(name), [operation](Window& window, const TargetArgs&) { return done((window.*operation)()); });
}

CommandRow with_flag(std::string name, Result<void> (Window::*operation)(bool)) {
    return on_window<ValueArgs<WindowFlag>>(std::move(name), [operation](Window& window, const auto& args) {
        return done((window.*operation)(args.value.value));
    });
}

Result<Json> current_monitor(Window& window) {
    auto monitor = window.current_monitor();
    if (!monitor) return fail(monitor.error());
    if (!*monitor) return nullptr;
    const Monitor& m = **monitor;
    return Json{{"name", m.name ? Json(*m.name) : Json()},
                {"size", {{"width", m.size.width}, {"height", m.size.height}}},
                {"position", {{"x", m.x}, {"y", m.y}}},
                {"scaleFactor", m.scale_factor}};
}

class WindowPlugin final : public Plugin {
public:
    std::string_view name() const override { return "window"; }

    std::vector<CommandRow> commands() override {
        return {
            command("get_all_windows",
                    [](const CommandCall& call, NoArgs) -> Result<Json> { return call.app->window_labels(); }),
            plain("start_dragging", &Window::start_dragging),
            plain("close", &Window::close),
            plain("minimize", &Window::minimize),
            plain("maximize", &Window::maximize),
            plain("center", &Window::center),
            plain("show", &Window::show),
            plain("set_focus", &Window::set_focus),
            on_window_call<ValueArgs<WindowPair<SizeKeys>>>(
                "set_size",
                [](const CommandCall& call, Window& window, const auto& args) -> Result<Json> {
                    auto [width, height] = logical(args.value, window);
                    if (auto fits = check_pixels(call, {width, height}, scale_of(window), true); !fits)
                        return fail(fits.error());
                    return done(window.set_size({width, height}));
                }),
            on_window_call<ValueArgs<WindowPair<PositionKeys>>>(
                "set_position",
                [](const CommandCall& call, Window& window, const auto& args) -> Result<Json> {
                    auto [x, y] = logical(args.value, window);
                    if (auto fits = check_pixels(call, {x, y}, scale_of(window), false); !fits)
                        return fail(fits.error());
                    return done(window.set_position({x, y}));
                }),
            with_flag("set_always_on_top", &Window::set_always_on_top),
            with_flag("set_skip_taskbar", &Window::set_skip_taskbar),
            with_flag("set_resizable", &Window::set_resizable),
            with_flag("set_decorations", &Window::set_decorations),
            on_window<ShapeArgs>("set_shape",
                                 [](Window& window, const ShapeArgs& args) {
                                     if (args.painted == false)
                                         return done(window.narrow_shape(args.surfaces.list, args.measured_in()));
                                     return done(window.set_shape(args.surfaces.list, args.measured_in()));
                                 }),
            on_window<TargetArgs>("current_monitor",
                                  [](Window& window, const TargetArgs&) { return current_monitor(window); }),
        };
    }
};

}  // namespace

std::unique_ptr<Plugin> window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace detail

}  // namespace qv::runtime
