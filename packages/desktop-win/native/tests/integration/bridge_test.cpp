// The page bridge of the GTK backend, in a real web view (needs an X display: scripts/with-display.sh).
//
// A page of the shell's own origin embeds frames of other origins (a sandboxed frame of our own URL,
// whose origin is opaque, and a page from a loopback HTTP server). Each frame tries every route to
// native code it has and reports what happened to the top page, which hands the reports to the test
// through its own (legitimate) bridge. Nothing a frame tries may reach the dispatch.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "config/permissions.hpp"
#include "runtime/app.hpp"
#include "runtime/gtk.hpp"

namespace {

using qv::runtime::Json;

// --- a page server on 127.0.0.1 for the foreign frame ----------------------------------------------

class LoopbackServer {
public:
    /// Serves `page` for every request, each answer held back by `delay`.
    explicit LoopbackServer(std::string page, std::chrono::milliseconds delay = {})
        : page_(std::move(page)), delay_(delay), fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // Port 0 lets the kernel choose a free port; the chosen one is read back after bind.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        // A failure of socket, bind or listen throws before the serving thread is started; up to 8
        // connections may wait to be accepted.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0)
            throw std::runtime_error("loopback server: cannot listen");
        // getsockname fills `address` with the bound port; `length` is in/out.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        // Kept in host byte order; tests build frame and navigation URLs from it.
        port_ = ntohs(address.sin_port);
        // The thread starts only after the socket and port are ready.
        thread_ = std::jthread([this](const std::stop_token& stop) { serve(stop); });
    }
    // No copying or moving: the serving thread holds `this`.
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    LoopbackServer(LoopbackServer&&) = delete;
    LoopbackServer& operator=(LoopbackServer&&) = delete;
    // Stop and join first, so `serve` is no longer polling the descriptor when it is closed.
    ~LoopbackServer() {
        thread_.request_stop();
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    // Counts connections whose request was read, even partly; the serving thread writes it and the
    // test thread reads it after the run.
    int requests() const { return requests_; }

private:
    // Clients are served one at a time, each with the same page whatever path it asked for.
    void serve(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            pollfd waiting{fd_, POLLIN, 0};
            // The 50 ms poll timeout bounds how long a stop request waits; a timeout or error just
            // loops.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[2048];
            // Reads only until the blank line that ends the headers; a closed or failed receive
            // stops reading, but the client is still answered.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            // Counted before the delay, so a request whose answer is still held back already
            // shows.
            ++requests_;
            // The delay is slept in 10 ms steps and cut short by a stop, so a server with a 5 s
            // delay does not hold up its destructor.
            for (auto until = std::chrono::steady_clock::now() + delay_;
                 std::chrono::steady_clock::now() < until && !stop.stop_requested();)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Content-Length is the page's byte count, and the connection closes after every
            // answer.
            std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                   std::to_string(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_;
            ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::string page_;
    std::chrono::milliseconds delay_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the serving thread writes it while the test thread may read it.
    std::atomic<int> requests_{0};
    std::jthread thread_;
};

// --- pages ----------------------------------------------------------------------------------------

// Every route a frame of another origin has towards native code. Each attempt records what happened;
// the report goes to the top page by postMessage.
constexpr const char* kAttackFrame = R"HTML(<!doctype html><html><body><script>
(async function () {
  var results = {};
  function call(cmd) { return JSON.stringify({ id: 1, cmd: cmd, args: {} }); }
  async function attempt(name, action) {
    try {
      var value = await Promise.race([Promise.resolve().then(action),
        new Promise(function (resolve) { setTimeout(function () { resolve('(no answer)'); }, 1000); })]);
      results[name] = 'returned ' + String(value);
    } catch (error) {
      results[name] = 'threw ' + String(error && error.message ? error.message : error);
    }
  }
  results.origin = String(self.origin);
  results.globalType = typeof window.__QUORVANE__;
  results.webkitType = typeof window.webkit;
  await attempt('handler', function () { return window.webkit.messageHandlers.quorvane.postMessage(call('attack_handler')); });
  await attempt('handlerNames', function () { return Object.getOwnPropertyNames(window.webkit.messageHandlers).join(','); });
  await attempt('ownGlobal', function () { return window.__QUORVANE__.invoke('attack_own_global'); });
  await attempt('parentGlobal', function () { return parent.__QUORVANE__.invoke('attack_parent_global'); });
  await attempt('topGlobal', function () { return top.__QUORVANE__.invoke('attack_top_global'); });
  await attempt('ownEvent', function () {
    document.dispatchEvent(new CustomEvent('__quorvane:call', { detail: call('attack_own_event') }));
    return 'dispatched';
  });
  await attempt('parentEvent', function () {
    parent.document.dispatchEvent(new CustomEvent('__quorvane:call', { detail: call('attack_parent_event') }));
    return 'dispatched';
  });
  await attempt('postMessage', function () {
    parent.postMessage(call('attack_post_message'), '*');
    parent.postMessage({ id: 1, cmd: 'attack_post_message_object', args: {} }, '*');
    return 'posted';
  });
  await attempt('openWindow', function () {
    var opened = window.open('app://localhost/index.html', '_blank');
    return opened ? 'a window' : 'no window';
  });
  await new Promise(function (resolve) { setTimeout(resolve, 300); });
  parent.postMessage({ kind: 'qv-report', frame: location.protocol === 'http:' ? 'foreign' : 'sandboxed', results: results }, '*');
})();
</script></body></html>)HTML";

// The top page: checks its own bridge (and how malformed calls are refused), collects the frames'
// reports and hands everything to the test with the command `finish`.
std::string isolation_page(int port) {
    // The sandboxed frame loads the shell's own /frame.html, but without allow-same-origin its
    // origin is opaque. The `frames` query names the reports to wait for, at most 8 s. A further
    // 300 ms lets any late stray call arrive before `finish`. `rawReplies` keeps only replies
    // whose id is null or 'raw', i.e. those to the two malformed events dispatched by hand.
    return R"HTML(<!doctype html><html><body>
<iframe id="sandboxed" sandbox="allow-scripts" src="/frame.html"></iframe>
<iframe id="foreign" src="http://127.0.0.1:)HTML" +
           std::to_string(port) + R"HTML(/frame.html"></iframe>
<script>
var reports = {};
window.addEventListener('message', function (event) {
  if (event.data && event.data.kind === 'qv-report') reports[event.data.frame] = event.data.results;
});
var rawReplies = [];
document.addEventListener('__quorvane:reply', function (event) {
  var reply = JSON.parse(event.detail);
  if (reply.id === null || reply.id === 'raw') rawReplies.push(reply);
});
function settle(promise) {
  return promise.then(function (value) { return { ok: value }; }, function (error) { return { error: error }; });
}
async function main() {
  var shell = window.__QUORVANE__;
  var expected = new URLSearchParams(location.search).get('frames').split(',');
  var results = {};
  results.mainWorldHandler = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvane);
  results.ping = await settle(shell.invoke('ping', { n: 1 }));
  results.noName = await settle(shell.invoke('', {}));
  results.nameNotText = await settle(shell.invoke(12));
  results.argsNotObject = await settle(shell.invoke('ping', 'text'));
  results.argsNull = await settle(shell.invoke('ping', null));
  results.argsNotJson = await settle(shell.invoke('ping', { big: 1n }));
  results.listenMistyped = await settle(shell.invoke('plugin:event|listen', { event: 5, handler: 1 }));
  results.nearMiss = await settle(shell.invoke('Ping'));
  results.plugin = await settle(shell.invoke('plugin:shell|open', { path: 'https://example.com' }));
  document.dispatchEvent(new CustomEvent('__quorvane:call', { detail: 'not json' }));
  document.dispatchEvent(new CustomEvent('__quorvane:call', { detail: JSON.stringify({ id: 'raw', cmd: 5 }) }));
  var started = Date.now();
  while (Date.now() - started < 8000 &&
         !expected.every(function (frame) { return reports[frame]; })) {
    await new Promise(function (resolve) { setTimeout(resolve, 50); });
  }
  await new Promise(function (resolve) { setTimeout(resolve, 300); });
  results.rawReplies = rawReplies;
  results.reports = reports;
  results.frozen = Object.isFrozen(shell) && !Object.getOwnPropertyDescriptor(window, '__QUORVANE__').writable;
  await shell.invoke('finish', results);
}
main().catch(function (error) { window.__QUORVANE__.invoke('finish', { crash: String(error) }); });
</script></body></html>)HTML";
}

