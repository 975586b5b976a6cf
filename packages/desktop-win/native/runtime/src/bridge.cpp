/*
 * Turns the JSON text a page sends into a command call, and encodes what goes back to pages.
 * Replies become {ok, value} or {ok: false, error}. Event deliveries carry the handler id with the
 * event name, listener id and payload. Input is size-checked before parsing and depth-limited
 * while parsing.
 */
#include "runtime/bridge.hpp"

#include "runtime/untrusted_json.hpp"

namespace qv::runtime {

namespace {

/// JSON text that never throws: invalid UTF-8 in strings is replaced.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Result<CallMessage> parse_call_message(std::string_view raw) {
    // The size check comes first, so an oversized message is never parsed.
    if (raw.size() > kMaxCallBytes)
        return fail("invalid command call: the message is larger than " + std::to_string(kMaxCallBytes) + " bytes");
    auto parsed = parse_untrusted_json(raw, "invalid command call: the message", kMaxCallDepth);
    if (!parsed) return fail(parsed.error());
    Json message = std::move(*parsed);
    if (!message.is_object()) return fail("invalid command call: the message is not a JSON object");
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string())
        return fail("invalid command call: no command name (`cmd` must be text)");
    if (cmd->get_ref<const std::string&>().empty()) return fail("invalid command call: the command name is empty");
    // When args is absent the call gets an empty object. When args is present but not an object,
    // the call is an error.
    CallMessage call{cmd->get<std::string>(), Json::object()};
    if (auto args = message.find("args"); args != message.end()) {
        if (!args->is_object())
            return fail("invalid command call: the arguments of `" + call.cmd + "` must be a JSON object");
        call.args = std::move(*args);
    }
    return call;
}

std::string encode_reply(const Result<Json>& outcome) {
    if (outcome) return dump(Json{{"ok", true}, {"value", *outcome}});
    return dump(Json{{"ok", false}, {"error", outcome.error()}});
}

std::string encode_delivery(std::int64_t handler, std::string_view event, std::uint64_t id, const Json& payload) {
    return dump(Json{{"handler", handler}, {"event", {{"event", event}, {"id", id}, {"payload", payload}}}});
}

}  // namespace qv::runtime
