// The window plugin: the operations pages ask of a window, addressed by its label.

#include <cmath>
#include <functional>
#include <map>

#include "core_plugins.hpp"

namespace qv::runtime::detail {

namespace {

std::string shape_error(const CommandCall& call, std::string_view expected) {
    return argument_error(call, "value", "expected " + std::string(expected));
}

/// The window named by `label`, or the calling window when the call names none.
Result<std::shared_ptr<Window>> target_window(const CommandCall& call) {
    static constexpr ArgSpec spec[] = {{"label", ArgType::text, true}};
    if (auto ok = check_args(call, spec); !ok) return fail(ok.error());
    const std::string label = call.args.value("label", Json()).is_string() ? call.args["label"].get<std::string>()
                                                                            : call.window_label;
    auto window = call.app->window(label);
    if (!window) return fail("window not found: " + label);
    return window;
}

double scale_of(Window& window) {
    auto scale = window.scale_factor();
    return scale && *scale > 0 ? *scale : 1.0;  // 1.0 stands in when the factor cannot be read
}

/// {Logical: {a, b}} or {Physical: {a, b}} with finite numbers, in logical units.
Result<std::pair<double, double>> logical_pair(const CommandCall& call, Window& window, const char* a,
                                               const char* b, std::string_view expected) {
    const Json value = call.args.value("value", Json());
    if (!value.is_object() || value.size() != 1) return fail(shape_error(call, expected));
    const std::string& unit = value.begin().key();
    const Json& numbers = value.begin().value();
    if ((unit != "Logical" && unit != "Physical") || !numbers.is_object() || !numbers.contains(a) ||
        !numbers.contains(b) || !numbers[a].is_number() || !numbers[b].is_number())
        return fail(shape_error(call, expected));
    double first = numbers[a].get<double>(), second = numbers[b].get<double>();
    if (!std::isfinite(first) || !std::isfinite(second)) return fail(shape_error(call, expected));
    if (unit == "Physical") {
        const double scale = scale_of(window);
        first /= scale;
        second /= scale;
    }
    return std::pair{first, second};
}

Result<bool> flag(const CommandCall& call) {
    const Json value = call.args.value("value", Json());
    if (!value.is_boolean()) return fail(shape_error(call, "a boolean"));
    return value.get<bool>();
}

Result<Json> done(Result<void> outcome) {
    if (!outcome) return fail(outcome.error());
    return nullptr;
}

Result<Json> set_size(const CommandCall& call, Window& window) {
    auto size = logical_pair(call, window, "width", "height",
                             "{Logical: {width, height}} or {Physical: {width, height}}");
    if (!size) return fail(size.error());
    return done(window.set_size({size->first, size->second}));
}

Result<Json> set_position(const CommandCall& call, Window& window) {
    auto position = logical_pair(call, window, "x", "y", "{Logical: {x, y}} or {Physical: {x, y}}");
    if (!position) return fail(position.error());
    return done(window.set_position({position->first, position->second}));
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

using Operation = std::function<Result<Json>(const CommandCall&, Window&)>;

Operation plain(Result<void> (Window::*operation)()) {
    return [operation](const CommandCall&, Window& window) { return done((window.*operation)()); };
}

Operation with_flag(Result<void> (Window::*operation)(bool)) {
    return [operation](const CommandCall& call, Window& window) -> Result<Json> {
        auto value = flag(call);
        if (!value) return fail(value.error());
        return done((window.*operation)(*value));
    };
}

const std::map<std::string, Operation, std::less<>>& operations() {
    static const std::map<std::string, Operation, std::less<>> table = {
        {"start_dragging", plain(&Window::start_dragging)},
        {"close", plain(&Window::close)},
        {"minimize", plain(&Window::minimize)},
        {"maximize", plain(&Window::maximize)},
        {"center", plain(&Window::center)},
        {"show", plain(&Window::show)},
        {"set_focus", plain(&Window::set_focus)},
        {"set_size", &set_size},
        {"set_position", &set_position},
        {"set_always_on_top", with_flag(&Window::set_always_on_top)},
        {"set_skip_taskbar", with_flag(&Window::set_skip_taskbar)},
        {"set_resizable", with_flag(&Window::set_resizable)},
        {"set_decorations", with_flag(&Window::set_decorations)},
        {"current_monitor", [](const CommandCall&, Window& window) { return current_monitor(window); }},
    };
    return table;
}

class WindowPlugin final : public Plugin {
public:
    std::string_view name() const override { return "window"; }

    bool on_command(std::string_view command, const CommandCall& call) override {
        if (command == "get_all_windows") {
            call.resolve(call.app->window_labels());
            return true;
        }
        const auto operation = operations().find(command);
        if (operation == operations().end()) return false;
        auto window = target_window(call);
        if (!window) call.reject(window.error());
        else call.answer(operation->second(call, **window));
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace qv::runtime::detail