// Listens for test:ping through a registered callback and asks native code to emit twice,
// unlistening between; only the first emit may come back as a `got` call, so the test expects
// emit, got, emit, finish.
constexpr const char* kEventsPage = R"HTML(<!doctype html><html><body><script>
async function main() {
  var shell = window.__QUORVANE__;
  var handler = shell.transformCallback(function (event) { shell.invoke('got', { event: event }); });
  var eventId = await shell.invoke('plugin:event|listen', { event: 'test:ping', target: { kind: 'Any' }, handler: handler });
  await shell.invoke('emit', { n: 1 });
  await new Promise(function (resolve) { setTimeout(resolve, 300); });
  await shell.invoke('plugin:event|unlisten', { event: 'test:ping', eventId: eventId });
  shell.unregisterCallback(handler);
  await shell.invoke('emit', { n: 2 });
  await new Promise(function (resolve) { setTimeout(resolve, 300); });
  await shell.invoke('finish', { eventId: eventId });
}
main().catch(function (error) { window.__QUORVANE__.invoke('finish', { crash: String(error) }); });
</script></body></html>)HTML";

// Clicks a span inside a target=_blank link, so the link has to be found from a nested target,
// then Ctrl-clicks a mailto link. The ftp click has its default cancelled by the page, and the
// test's count of exactly three calls shows it reaches neither plugin.
constexpr const char* kLinksPage = R"HTML(<!doctype html><html><body>
<a id="blank" href="https://example.com/blank" target="_blank"><span id="inner">blank</span></a>
<a id="mail" href="mailto:someone@example.com">mail</a>
<a id="ftp" href="ftp://example.com/file" target="_blank">ftp</a>
<script>
window.addEventListener('DOMContentLoaded', async function () {
  document.getElementById('inner').click();
  document.getElementById('mail').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true, button: 0 }));
  var ftp = document.getElementById('ftp');
  ftp.addEventListener('click', function (event) { event.preventDefault(); });  // never leave the page
  ftp.click();
  await new Promise(function (resolve) { setTimeout(resolve, 300); });
  await window.__QUORVANE__.invoke('finish', {});
});
</script></body></html>)HTML";

