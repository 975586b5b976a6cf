// What a later launch sends the running instance over its socket, and what the running instance
// does with it: the whole program (its deep-link set-up included) with the main window's page
// listening for links as the web client does, then the hand-over's handling on the event loop (the
// deep-link plugin's command-line handling, the forwarding of every link to the page and the log
// line of each).
//
// Findings, besides what the sanitizers catch: a message that decodes but does not encode back to
// itself, and a secret of a link in the log. A link's secrets are what the sign-in card reads from
// it, and more: the value of each query and fragment parameter, a password, and the piece after a
// first path piece "reset-password" or "verify-email" (the parsed path, as the card splits it).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/deep_links.hpp"
#include "app/program.hpp"
#include "runtime/bridge.hpp"
#include "runtime/context_thread.hpp"
#include "runtime/handover.hpp"
#include "runtime/log.hpp"
#include "runtime/url.hpp"
#include "runtime/url_redaction.hpp"
#include "support/program_double.hpp"

namespace {

using qv::test::RunningProgram;

// Shorter values turn up in a log line by chance (inside a host or a word of the line itself).
constexpr std::size_t kShortestCheckedSecret = 6;

/// What the program logged since it was last taken.
struct Log {
    std::mutex mutex;
    std::string text;
};

Log& kept_log() {
    static Log log;
    return log;
}

void keep_log(std::string_view line) {
    Log& log = kept_log();
    std::lock_guard lock(log.mutex);
    log.text.append(line).push_back('\n');
}

std::string take_log() {
    Log& log = kept_log();
    std::lock_guard lock(log.mutex);
    return std::exchange(log.text, {});
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

/// A link's secrets, and the parts of it a log line may show as they are: its scheme, host, user
/// name, parameter names and other path pieces.
struct Parts {
    std::vector<std::string> secrets;
    std::vector<std::string> shown;
};

void add_parameters(std::string_view list, Parts& parts) {
    for (std::string_view parameter : split(list, '&')) {
        const std::size_t equals = parameter.find('=');
        parts.shown.emplace_back(parameter.substr(0, equals));
        if (equals != std::string_view::npos && equals + 1 < parameter.size())
            parts.secrets.emplace_back(parameter.substr(equals + 1));
    }
}

void add_link(std::string_view text, Parts& parts) {
    auto url = qv::runtime::url::parse(text);
    if (!url) return;
    parts.shown.insert(parts.shown.end(), {url->scheme, url->host.value_or(""), url->username});
    if (!url->password.empty()) parts.secrets.push_back(url->password);
    if (url->query) add_parameters(*url->query, parts);
    if (url->fragment) add_parameters(*url->fragment, parts);
    std::vector<std::string_view> pieces;
    const std::string path = url->pathname();
    for (std::string_view piece : split(path, '/'))
        if (!piece.empty()) pieces.push_back(piece);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == 1 && (pieces[0] == "reset-password" || pieces[0] == "verify-email"))
            parts.secrets.emplace_back(pieces[1]);
        else parts.shown.emplace_back(pieces[i]);
    }
}

/// The log without the parts of the link it may show that are long enough to hold a secret: a
/// secret is then told apart from shown text running into a delimiter ("...x" of a host, then "#").
std::string without_shown(std::string log, const Parts& parts) {
    for (const std::string& piece : parts.shown) {
        if (piece.size() < kShortestCheckedSecret) continue;
        for (std::size_t at = log.find(piece); at != std::string::npos; at = log.find(piece, at + 1))
            log.replace(at, piece.size(), "\n");
    }
    return log;
}

bool shows(const Parts& parts, std::string_view secret) {
    return std::ranges::any_of(parts.shown, [&](const std::string& piece) { return piece.contains(secret); });
}

struct Instance {
    std::shared_ptr<qv::test::Record> record = std::make_shared<qv::test::Record>();
    std::unique_ptr<RunningProgram> program;

    Instance() {
        qv::runtime::log::set_sink(&keep_log);
        auto context = qv::runtime::create_context_on_thread(&qv::app::program_context);
        if (!context) RunningProgram::fail_hard("no context: " + context.error().message);
        const auto data_home = std::filesystem::temp_directory_path() / "qv-handover-fuzz-unused";
        program = std::make_unique<RunningProgram>(std::move(*context), record, data_home);
        // The main window's page listens as the web client does.
        for (const char* event : {"oauth://deep-link", "deep-link://new-url"}) {
            const std::string listen = std::string(R"({"id":1,"cmd":"plugin:event|listen","args":{"event":")") + event +
                                       R"(","target":{"kind":"Any"},"handler":1}})";
            auto reply = program->call("main", qv::runtime::kAppOrigin, listen, std::chrono::seconds(8));
            if (reply.kind != qv::test::Reply::Kind::answered || !reply.encoded.starts_with(R"({"ok":true)"))
                RunningProgram::fail_hard("the page could not listen: " + reply.encoded);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Instance instance;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The message as it arrives: its header, then the body it announces.
    if (bytes.size() < qv::runtime::kHandoverHeaderBytes) return 0;
    auto length = qv::runtime::handover_body_length(bytes.substr(0, qv::runtime::kHandoverHeaderBytes));
    if (!length) return 0;
    // The listener reads exactly the announced length.
    const std::string_view body = bytes.substr(qv::runtime::kHandoverHeaderBytes);
    if (body.size() < *length) return 0;
    auto handover = qv::runtime::decode_handover_body(body.substr(0, *length));
    if (!handover) return 0;
    // What is decoded encodes to the same message.
    auto encoded = qv::runtime::encode_handover(*handover);
    if (!encoded || encoded->substr(qv::runtime::kHandoverHeaderBytes) != body.substr(0, *length)) std::abort();

    take_log();
    if (!instance.program->on_loop([&] {
            qv::app::on_second_instance(instance.program->handle(), handover->args, handover->working_directory);
        }))
        RunningProgram::fail_hard("the program ended on a hand-over");
    instance.record->take();
    const std::string logged = take_log();

    // A secret counts when the log could show it only from where it is a secret: not in the parts
    // of its link that are shown, nor anywhere in another argument as given or as parsed (which may
    // be no link at all, or a link without secrets, and is logged whole).
    const std::string fixed = "[deep-link] received url: emitted oauth://deep-link to renderer emit failed: " +
                              std::string(qv::runtime::kRedacted);
    const auto& args = handover->args;
    std::vector<std::string> hrefs;  // each argument as the log may show it: parsed, percent-encoded
    for (const std::string& arg : args) {
        auto url = qv::runtime::url::parse(arg);
        hrefs.push_back(url ? url->href() : std::string());
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        Parts parts;
        add_link(args[i], parts);
        const std::string scrubbed = without_shown(logged, parts);
        for (const std::string& secret : parts.secrets) {
            if (secret.size() < kShortestCheckedSecret || shows(parts, secret) || fixed.contains(secret) ||
                !scrubbed.contains(secret))
                continue;
            bool elsewhere = false;
            for (std::size_t j = 0; j < args.size() && !elsewhere; ++j)
                elsewhere = j != i && (args[j].contains(secret) || hrefs[j].contains(secret));
            if (elsewhere) continue;
            std::string text = "finding: a link's secret \"";
            text.append(secret).append("\" is in the log:\n").append(logged);
            RunningProgram::fail_hard(std::move(text));
        }
    }
    return 0;
}
