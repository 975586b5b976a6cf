// Call messages as pages send them, through the whole program: its real set-up (window `main`, the
// setup step, the plugins and the program's own commands) on an event loop of its own, with the
// platform as doubles that record what would be opened, shown or written.
//
// An input is one call per line; each line's first byte picks the caller (window `main` or the
// OAuth window's label, the program's own origin or a foreign one), the rest is the message.
// Findings, besides what the sanitizers catch:
//   - a call that gets no reply while the program runs, or a reply that is not {ok, ...};
//   - a caller other than the main window's own page that is not refused, or for which anything is
//     done (a window operation, an address opened, an event delivered, a file written) or the
//     program ends;
//   - a session or kept capture that loads as something other than what was last saved or cleared;
//   - an address opened or shown in the OAuth window that the OAuth check does not pass as it is.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/oauth_url.hpp"
#include "app/program.hpp"
#include "runtime/bridge.hpp"
#include "runtime/context_thread.hpp"
#include "runtime/log.hpp"
#include "support/program_double.hpp"

namespace {

namespace fs = std::filesystem;
using qv::runtime::Json;
using qv::test::Reply;
using qv::test::RunningProgram;

constexpr std::size_t kMaxCallsPerInput = 8;
// Far beyond what any command takes here without a network; a call still unanswered then never is.
constexpr std::chrono::seconds kPatience{8};

[[noreturn]] void finding(const std::string& what, std::string_view message) {
    RunningProgram::fail_hard("finding: " + what + "\nmessage: " + std::string(message.substr(0, 2000)));
}

void ignore_log(std::string_view) {}

/// The program's context, made once as start-up makes it; the update feed points at a closed port
/// on this machine, so a check runs its whole path without the network.
const qv::runtime::Context& program_context() {
    static const qv::runtime::Context context = [] {
        auto made = qv::runtime::create_context_on_thread(&qv::app::program_context);
        if (!made) RunningProgram::fail_hard("no context: " + made.error().message);
        made->config.plugins["updater"]["endpoints"] = {"https://127.0.0.1:1/desktop/latest.json"};
        return std::move(*made);
    }();
    return context;
}

/// Every file below `folder` with its size and modification time, to tell whether a call wrote.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto status = it->symlink_status(error);
        std::string entry = it->path().string() + " " + std::to_string(static_cast<int>(status.type()));
        if (status.type() == fs::file_type::regular) {
            entry += " " + std::to_string(it->file_size(error)) + " " +
                     std::to_string(it->last_write_time(error).time_since_epoch().count());
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

struct Call {
    std::string cmd;
    Json args;
};

/// The message as a plain JSON reader sees it; only used to know what a permitted call asked for.
std::optional<Call> read_call(std::string_view raw) {
    Json message = Json::parse(raw, nullptr, false);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) return std::nullopt;
    return Call{message["cmd"].get<std::string>(), message.value("args", Json::object())};
}

/// What the session and the kept capture must load as, from the saves and clears that succeeded.
struct Stores {
    std::optional<std::string> session;
    Json capture = {{"state", nullptr}, {"audio", nullptr}};
    bool capture_known = true;  // false once a call named a part in a way this reader does not follow