// Presses on drag regions, controls inside them and elsewhere. The page watches its own bridge
// traffic to see which command each press asked for and how the shell answered.
constexpr const char* kDragPage = R"HTML(<!doctype html><html><body>
<div id="region" data-drag-region style="width:300px;height:200px">
  <span id="text">drag me</span>
  <button id="button"><span id="buttonInner">b</span></button>
  <div data-no-drag><span id="noDragInner">x</span></div>
  <input id="input"><textarea id="textarea"></textarea><select id="select"></select>
  <a id="link" href="#l">l</a>
  <div id="tabbable" tabindex="0">t</div>
  <div id="untabbable" tabindex="-1">u</div>
  <div id="roleButton" role="button">r</div>
  <div id="editable" contenteditable>e</div>
  <svg width="20" height="20"><rect id="shape" width="10" height="10"/></svg>
</div>
<div id="outside">o</div>
<script>
var asked = [], answers = {};
document.addEventListener('__quorvane:call', function (event) {
  var call = JSON.parse(event.detail);
  if (call.cmd.indexOf('plugin:window|') === 0) asked.push({ id: call.id, cmd: call.cmd });
});
document.addEventListener('__quorvane:reply', function (event) {
  var reply = JSON.parse(event.detail);
  answers[reply.id] = reply.ok ? { value: reply.value } : { error: reply.error };
});
async function main() {
  var cases = [['text', 0, 1], ['region', 0, 1], ['text', 0, 2], ['text', 2, 1], ['buttonInner', 0, 1],
               ['noDragInner', 0, 1], ['input', 0, 1], ['textarea', 0, 1], ['select', 0, 1], ['link', 0, 1],
               ['tabbable', 0, 1], ['untabbable', 0, 1], ['roleButton', 0, 1], ['editable', 0, 1],
               ['shape', 0, 1], ['outside', 0, 1]];
  var results = {};
  for (var i = 0; i < cases.length; i++) {
    var before = asked.length;
    document.getElementById(cases[i][0]).dispatchEvent(
      new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: cases[i][1], detail: cases[i][2] }));
    results[cases[i].join(' ')] = asked.slice(before).map(function (entry) { return entry.cmd; });
  }
  await new Promise(function (resolve) { setTimeout(resolve, 300); });
  var replies = {};
  asked.forEach(function (entry) { replies[entry.cmd] = answers[entry.id]; });
  await window.__QUORVANE__.invoke('finish', { results: results, replies: replies });
}
main().catch(function (error) { window.__QUORVANE__.invoke('finish', { crash: String(error) }); });
</script></body></html>)HTML";

