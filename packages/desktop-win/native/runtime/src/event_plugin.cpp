// The event plugin: pages listen to the shell's events and emit their own.

#include "core_plugins.hpp"

namespace qv::runtime {

namespace detail {

/// An emit_to target: a window label as text, or {kind, label?} where kind "Any" means every
/// window and the other kinds name one by its label. Empty: every window.
struct EmitTarget {
    std::optional<std::string> label;
};

}  // namespace detail

template <>
struct ArgDecoder<detail::EmitTarget> {
    // Null means the field was absent, and a bare string is taken as a label. {kind: "Any"} leaves
    // the label empty. The kinds AnyLabel, Window, Webview and WebviewWindow need a string label.
    // Every other shape or kind gets the same shape error.
    static Result<detail::EmitTarget> decode(Json& target) {
        if (target.is_null()) return fail(std::string(kMissingKey));
        // The label is moved out of the argument JSON, which the decoder receives by non-const
        // reference.
        if (target.is_string()) return detail::EmitTarget{std::move(target.get_ref<std::string&>())};
        const auto shape_error = [] { return fail("expected a window label or {kind: \"Any\"} or {kind, label}"); };
        if (!target.is_object() || !target.contains("kind") || !target["kind"].is_string()) return shape_error();
        const auto& kind = target["kind"].get_ref<const std::string&>();
        if (kind == "Any") return detail::EmitTarget{};
        const bool labelled = kind == "AnyLabel" || kind == "Window" || kind == "Webview" || kind == "WebviewWindow";
        if (!labelled || !target.contains("label") || !target["label"].is_string()) return shape_error();
        return detail::EmitTarget{std::move(target["label"].get_ref<std::string&>())};
    }
};

namespace detail {

namespace {

// Arguments of listen; handler is stored unchanged with the listener in the registry.
struct ListenArgs {
    std::string event;
    std::int64_t handler = 0;
    std::optional<JsonObject> target;  // sent by the script interface; a page hears its own window's events
    static constexpr auto fields() {
        return std::tuple{arg_field("event", &ListenArgs::event), arg_field("handler", &ListenArgs::handler),
                          arg_field("target", &ListenArgs::target)};
    }
};

struct UnlistenArgs {
    std::string event;
    // The id that listen returned; it arrives signed and is cast to the registry's unsigned id
    // type.
    std::int64_t event_id = 0;
    static constexpr auto fields() {
        return std::tuple{arg_field("event", &UnlistenArgs::event), arg_field("eventId", &UnlistenArgs::event_id)};
    }
};

struct EmitArgs {
    std::string event;
    std::optional<Json> payload;
    static constexpr auto fields() {
        return std::tuple{arg_field("event", &EmitArgs::event), arg_field("payload", &EmitArgs::payload)};
    }
};

struct EmitToArgs {
    EmitTarget target;
    std::string event;
    std::optional<Json> payload;
    static constexpr auto fields() {
        return std::tuple{arg_field("target", &EmitToArgs::target), arg_field("event", &EmitToArgs::event),
                          arg_field("payload", &EmitToArgs::payload)};
    }
};

// Turns a void outcome into a command result: JSON null on success, the same error otherwise.
Result<Json> done(Result<void> outcome) {
    if (!outcome) return fail(outcome.error());
    return nullptr;
}

class EventPlugin final : public Plugin {
public:
    explicit EventPlugin(EventRegistry& events) : events_(events) {}

    std::string_view name() const override { return "event"; }

    std::vector<CommandRow> commands() override {
        // The command lambdas keep a raw pointer to the registry, so the registry must outlive
        // every command taken from this plugin.
        EventRegistry* events = &events_;
        return {
            command("listen",
                    [events](const CommandCall& call, const ListenArgs& args) -> Result<Json> {
                        // The name is checked before anything is stored. The listener is filed
                        // under the calling window's label so that clear_window can drop it along
                        // with that window. The new id is the command's result.
                        if (auto valid = validate_event_name(args.event); !valid) return fail(valid.error());
                        return events->listen_page(args.event, call.window_label, args.handler);
                    }),
            command("unlisten",
                    [events](const CommandCall&, const UnlistenArgs& args) -> Result<Json> {
                        // The unlisten outcome is dropped, so an unknown id or event still answers
                        // null.
                        events->unlisten(args.event, static_cast<std::uint64_t>(args.event_id));
                        return nullptr;
                    }),
            command("emit",
                    [](const CommandCall& call, const EmitArgs& args) {
                        return done(call.app->emit(args.event, args.payload.value_or(Json())));
                    }),
            command("emit_to",
                    [](const CommandCall& call, EmitToArgs args) {
                        // A missing payload is sent as JSON null.
                        const Json payload = std::move(args.payload).value_or(Json());
                        // A target without a label, from kind Any or an empty target, broadcasts
                        // just like emit.
                        return done(args.target.label ? call.app->emit_to(*args.target.label, args.event, payload)
                                                      : call.app->emit(args.event, payload));
                    }),
        };
    }

private:
    // Held by reference: the plugin does not own the registry.
    EventRegistry& events_;
};

}  // namespace

std::unique_ptr<Plugin> event_plugin(EventRegistry& events) { return std::make_unique<EventPlugin>(events); }

}  // namespace detail

}  // namespace qv::runtime
