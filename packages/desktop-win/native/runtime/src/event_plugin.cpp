// The event plugin: pages listen to the shell's events and emit their own.

#include "core_plugins.hpp"

namespace qv::runtime::detail {

namespace {

/// An emit_to target: a window label as text, or {kind, label?} where kind "Any" means every
/// window and the other kinds name one by its label. Empty: every window.
Result<std::optional<std::string>> target_label(const CommandCall& call) {
    const Json& target = call.args["target"];
    if (target.is_string()) return target.get<std::string>();
    const auto shape_error = [&] {
        return fail(argument_error(call, "target", "expected a window label or {kind: \"Any\"} or {kind, label}"));
    };
    if (!target.is_object() || !target.contains("kind") || !target["kind"].is_string()) return shape_error();
    const std::string kind = target["kind"].get<std::string>();
    if (kind == "Any") return std::nullopt;
    const bool labelled = kind == "AnyLabel" || kind == "Window" || kind == "Webview" || kind == "WebviewWindow";
    if (!labelled || !target.contains("label") || !target["label"].is_string()) return shape_error();
    return target["label"].get<std::string>();
}

class EventPlugin final : public Plugin {
public:
    explicit EventPlugin(EventRegistry& events) : events_(events) {}

    std::string_view name() const override { return "event"; }

    bool on_command(std::string_view command, const CommandCall& call) override {
        if (command == "listen") call.answer(listen(call));
        else if (command == "unlisten") call.answer(unlisten(call));
        else if (command == "emit") call.answer(emit(call));
        else if (command == "emit_to") call.answer(emit_to(call));
        else return false;
        return true;
    }

private:
    Result<Json> listen(const CommandCall& call) {
        static constexpr ArgSpec spec[] = {{"event", ArgType::text}, {"handler", ArgType::integer},
                                           {"target", ArgType::object, true}};
        if (auto ok = check_args(call, spec); !ok) return fail(ok.error());
        const std::string event = call.args["event"].get<std::string>();
        if (auto valid = validate_event_name(event); !valid) return fail(valid.error());
        return events_.listen_page(event, call.window_label, call.args["handler"].get<std::int64_t>());
    }

    Result<Json> unlisten(const CommandCall& call) {
        static constexpr ArgSpec spec[] = {{"event", ArgType::text}, {"eventId", ArgType::integer}};
        if (auto ok = check_args(call, spec); !ok) return fail(ok.error());
        events_.unlisten(call.args["event"].get<std::string>(), call.args["eventId"].get<std::uint64_t>());
        return nullptr;
    }

    static Result<Json> emit(const CommandCall& call) {
        static constexpr ArgSpec spec[] = {{"event", ArgType::text}, {"payload", ArgType::any, true}};
        if (auto ok = check_args(call, spec); !ok) return fail(ok.error());
        auto emitted = call.app->emit(call.args["event"].get<std::string>(), call.args.value("payload", Json()));
        if (!emitted) return fail(emitted.error());
        return nullptr;
    }

    static Result<Json> emit_to(const CommandCall& call) {
        static constexpr ArgSpec spec[] = {
            {"target", ArgType::any}, {"event", ArgType::text}, {"payload", ArgType::any, true}};
        if (auto ok = check_args(call, spec); !ok) return fail(ok.error());
        auto label = target_label(call);
        if (!label) return fail(label.error());
        const std::string event = call.args["event"].get<std::string>();
        const Json payload = call.args.value("payload", Json());
        auto emitted = *label ? call.app->emit_to(**label, event, payload) : call.app->emit(event, payload);
        if (!emitted) return fail(emitted.error());
        return nullptr;
    }

    EventRegistry& events_;
};

}  // namespace

std::unique_ptr<Plugin> event_plugin(EventRegistry& events) { return std::make_unique<EventPlugin>(events); }

}  // namespace qv::runtime::detail