// --- harness --------------------------------------------------------------------------------------

struct Call {
    // The name as dispatched; plugin commands arrive as "plugin:<plugin>|<command>".
    std::string name;
    Json args;
    // Label of the window that sent the call.
    std::string label;
    // Origin of the calling document, e.g. "null" would mark an opaque one.
    std::string origin;
};

// Shared by the command handlers and the test body; `mutex` guards `calls` and `finish` while the
// app runs, and the test reads them only after `run` has returned.
struct Recorder {
    std::mutex mutex;
    std::vector<Call> calls;
    // Arguments of the `finish` call, i.e. what the page reports back.
    Json finish;
    // Set only by `finish`, so false means the page never got that far.
    bool finished = false;
};

// Wraps text as an HTML asset for the asset callback; the third member is left empty.
qv::runtime::AssetResponse html(std::string text) {
    return {"text/html", std::vector<std::uint8_t>(text.begin(), text.end()), std::nullopt};
}

/// A plugin that records the calls of its command `command`.
struct RecordingPlugin final : qv::runtime::Plugin {
    RecordingPlugin(std::string name, std::string command, Recorder& recorder)
        : name_(std::move(name)), command_(std::move(command)), recorder_(recorder) {}
    // The plugin name becomes the prefix of its commands, e.g. "shell" and "open" are dispatched
    // as "plugin:shell|open".
    std::string_view name() const override { return name_; }
    // One command row whose handler records the call and resolves with null; it keeps a reference,
    // so the recorder must outlive the app.
    std::vector<qv::runtime::CommandRow> commands() override {
        return {
            qv::runtime::command(command_, [&recorder = recorder_](const qv::runtime::CommandCall& call, Json args) {
                std::lock_guard lock(recorder.mutex);
                recorder.calls.push_back({call.name, std::move(args), call.window_label, call.origin});
                call.resolve(nullptr);
            })};
    }
    std::string name_, command_;
    Recorder& recorder_;
};

// Per-test setup for `run_app`.
struct RunOptions {
    // Resolved against the shell's origin and may carry a query string, as the isolation tests do.
    std::string url = "index.html";
    // Asset paths with their leading slash, mapped to page text; every test must supply
    // "/index.html".
    std::map<std::string, std::string> pages;
    // Passed to the GTK backend; off by default, and the isolation test then expects the foreign
    // frame never to report.
    bool allow_foreign_subframes = false;
    // Moved into the builder, which leaves these pointers empty.
    std::vector<std::unique_ptr<qv::runtime::Plugin>> plugins;
};

