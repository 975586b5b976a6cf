#pragma once
// The page side of the shell: the wire format of command calls, replies and event deliveries, and
// the page scripts every backend injects into its web views.
//
// Protocol: the main-world script (which defines `window.__QUORVANE__`) and the backend's own
// privileged script talk through DOM events on `document` whose `detail` is a JSON string:
//   kCallEvent   page -> backend  {"id": n, "cmd": name, "args": {...}}
//   kReplyEvent  backend -> page  {"id": n, "ok": true, "value": v} | {"id": n, "ok": false, "error": text}
//   kEventEvent  backend -> page  {"handler": callback id, "event": {"event": name, "id": n, "payload": v}}

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"
#include "runtime/untrusted_json.hpp"

namespace qv::runtime {

/// The shell's own origin: the embedded files are served from it.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";

inline constexpr std::string_view kCallEvent = "__quorvane:call";
inline constexpr std::string_view kReplyEvent = "__quorvane:reply";
inline constexpr std::string_view kEventEvent = "__quorvane:event";

struct CallMessage {
    std::string cmd;
    Json args;  // an object
};

/// The largest call message taken, and how deep its arrays and objects may nest (the message itself
/// and its arguments object are two levels). Far above any call the web client makes; a larger or
/// deeper one is refused before it is parsed.
inline constexpr std::size_t kMaxCallBytes = std::size_t{4} * 1024 * 1024;
inline constexpr std::size_t kMaxCallDepth = kMaxJsonDepth;

/// Parses and checks a call message; the error says what is wrong with it.
Result<CallMessage> parse_call_message(std::string_view raw);
/// The reply the backend returns to its page script: {"ok":true,"value":..} or {"ok":false,"error":..}.
std::string encode_reply(const Result<Json>& outcome);
/// One event delivery for one page callback.
std::string encode_delivery(std::int64_t handler, std::string_view event, std::uint64_t id, const Json& payload);

/// `script` with the placeholders @CALL@, @REPLY@ and @EVENT@ replaced by the event names above
/// (how the main-world script and a backend's privileged script learn them).
std::string with_event_names(std::string_view script);

/// The main-world script: defines `window.__QUORVANE__` (invoke, transformCallback,
/// unregisterCallback). Injected into top frames at document start.
const std::string& main_world_script();
/// Its content-security-policy source, "'sha256-<base64>'".
const std::string& main_world_script_hash();
/// The link-interception scripts of the shell and opener plugins, in that order (main world, top
/// frame, document start).
const std::vector<std::string>& link_interception_scripts();
/// The drag-region script: presses on [data-drag-region] areas move the window (main world, top
/// frame, document start).
const std::string& drag_region_script();
/// The window-surface script: the window is cut to the elements marked [data-window-surface]
/// (main world, top frame, document start).
const std::string& window_surface_script();

}  // namespace qv::runtime
