#include "runtime/bridge.hpp"

namespace qv::runtime {

namespace {

/// JSON text that never throws: invalid UTF-8 in strings is replaced.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

/// Whether the arrays and objects of `text` nest deeper than `limit` (brackets inside strings do
/// not count). Read without recursion, before the parser builds a value that copying, printing or
/// comparing would walk recursively.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

Result<CallMessage> parse_call_message(std::string_view raw) {
    if (raw.size() > kMaxCallBytes)
        return fail("invalid command call: the message is larger than " + std::to_string(kMaxCallBytes) + " bytes");
    if (nests_deeper_than(raw, kMaxCallDepth))
        return fail("invalid command call: the message nests deeper than " + std::to_string(kMaxCallDepth) + " levels");
    Json message = Json::parse(raw, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded()) return fail("invalid command call: the message is not JSON");
    if (!message.is_object()) return fail("invalid command call: the message is not a JSON object");
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string())
        return fail("invalid command call: no command name (`cmd` must be text)");
    if (cmd->get_ref<const std::string&>().empty()) return fail("invalid command call: the command name is empty");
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