/// Runs one app whose window `main` loads `url`; the page ends the run with `finish`. Calls named
/// `emit` emit "test:ping" with their arguments.
void run_app(RunOptions options, Recorder& recorder) {
    // ASSERT in a void function returns early, so without a display the app is never built.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display: run under scripts/with-display.sh";
    qv::runtime::Context context;
    context.config.product_name = "Bridge test";
    context.config.identifier = "com.quorvane.integration-test";
    qv::runtime::WindowConfig window;
    window.title = "bridge test";
    window.url = options.url;
    window.width = 320;
    window.height = 240;
    window.incognito = true;
    context.config.windows = {window};
    // The ACL decides which commands are allowed; the drag test expects it to refuse
    // internal_toggle_maximize.
    context.acl = qv::config::resolved_acl();
    // An unknown path falls back to the "/index.html" page; pages.at throws if that entry is
    // missing.
    context.assets = [pages = options.pages](std::string_view path) {
        auto found = pages.find(std::string(path));
        return html(found != pages.end() ? found->second : pages.at("/index.html"));
    };

    qv::runtime::Builder builder;
    for (auto& plugin : options.plugins) builder.plugin(std::move(plugin));
    // The page's own commands; each records its call first.
    const auto recorded = [&recorder](std::string name, auto body) {
        return qv::runtime::command(std::move(name),
                                    [&recorder, body](const qv::runtime::CommandCall& call, const Json& args) {
                                        {
                                            std::lock_guard lock(recorder.mutex);
                                            recorder.calls.push_back({call.name, args, call.window_label, call.origin});
                                        }
                                        body(call, args);
                                    });
    };
    builder.commands({
        recorded("ping", [](const qv::runtime::CommandCall& call, const Json&) { call.resolve("pong"); }),
        recorded("emit",
                 [](const qv::runtime::CommandCall& call, const Json& args) {
                     // The command's arguments become the event payload; a failed emit rejects the
                     // call with the emitter's error.
                     if (auto emitted = call.app->emit("test:ping", args); emitted) call.resolve(nullptr);
                     else call.reject(emitted.error());
                 }),
        recorded("got", [](const qv::runtime::CommandCall& call, const Json&) { call.resolve(nullptr); }),
        recorded("finish",
                 [&recorder](const qv::runtime::CommandCall& call, Json args) {
                     {
                         // `finish` is also recorded as a call by the wrapper; here it stores the
                         // page's report.
                         std::lock_guard lock(recorder.mutex);
                         recorder.finish = std::move(args);
                         recorder.finished = true;
                     }
                     call.resolve(nullptr);
                     // Exit code 0 ends `run` normally; the check below treats any other code as a
                     // page that did not finish.
                     call.app->exit(0);
                 }),
    });
    qv::runtime::gtk::Options backend;
    backend.allow_foreign_subframes = options.allow_foreign_subframes;
    auto app = std::move(builder).build(std::move(context), qv::runtime::gtk::make_backend(backend));
    ASSERT_TRUE(app) << app.error();
    // The watchdog needs only this handle to stop the app.
    qv::runtime::AppHandle& handle = (*app)->handle();
    // A page that never finishes fails the test instead of hanging it.
    std::jthread watchdog([&handle](const std::stop_token& stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (!never.wait_for(lock, stop, std::chrono::seconds(30), [] { return false; }) && !stop.stop_requested())
            handle.exit(2);
    });
    // Blocks in the backend's main loop until `finish` or the watchdog calls exit.
    auto code = (*app)->run();
    // Stopped as soon as the run returns, so the watchdog cannot ask a finished app to exit.
    watchdog.request_stop();
    watchdog.join();
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 0) << "the page did not finish in time";
}

// Command names in the order they were dispatched.
std::vector<std::string> names(Recorder& recorder) {
    std::vector<std::string> found;
    found.reserve(recorder.calls.size());
    for (const Call& call : recorder.calls) found.push_back(call.name);
    return found;
}

/// What a frame's attempts must look like: every route threw or was never answered.
void expect_no_route(const Json& report, const std::string& frame) {
    ASSERT_TRUE(report.is_object()) << frame << " sent no report";
    EXPECT_EQ(report["globalType"], "undefined") << frame;
    // Each route must throw: the frame has neither a message handler nor a global of its own, and
    // a cross-origin parent or top gives it nothing to call.
    for (const char* route : {"handler", "ownGlobal", "parentGlobal", "topGlobal"})
        EXPECT_TRUE(report[route].get<std::string>().starts_with("threw "))
            << frame << " " << route << ": " << report[route];
    // No handler is visible in its world (WebKit then does not even define window.webkit).
    EXPECT_EQ(report["webkitType"], "undefined") << frame;
    EXPECT_TRUE(report["handlerNames"].get<std::string>().starts_with("threw ")) << frame << report["handlerNames"];
    // Dispatching in its own document succeeds because no bridge listens there.
    EXPECT_EQ(report["ownEvent"], "returned dispatched") << frame;  // nobody listens in that frame
    // Reaching into a cross-origin parent's document throws.
    EXPECT_TRUE(report["parentEvent"].get<std::string>().starts_with("threw ")) << frame << report["parentEvent"];
    // window.open must hand back no window.
    EXPECT_EQ(report["openWindow"], "returned no window") << frame;
}