    void follow(const Call& call, const Json& value, std::string_view raw) {
        const Json& args = call.args;
        const auto text = [&](const char* key) -> const Json* {
            return args.is_object() && args.contains(key) && args[key].is_string() ? &args[key] : nullptr;
        };
        const Json* part = text("part");
        const bool named = part != nullptr && (*part == "state" || *part == "audio");
        if (call.cmd == "save_auth_token" && text("token") != nullptr) {
            session = args["token"].get<std::string>();
        } else if (call.cmd == "clear_auth_token") {
            session.reset();
        } else if (call.cmd == "load_auth_token") {
            if (value != (session ? Json(*session) : Json(nullptr)))
                finding("the session loaded is not the one saved: " + value.dump(), raw);
        } else if (call.cmd == "save_kept_capture") {
            if (named && text("text") != nullptr) capture[part->get<std::string>()] = args["text"];
            else capture_known = false;
        } else if (call.cmd == "clear_kept_capture") {
            if (named) capture[part->get<std::string>()] = nullptr;
            else if (args.is_object() && !args.contains("part")) capture = {{"state", nullptr}, {"audio", nullptr}};
            else capture_known = false;
        } else if (call.cmd == "load_kept_capture" && capture_known && value != capture) {
            finding("the kept capture loaded is not the one saved: " + value.dump(), raw);
        }
    }
};

void check_oauth_addresses(const std::vector<std::string>& actions, std::string_view message) {
    for (const std::string& action : actions) {
        std::string_view address;
        if (action.starts_with("created oauth ")) address = std::string_view(action).substr(14);
        else if (action.starts_with("opened ") && message.find("open_oauth_in_browser") != std::string_view::npos)
            address = std::string_view(action).substr(7);
        else continue;
        auto again = qv::app::validate_oauth_url(address);
        if (!again || again->href() != address)
            finding("an OAuth address opened that its check changes or refuses", message);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        qv::runtime::log::set_sink(&ignore_log);
        return true;
    }();
    static_cast<void>(quiet);
    static const fs::path data_home = [] {
        fs::path folder = fs::temp_directory_path() / ("qv-bridge-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("qv-bridge-fuzz-" + std::to_string(::getpid())), ignored);
        });
        return folder;
    }();

    // Each input meets the program as start-up leaves it, its data folder empty: one that a call
    // changed (or ended) is replaced, one that every call left as it was runs on (a fresh program
    // for every input would spend most of the run starting threads).
    static auto record = std::make_shared<qv::test::Record>();
    static std::unique_ptr<RunningProgram> program;
    static bool changed = true;
    if (changed || program->ended()) {
        program.reset();
        std::error_code ignored;
        fs::remove_all(data_home, ignored);
        fs::create_directories(data_home, ignored);
        program = std::make_unique<RunningProgram>(program_context(), record, data_home);
        if (!program->on_loop([] {})) RunningProgram::fail_hard("the program ended at start");
        record->take();  // the set-up's own: window main, the tray icon, the shortcut, the scheme
        changed = false;
    }

    Stores stores;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (std::size_t calls = 0; start < input.size() && calls < kMaxCallsPerInput; ++calls) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const std::string_view label = (line[0] & 1) ? "oauth" : "main";
        const std::string_view origin = (line[0] & 2) ? "https://example.com" : qv::runtime::kAppOrigin;
        const std::string_view raw = line.substr(1);
        const bool permitted = label == "main" && origin == qv::runtime::kAppOrigin;

        const auto files_before = listing(data_home);
        const Reply reply = program->call(label, origin, raw, kPatience);
        if (reply.kind == Reply::Kind::none) finding("no reply", raw);
        if (reply.kind == Reply::Kind::program_ended) {
            changed = true;
            if (!permitted) finding("the program ended on a refused caller's call", raw);
            return 0;  // an exit or restart, or window main closed: its page (and the reply) went with it
        }
        const Json answer = Json::parse(reply.encoded, nullptr, false);
        if (!answer.is_object() || !answer.contains("ok") || !answer["ok"].is_boolean())
            finding("a reply that is not {ok, ...}: " + reply.encoded, raw);
        const bool ok = answer["ok"].get<bool>();
        // What the call set going finishes on the loop before the next call is looked at: a window
        // it closed goes on the loop's next turn, and the program's end (its last window gone)
        // comes a turn after that.
        if (!program->on_loop([] {}) || !program->on_loop([] {})) {
            changed = true;
            if (!permitted) finding("the program ended on a refused caller's call", raw);
            return 0;
        }
        const auto actions = record->take();
        if (ok || !actions.empty()) changed = true;

        if (!permitted) {
            if (ok) finding("a call of a caller without the permission was carried out", raw);
            if (!actions.empty()) finding("a refused caller's call did something: " + actions.front(), raw);
            if (listing(data_home) != files_before) finding("a refused caller's call wrote a file", raw);
            continue;
        }
        check_oauth_addresses(actions, raw);
        if (!ok) continue;
        if (const auto call = read_call(raw)) stores.follow(*call, answer.value("value", Json()), raw);
    }
    return 0;
}