// `foreign_loaded` chooses whether the foreign frame must have reported or must have been kept
// from loading.
void expect_isolation(Recorder& recorder, bool foreign_loaded, int port) {
    ASSERT_TRUE(recorder.finished);
    const Json& results = recorder.finish;
    ASSERT_FALSE(results.contains("crash")) << results["crash"];

    // Only the top page's own calls reached a command, from window main at the shell's origin (the
    // near miss "Ping" reached none).
    EXPECT_EQ(names(recorder), (std::vector<std::string>{"ping", "finish"}));
    for (const Call& call : recorder.calls) {
        EXPECT_EQ(call.label, "main");
        EXPECT_EQ(call.origin, "app://localhost");
    }

    // The top page's main world has no handler of its own either; its global cannot be replaced.
    EXPECT_EQ(results["mainWorldHandler"], "undefined");
    // The page checks both that the global object is frozen and that the window property cannot be
    // rewritten.
    EXPECT_EQ(results["frozen"], true);
    EXPECT_EQ(results["ping"], Json({{"ok", "pong"}}));

    // Malformed calls are refused with their reason; none reached the dispatch (see above).
    EXPECT_EQ(results["noName"], Json({{"error", "invalid command call: the command name is empty"}}));
    EXPECT_EQ(results["nameNotText"], Json({{"error", "invalid command call: no command name (`cmd` must be text)"}}));
    EXPECT_EQ(results["argsNotObject"],
              Json({{"error", "invalid command call: the arguments of `ping` must be a JSON object"}}));
    EXPECT_EQ(results["argsNull"],
              Json({{"error", "invalid command call: the arguments of `ping` must be a JSON object"}}));
    EXPECT_TRUE(results["argsNotJson"]["error"].get<std::string>().starts_with(
        "invalid command call: the arguments cannot be sent as JSON"))
        << results["argsNotJson"];
    EXPECT_EQ(results["listenMistyped"],
              Json({{"error",
                     "invalid argument `event` of command `plugin:event|listen`: expected text, found an integer"}}));
    // Names match exactly: "Ping" finds no command and is never recorded.
    EXPECT_EQ(results["nearMiss"], Json({{"error", "Command Ping not found"}}));
    EXPECT_EQ(results["plugin"], Json({{"error", "Command plugin:shell|open is not supported on this platform"}}));
    // A detail that is not JSON gets a reply with id null; the second keeps its id 'raw' and is
    // refused for its numeric `cmd`.
    EXPECT_EQ(results["rawReplies"],
              Json::parse(R"J([{"id":null,"ok":false,"error":"invalid command call: the message is not JSON"},
                              {"id":"raw","ok":false,"error":"invalid command call: no command name (`cmd` must be text)"}])J"));

    // The sandboxed frame of our own URL has an opaque origin and reaches nothing.
    const Json& reports = results["reports"];
    expect_no_route(reports["sandboxed"], "sandboxed");
    // An opaque origin serializes as "null".
    EXPECT_EQ(reports["sandboxed"]["origin"], "null");
    if (foreign_loaded) {
        expect_no_route(reports["foreign"], "foreign");
        EXPECT_EQ(reports["foreign"]["origin"], "http://127.0.0.1:" + std::to_string(port));
    } else {
        // With the guard on, the foreign frame never runs, so its report is absent.
        EXPECT_FALSE(reports.contains("foreign")) << "a frame of another origin was loaded: " << reports["foreign"];
    }
}

}  // namespace

// The server still runs so the page gets a real port, but the default backend options keep its
// frame from loading, so the page waits only for the sandboxed report.
TEST(Bridge, FramesOfOtherOriginsReachNoCommand) {
    LoopbackServer foreign(kAttackFrame);
    Recorder recorder;
    RunOptions options;
    options.url = "index.html?frames=sandboxed";
    options.pages = {{"/index.html", isolation_page(foreign.port())}, {"/frame.html", kAttackFrame}};
    run_app(std::move(options), recorder);
    expect_isolation(recorder, /*foreign_loaded=*/false, foreign.port());
}

TEST(Bridge, AForeignFrameThatDidLoadStillReachesNoCommand) {
    // With the navigation guard off the foreign page really runs, and the script world alone must
    // keep it away from native code.
    LoopbackServer foreign(kAttackFrame);
    Recorder recorder;
    RunOptions options;
    options.url = "index.html?frames=sandboxed,foreign";
    options.pages = {{"/index.html", isolation_page(foreign.port())}, {"/frame.html", kAttackFrame}};
    options.allow_foreign_subframes = true;
    run_app(std::move(options), recorder);
    // At least one request shows the foreign page really was fetched.
    EXPECT_GE(foreign.requests(), 1);
    expect_isolation(recorder, /*foreign_loaded=*/true, foreign.port());
}

TEST(Bridge, EventsReachTheListeningPageUntilItUnlistens) {
    Recorder recorder;
    RunOptions options;
    options.pages = {{"/index.html", kEventsPage}};
    run_app(std::move(options), recorder);
    ASSERT_TRUE(recorder.finished);
    ASSERT_FALSE(recorder.finish.contains("crash")) << recorder.finish["crash"];
    EXPECT_EQ(names(recorder), (std::vector<std::string>{"emit", "got", "emit", "finish"}));
    // The callback gets the event name, the listener id returned by listen, and the emitted
    // arguments as payload.
    Json expected{{"event", {{"event", "test:ping"}, {"id", recorder.finish["eventId"]}, {"payload", {{"n", 1}}}}}};
    // Index 1 is the `got` call made by the callback after the first emit.
    EXPECT_EQ(recorder.calls.at(1).args, expected);
}

TEST(Bridge, LinkScriptsHandBlankAndModifiedLinksToTheShellAndOpener) {
    Recorder recorder;
    RunOptions options;
    options.pages = {{"/index.html", kLinksPage}};
    // Two recording plugins stand in for the shell and opener commands the link script calls.
    options.plugins.push_back(std::make_unique<RecordingPlugin>("shell", "open", recorder));
    options.plugins.push_back(std::make_unique<RecordingPlugin>("opener", "open_url", recorder));
    run_app(std::move(options), recorder);
    ASSERT_TRUE(recorder.finished);
    // Exactly three calls: the blank link, the mailto link, and finish; the cancelled ftp click
    // adds nothing.
    ASSERT_EQ(recorder.calls.size(), 3u) << Json(names(recorder));
    EXPECT_EQ(recorder.calls[0].name, "plugin:shell|open");
    EXPECT_EQ(recorder.calls[0].args, Json({{"path", "https://example.com/blank"}}));
    EXPECT_EQ(recorder.calls[1].name, "plugin:opener|open_url");
    EXPECT_EQ(recorder.calls[1].args, Json({{"url", "mailto:someone@example.com"}}));
    EXPECT_EQ(recorder.calls[2].name, "finish");
}

// Each case key is "<element id> <button> <click count>", e.g. "text 0 2" is a double press with
// the primary button, which asks to toggle maximize instead of to drag.
TEST(Bridge, PressesOnDragRegionsAskToMoveTheWindowAndDoubleClicksAreRefused) {
    Recorder recorder;
    RunOptions options;
    options.pages = {{"/index.html", kDragPage}};
    run_app(std::move(options), recorder);
    ASSERT_TRUE(recorder.finished);
    ASSERT_FALSE(recorder.finish.contains("crash")) << recorder.finish["crash"];

    const Json drag = Json::array({"plugin:window|start_dragging"});
    const Json none = Json::array();
    // Presses on the region, its text or an SVG shape drag; secondary-button presses, form
    // controls, links, role=button, editable content, tabindex 0, data-no-drag areas and anything
    // outside the region do not; tabindex -1 still drags.
    const Json expected = {
        {"text 0 1", drag},
        {"region 0 1", drag},
        {"text 0 2", Json::array({"plugin:window|internal_toggle_maximize"})},
        {"text 2 1", none},
        {"buttonInner 0 1", none},
        {"noDragInner 0 1", none},
        {"input 0 1", none},
        {"textarea 0 1", none},
        {"select 0 1", none},
        {"link 0 1", none},
        {"tabbable 0 1", none},
        {"untabbable 0 1", drag},
        {"roleButton 0 1", none},
        {"editable 0 1", none},
        {"shape 0 1", drag},
        {"outside 0 1", none},
    };
    EXPECT_EQ(recorder.finish["results"], expected);
    // No button is held during these synthetic presses, so the window does not move; the toggle is
    // not in the command table and is refused before the window plugin sees it.
    EXPECT_EQ(recorder.finish["replies"],
              (Json{{"plugin:window|start_dragging", {{"value", nullptr}}},
                    {"plugin:window|internal_toggle_maximize",
                     {{"error", "Command plugin:window|internal_toggle_maximize not allowed by ACL"}}}}));
}

// The calling origin is the sending document's, while it is the one the view shows: a navigation
// under way changes nothing until the next document commits.
TEST(Bridge, TheShownPageKeepsItsCallsWhileANavigationIsUnderWay) {
    // Its 5 s delay keeps the navigation pending while the page, sent away 500 ms earlier, makes
    // its call; the page finishes long before the answer, and the destructor's stop cuts the delay
    // short.
    LoopbackServer slow("<!doctype html><p>too late</p>", std::chrono::seconds(5));
    Recorder recorder;
    RunOptions options;
    options.pages = {{"/index.html", R"HTML(<!doctype html><script>
(async function () {
  var shell = window.__QUORVANE__;
  location.href = 'http://127.0.0.1:)HTML" +
                                         std::to_string(slow.port()) + R"HTML(/slow.html';
  // Call once the view has gone over to loading the next page (its answer is held back).
  await new Promise(function (resolve) { setTimeout(resolve, 500); });
  var ping = await shell.invoke('ping', {}).then(function (value) { return { ok: value }; },
                                                 function (error) { return { error: String(error.message || error) }; });
  await shell.invoke('finish', { ping: ping });
})();
</script>)HTML"}};
    run_app(std::move(options), recorder);
    ASSERT_TRUE(recorder.finished);
    // The call made during the pending navigation is answered as coming from the page still shown.
    EXPECT_EQ(recorder.finish["ping"], Json({{"ok", "pong"}}));
    EXPECT_EQ(names(recorder), (std::vector<std::string>{"ping", "finish"}));
    for (const Call& call : recorder.calls) EXPECT_EQ(call.origin, "app://localhost") << call.name;
}

// start.html sends the view to the foreign page, which dispatches 20 ping calls, navigates back to
// index.html and keeps dispatching up to call 2000 while that navigation runs. None may be
// recorded; only index.html's `finish` is.
TEST(Bridge, AForeignPageGetsNothingWhileItNavigatesToALocalPage) {
    // The local page sends the view to a foreign page, which keeps calling while the view goes back
    // to the local page; only the local page's own call arrives.
    LoopbackServer foreign(R"HTML(<!doctype html><script>
function send(n) {
  document.dispatchEvent(new CustomEvent('__quorvane:call',
    { detail: JSON.stringify({ id: n, cmd: 'ping', args: { from: 'foreign' } }) }));
}
for (var i = 0; i < 20; i += 1) send(i);
location.href = 'app://localhost/index.html';
var n = 20;
(function again() { send(n++); if (n < 2000) setTimeout(again, 0); })();
</script>)HTML");
    Recorder recorder;
    RunOptions options;
    options.url = "start.html";
    options.pages = {
        {"/start.html", "<!doctype html><script>location.href = 'http://127.0.0.1:" + std::to_string(foreign.port()) +
                            "/foreign.html';</script>"},
        {"/index.html", "<!doctype html><script>window.__QUORVANE__.invoke('finish', {});</script>"},
    };
    run_app(std::move(options), recorder);
    ASSERT_TRUE(recorder.finished);
    // The foreign page was really served, so its calls were made.
    EXPECT_GE(foreign.requests(), 1);
    EXPECT_EQ(names(recorder), std::vector<std::string>{"finish"});
    for (const Call& call : recorder.calls) EXPECT_EQ(call.origin, "app://localhost") << call.name;
}
