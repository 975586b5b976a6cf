// The application core of the platform layer: call messages, routing, events, windows, state.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "config/inline_script_hashes.hpp"
#include "runtime/app.hpp"
#include "runtime/bridge.hpp"
#include "runtime/events.hpp"
#include "support/child_process.hpp"
#include "support/fake_backend.hpp"

namespace {

using qv::runtime::Json;
using qv::runtime::Result;

// The JSON shape a refused call answers with, for comparison with decoded replies.
Json refused(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }

// --- the wire format ---------------------------------------------------------------------------

TEST(CallMessage, MalformedMessagesAreRefusedWithTheReason) {
    using qv::runtime::parse_call_message;
    EXPECT_EQ(parse_call_message("not json").error(), "invalid command call: the message is not JSON");
    // An empty message counts as "not JSON", not as a missing command.
    EXPECT_EQ(parse_call_message("").error(), "invalid command call: the message is not JSON");
    EXPECT_EQ(parse_call_message("[1]").error(), "invalid command call: the message is not a JSON object");
    EXPECT_EQ(parse_call_message(R"({"id":1})").error(), "invalid command call: no command name (`cmd` must be text)");
    EXPECT_EQ(parse_call_message(R"({"cmd":5})").error(), "invalid command call: no command name (`cmd` must be text)");
    EXPECT_EQ(parse_call_message(R"({"cmd":""})").error(), "invalid command call: the command name is empty");
    EXPECT_EQ(parse_call_message(R"({"cmd":"x","args":"a"})").error(),
              "invalid command call: the arguments of `x` must be a JSON object");
    // Null arguments are refused, while absent arguments become an empty object (see the
    // well-formed case).
    EXPECT_EQ(parse_call_message(R"({"cmd":"x","args":null})").error(),
              "invalid command call: the arguments of `x` must be a JSON object");
    EXPECT_EQ(parse_call_message(R"({"cmd":"x","args":[1]})").error(),
              "invalid command call: the arguments of `x` must be a JSON object");
}

TEST(CallMessage, AWellFormedMessage) {
    auto call = qv::runtime::parse_call_message(R"({"id":3,"cmd":"load_auth_token","args":{"a":1}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->cmd, "load_auth_token");
    EXPECT_EQ(call->args, Json({{"a", 1}}));
    EXPECT_EQ(qv::runtime::parse_call_message(R"({"cmd":"x"})")->args, Json::object());
}

TEST(CallMessage, TooLargeOrTooDeepMessagesAreRefusedBeforeTheyAreParsed) {
    using qv::runtime::kMaxCallDepth;
    using qv::runtime::parse_call_message;
    // Builds a call whose "args.v" is `levels` nested open/close pairs around a 0. For example,
    // `nested(2, "[", "]")` gives args `{"v":[[0]]}`.
    const auto nested = [](std::size_t levels, std::string_view open, std::string_view close) {
        std::string value;
        for (std::size_t i = 0; i < levels; ++i) value += open;
        value += "0";
        for (std::size_t i = 0; i < levels; ++i) value += close;
        return R"({"cmd":"x","args":{"v":)" + value + "}}";
    };
    const std::string too_deep = "invalid command call: the message nests deeper than 64 levels";
    // The message and its arguments are two levels: 62 more fit, 63 do not.
    EXPECT_TRUE(parse_call_message(nested(kMaxCallDepth - 2, "[", "]")));
    // Objects count toward the depth exactly as arrays do.
    EXPECT_TRUE(parse_call_message(nested(kMaxCallDepth - 2, "{\"a\":", "}")));
    EXPECT_EQ(parse_call_message(nested(kMaxCallDepth - 1, "[", "]")).error(), too_deep);
    // Far deeper than any stack could walk, and unbalanced: still an answer, not a crash.
    EXPECT_EQ(parse_call_message(nested(200000, "[", "]")).error(), too_deep);
    // A million unclosed '[' gets the depth refusal, not "not JSON", so the depth check runs
    // before any parse.
    EXPECT_EQ(parse_call_message(std::string(1000000, '[')).error(), too_deep);
    // Brackets inside strings, escaped quotes included, are text.
    const std::string brackets = R"({"cmd":"x","args":{"v":")" + std::string(500, '[') + R"(\"{"}})";
    // 500 '[' and an escaped quote followed by '{' sit inside a string value. The depth check must
    // track strings and escapes, or it would count 500 levels.
    EXPECT_TRUE(parse_call_message(brackets)) << brackets;

    // The value alone is `kMaxCallBytes` long, so the wrapper pushes the message over 4194304
    // bytes.
    std::string large = R"({"cmd":"x","args":{"v":")" + std::string(qv::runtime::kMaxCallBytes, 'a') + "\"}}";
    EXPECT_EQ(parse_call_message(large).error(), "invalid command call: the message is larger than 4194304 bytes");
    // Trimming to `kMaxCallBytes - 3` and appending the three closing characters gives exactly
    // `kMaxCallBytes`, which is accepted: the limit is inclusive.
    large.resize(qv::runtime::kMaxCallBytes - 3);
    EXPECT_TRUE(parse_call_message(large + "\"}}"));
}

TEST(CallMessage, RepliesAndDeliveries) {
    EXPECT_EQ(Json::parse(qv::runtime::encode_reply(Json{{"a", 1}})), Json::parse(R"({"ok":true,"value":{"a":1}})"));
    EXPECT_EQ(Json::parse(qv::runtime::encode_reply(qv::runtime::fail("no"))), refused("no"));
    // Invalid UTF-8 in a value never throws.
    EXPECT_NO_THROW(qv::runtime::encode_reply(Json(std::string("\xff\xfe"))));
    // Arguments in order are handler 7, event name, event id 9 and payload, matching the nested
    // shape shown.
    EXPECT_EQ(Json::parse(qv::runtime::encode_delivery(7, "a:b", 9, {{"x", true}})),
              Json::parse(R"({"handler":7,"event":{"event":"a:b","id":9,"payload":{"x":true}}})"));
}

// The hash must be a CSP source: 'sha256- plus 44 base64 characters (a 32-byte digest) plus a
// closing quote.
TEST(PageScripts, TheMainWorldScriptHashIsItsCspSource) {
    const std::string& hash = qv::runtime::main_world_script_hash();
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("'")) << hash;
    EXPECT_EQ(hash.size(), std::string("'sha256-'").size() + 44);
    // Recomputing the hash from the script text proves the stored hash belongs to the current
    // script.
    EXPECT_EQ(hash, qv::config::script_hash_source(qv::runtime::main_world_script()));
}

TEST(PageScripts, TheScriptInterfaceAndTheLinkScripts) {
    const std::string& script = qv::runtime::main_world_script();
    for (const char* part : {"__QUORVANE__", "invoke", "transformCallback", "unregisterCallback", "__quorvane:call",
                             "__quorvane:reply", "__quorvane:event"})
        EXPECT_NE(script.find(part), std::string::npos) << part;
    // Exactly two link scripts, in a fixed order: the first goes through the shell plugin, the
    // second through the opener.
    const auto& links = qv::runtime::link_interception_scripts();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_NE(links[0].find("plugin:shell|open"), std::string::npos);
    EXPECT_NE(links[1].find("plugin:opener|open_url"), std::string::npos);
    const std::string& drag = qv::runtime::drag_region_script();
    for (const char* part :
         {"data-drag-region", "data-no-drag", "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize"})
        EXPECT_NE(drag.find(part), std::string::npos) << part;
}

// --- arguments -----------------------------------------------------------------------------------

struct Mixed {
    std::string s;
    bool b = false;
    double n = 0;
    std::int64_t i = 0;
    Json o;
    // An absent key leaves an optional field empty.
    std::optional<std::string> missing;
    // A JSON null also leaves an optional field empty, as `z` shows.
    std::optional<std::string> z;
    std::optional<std::string> t;
    // `decode_args` reads these fields in tuple order, and the first refused field is the one
    // reported (see `TheFirstRefusedFieldInDeclarationOrderIsReported`).
    static constexpr auto fields() {
        using qv::runtime::arg_field;
        return std::tuple{arg_field("s", &Mixed::s), arg_field("b", &Mixed::b), arg_field("n", &Mixed::n),
                          arg_field("i", &Mixed::i), arg_field("o", &Mixed::o), arg_field("missing", &Mixed::missing),
                          arg_field("z", &Mixed::z), arg_field("t", &Mixed::t)};
    }
};

// One field under key "k", so each argument type can be decoded and refused on its own.
template <class T>
struct One {
    T value{};
    static constexpr auto fields() { return std::tuple{qv::runtime::arg_field("k", &One::value)}; }
};

// A call with only its name set; that name appears in argument error messages.
qv::runtime::CommandCall call_named(std::string name) {
    qv::runtime::CommandCall call;
    call.name = std::move(name);
    return call;
}

// A discarded JSON value means "leave the key out", so a missing key and an explicit null can be
// tested apart.
template <class T>
Result<T> decode_one(Json value) {
    Json args = Json::object();
    if (!value.is_discarded()) args["k"] = std::move(value);
    auto decoded = qv::runtime::decode_args<One<T>>(call_named("cmd"), std::move(args));
    if (!decoded) return qv::runtime::fail(decoded.error());
    return decoded->value;
}

TEST(Arguments, DecodedIntoTheirStructInOneStep) {
    auto decoded = qv::runtime::decode_args<Mixed>(
        call_named("cmd"),
        {{"s", "t"}, {"b", true}, {"n", 1.5}, {"i", 3}, {"o", {{"k", 1}}}, {"z", nullptr}, {"t", "u"}});
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->s, "t");
    EXPECT_EQ(decoded->b, true);
    EXPECT_EQ(decoded->n, 1.5);
    EXPECT_EQ(decoded->i, 3);
    EXPECT_EQ(decoded->o, Json({{"k", 1}}));
    EXPECT_EQ(decoded->missing, std::nullopt);
    EXPECT_EQ(decoded->z, std::nullopt);
    EXPECT_EQ(decoded->t, "u");
    // An integer is accepted where a number is expected. The reverse, 1.5 for an integer, is
    // refused below.
    EXPECT_EQ(*decode_one<double>(3), 3.0);  // an integer is a number
}

TEST(Arguments, ARefusedArgumentNamesCommandKeyAndProblem) {
    const std::string prefix = "invalid argument `k` of command `cmd`: ";
    EXPECT_EQ(decode_one<std::int64_t>(1.5).error(), prefix + "expected an integer, found a number");
    // For a required field, null is reported as a missing key, even when the field type is `Json`
    // itself.
    EXPECT_EQ(decode_one<std::string>(nullptr).error(), prefix + "missing required key");
    EXPECT_EQ(decode_one<std::string>(Json(Json::value_t::discarded)).error(), prefix + "missing required key");
    EXPECT_EQ(decode_one<Json>(nullptr).error(), prefix + "missing required key");
    // An optional field still checks the type of a value that is present.
    EXPECT_EQ(decode_one<std::optional<bool>>("s").error(), prefix + "expected a boolean, found text");
    EXPECT_EQ(decode_one<qv::runtime::JsonObject>(Json::array()).error(),
              prefix + "expected an object, found an array");
    EXPECT_EQ(decode_one<std::string>(Json::object()).error(), prefix + "expected text, found an object");
}

TEST(Arguments, TheFirstRefusedFieldInDeclarationOrderIsReported) {
    // Both `s` and `b` are wrong, but `s` is declared first, so only its error is returned.
    auto decoded = qv::runtime::decode_args<Mixed>(call_named("cmd"), {{"s", 1}, {"b", "no"}});
    EXPECT_EQ(decoded.error(), "invalid argument `s` of command `cmd`: expected text, found an integer");
}

// --- routing through the core ------------------------------------------------------------------

struct RecordingPlugin final : qv::runtime::Plugin {
    // `log` is not owned and must outlive the plugin; the fixture passes its own vector.
    explicit RecordingPlugin(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    std::string_view name() const override { return name_; }
    Result<void> initialize(qv::runtime::AppHandle&) override {
        log_->push_back("init " + name_);
        return {};
    }
    std::vector<qv::runtime::CommandRow> commands() override {
        // The single row "open" echoes its arguments under "opened". Pages reach it as
        // "plugin:shell|open", the plugin name plus '|' plus the row name.
        return {qv::runtime::command("open", [](const qv::runtime::CommandCall&, Json args) -> Result<Json> {
            return Json{{"opened", std::move(args)}};
        })};
    }
    std::string name_;
    std::vector<std::string>* log_;
};

struct Core : ::testing::Test {
    // Shared with the fake backend, so after the backend moves into the app the test can still
    // send calls and read what was delivered.
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::unique_ptr<qv::runtime::App> app;
    std::vector<std::string> log;
    std::vector<std::string> handled;

    void SetUp() override {
        qv::runtime::Builder builder;
        builder.plugin(std::make_unique<RecordingPlugin>("shell", &log));
        // Registered under "opener" but with no command behaviour, so granted opener commands
        // answer "not supported".
        builder.plugin(qv::runtime::placeholder_plugin("opener"));
        // The program's own command: it logs the name and echoes the caller's window label and
        // origin.
        builder.commands({qv::runtime::command(
            "known", [this](const qv::runtime::CommandCall& call, qv::runtime::NoArgs) -> Result<Json> {
                handled.push_back(call.name);
                return Json{{"label", call.window_label}, {"origin", call.origin}};
            })});
        // `build` consumes the builder; a failure stops the fixture with its message.
        auto built = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
    }
    qv::runtime::AppHandle& handle() { return app->handle(); }
};

// Only the recording plugin writes to the log; the placeholder adds nothing.
TEST_F(Core, PluginsInitialiseInOrderWhenBuilt) { EXPECT_EQ(log, std::vector<std::string>{"init shell"}); }

TEST_F(Core, OwnCommandsReachTheHandlerWithWindowAndOrigin) {
    EXPECT_EQ(shell->invoke("known"),
              (Json{{"ok", true}, {"value", {{"label", "main"}, {"origin", "app://localhost"}}}}));
    // An unknown own command is "not found", while an unknown plugin command is an ACL refusal.
    EXPECT_EQ(shell->invoke("unknown"), refused("Command unknown not found"));
}

TEST_F(Core, MalformedCallsAreRefusedAndChangeNothing) {
    EXPECT_EQ(shell->call("not json"), refused("invalid command call: the message is not JSON"));
    EXPECT_EQ(shell->call(R"({"id":1})"), refused("invalid command call: no command name (`cmd` must be text)"));
    EXPECT_EQ(shell->call(R"({"id":1,"cmd":"known","args":"x"})"),
              refused("invalid command call: the arguments of `known` must be a JSON object"));
    // The ACL admits the listen call, and then argument decoding refuses it.
    EXPECT_EQ(shell->call(R"({"id":1,"cmd":"plugin:event|listen","args":{"event":5,"handler":1}})"),
              refused("invalid argument `event` of command `plugin:event|listen`: expected text, found an integer"));
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(shell->take_deliveries().empty());
    // Emitting still succeeds, but nothing is delivered, because the refused listen registered no
    // listener.
    ASSERT_TRUE(handle().emit("anything", nullptr));
    EXPECT_TRUE(shell->take_deliveries().empty());  // no listener was added
}

TEST_F(Core, PagesOfAnotherOriginReachNoCommand) {
    // A page at another origin is refused even the program's own command; a literal "null" origin
    // is refused too.
    EXPECT_EQ(shell->invoke("known", Json::object(), "https://evil.example"),
              refused("Command known not allowed by ACL"));
    EXPECT_EQ(shell->invoke("plugin:event|listen", {{"event", "e"}, {"handler", 1}}, "null"),
              refused("Command plugin:event|listen not allowed by ACL"));
    EXPECT_TRUE(handled.empty());
}

TEST_F(Core, GrantedPluginCommandsGoToTheirPluginOrAreNotSupported) {
    EXPECT_EQ(shell->invoke("plugin:shell|open", {{"path", "https://x.example"}}),
              (Json{{"ok", true}, {"value", {{"opened", {{"path", "https://x.example"}}}}}}));
    // Granted, but the plugin has no such behaviour, or is not registered at all.
    EXPECT_EQ(shell->invoke("plugin:opener|open_url", {{"url", "https://x.example"}}),
              refused("Command plugin:opener|open_url is not supported on this platform"));
    EXPECT_EQ(shell->invoke("plugin:updater|check"),
              refused("Command plugin:updater|check is not supported on this platform"));
    // The channel-data fetch needs no grant and has no plugin here.
    EXPECT_EQ(shell->invoke("plugin:__channel|fetch"),
              refused("Command plugin:__channel|fetch is not supported on this platform"));
}

TEST_F(Core, CommandsOutsideTheTableNeverReachAPlugin) {
    // Names with no separator, an empty plugin or an empty command are refused by the ACL rather
    // than reported as malformed.
    for (std::string name :
         {"plugin:shell|execute", "plugin:nothing|at_all", "plugin:noseparator", "plugin:", "plugin:|"})
        EXPECT_EQ(shell->invoke(name), refused("Command " + name + " not allowed by ACL")) << name;
}

TEST_F(Core, ListenEmitUnlisten) {
    Json listened =
        shell->invoke("plugin:event|listen",
                      {{"event", "quorvane://global-capture"}, {"target", {{"kind", "Any"}}}, {"handler", 42}});
    ASSERT_EQ(listened["ok"], true) << listened.dump();
    // The listen reply carries the listener id, which appears in each delivery and is needed to
    // unlisten.
    std::uint64_t id = listened["value"].get<std::uint64_t>();

    ASSERT_TRUE(handle().emit("quorvane://global-capture", nullptr));
    auto deliveries = shell->take_deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    // The delivery goes to the window that listened, "main".
    EXPECT_EQ(deliveries[0].first, "main");
    EXPECT_EQ(
        Json::parse(deliveries[0].second),
        (Json{{"handler", 42}, {"event", {{"event", "quorvane://global-capture"}, {"id", id}, {"payload", nullptr}}}}));

    ASSERT_TRUE(handle().emit("other", 1));
    EXPECT_TRUE(shell->take_deliveries().empty());

    // Unlisten takes the event name and the id from listen; afterwards the same emit delivers
    // nothing.
    EXPECT_EQ(shell->invoke("plugin:event|unlisten", {{"event", "quorvane://global-capture"}, {"eventId", id}}),
              (Json{{"ok", true}, {"value", nullptr}}));
    ASSERT_TRUE(handle().emit("quorvane://global-capture", nullptr));
    EXPECT_TRUE(shell->take_deliveries().empty());
}

TEST_F(Core, PagesEmitToEveryListenerOrToOneWindow) {
    ASSERT_EQ(shell->invoke("plugin:event|listen", {{"event", "e"}, {"handler", 5}})["ok"], true);
    int heard = 0;
    // A native listener registered alongside the page listener, to count every emit.
    handle().listen("e", [&](const Json&) { ++heard; });
    const Json ok{{"ok", true}, {"value", nullptr}};

    struct Case {
        std::string command;
        Json args;
        bool reaches_main;
    };
    // A target is a bare label string, {kind: "Any"}, or a kind with a label. Only targets that
    // cover "main" reach its page listener.
    const std::vector<Case> cases = {
        {"plugin:event|emit", {{"event", "e"}, {"payload", {{"n", 1}}}}, true},
        {"plugin:event|emit", {{"event", "e"}}, true},
        {"plugin:event|emit_to", {{"target", "main"}, {"event", "e"}, {"payload", 1}}, true},
        {"plugin:event|emit_to", {{"target", {{"kind", "Any"}}}, {"event", "e"}}, true},
        {"plugin:event|emit_to", {{"target", {{"kind", "WebviewWindow"}, {"label", "main"}}}, {"event", "e"}}, true},
        {"plugin:event|emit_to", {{"target", {{"kind", "AnyLabel"}, {"label", "oauth"}}}, {"event", "e"}}, false},
        {"plugin:event|emit_to", {{"target", "oauth"}, {"event", "e"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell->invoke(c.command, c.args), ok) << c.args;
        EXPECT_EQ(shell->take_deliveries().size(), c.reaches_main ? 1u : 0u) << c.args;
    }
    // Native listeners ignore the target, so even the emits aimed at "oauth" are heard: 7 of 7.
    EXPECT_EQ(heard, static_cast<int>(cases.size()));  // native listeners hear every event
}

TEST_F(Core, EmitToRefusesTargetsItCannotRead) {
    const std::string shapes =
        "invalid argument `target` of command `plugin:event|emit_to`: expected a window label "
        "or {kind: \"Any\"} or {kind, label}";
    // Refused shapes: a number, a kind that needs a label but has none, an unknown kind, and a
    // label without a kind.
    for (const Json& target : {Json(5), Json({{"kind", "Window"}}), Json({{"kind", "Elsewhere"}, {"label", "main"}}),
                               Json({{"label", "main"}})})
        EXPECT_EQ(shell->invoke("plugin:event|emit_to", {{"target", target}, {"event", "e"}}), refused(shapes))
            << target;
    EXPECT_EQ(shell->invoke("plugin:event|emit", {{"event", "bad name"}}),
              refused("invalid event name `bad name`: only letters, digits, '-', '/', ':' and '_' are allowed"));
    EXPECT_EQ(shell->invoke("plugin:event|emit", Json::object()),
              refused("invalid argument `event` of command `plugin:event|emit`: missing required key"));
}

TEST_F(Core, ANewPageLosesTheListenersOfTheOldOne) {
    ASSERT_EQ(shell->invoke("plugin:event|listen", {{"event", "e"}, {"handler", 1}})["ok"], true);
    // A committed page in "main" drops the listeners registered by the page before it.
    shell->host->on_page_committed("main");
    ASSERT_TRUE(handle().emit("e", nullptr));
    EXPECT_TRUE(shell->take_deliveries().empty());
}

TEST_F(Core, EventNamesAreChecked) {
    EXPECT_EQ(shell->invoke("plugin:event|listen", {{"event", "bad name"}, {"handler", 1}}),
              refused("invalid event name `bad name`: only letters, digits, '-', '/', ':' and '_' are allowed"));
    // An empty event name makes `emit` return false.
    EXPECT_FALSE(handle().emit("", nullptr));
    // ':' and '/' are allowed characters, so a scheme-like name passes.
    EXPECT_TRUE(qv::runtime::validate_event_name("quorvane://global-capture"));
}

TEST_F(Core, NativeListenersRunBeforeEmitReturns) {
    Json seen;
    // `listen` returns an id that `unlisten` takes.
    auto id = handle().listen("ping", [&](const Json& payload) { seen = payload; });
    ASSERT_TRUE(handle().emit("ping", {{"n", 1}}));
    // The payload is already seen once `emit` returns: native listeners run synchronously.
    EXPECT_EQ(seen, Json({{"n", 1}}));
    handle().unlisten("ping", id);
    ASSERT_TRUE(handle().emit("ping", 2));
    EXPECT_EQ(seen, Json({{"n", 1}}));
}

TEST_F(Core, ManagedStateKeepsTheFirstValueOfAType) {
    struct Mode {
        int value;
    };
    EXPECT_EQ(handle().state<Mode>(), nullptr);
    EXPECT_TRUE(handle().manage(std::make_shared<Mode>(Mode{1})));
    // A second value of the same type is refused, and the first one stays.
    EXPECT_FALSE(handle().manage(std::make_shared<Mode>(Mode{2})));
    EXPECT_EQ(handle().state<Mode>()->value, 1);
}

TEST_F(Core, RunCreatesTheWindowsThenSetupThenTheLoop) {
    // The fake loop returns at once, so `run` finishing means window creation, setup and the loop
    // all ran.
    auto result = app->run();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(shell->created, std::vector<std::string>{"main"});
    EXPECT_TRUE(shell->loop_ran);
    ASSERT_NE(handle().window("main"), nullptr);
    EXPECT_TRUE(handle().window("main")->show());
    EXPECT_EQ(handle().window_labels(), std::vector<std::string>{"main"});
    EXPECT_EQ(handle().window("other"), nullptr);
}

TEST_F(Core, TheLastWindowClosingEndsTheLoopWithCodeZero) {
    // (The fake loop returns at once, so the windows are made here rather than by run().)
    ASSERT_TRUE(handle().create_window(qv::runtime::WindowConfig{}));
    // A window labelled "oauth", so two windows are open.
    ASSERT_TRUE(handle().create_window([] {
        qv::runtime::WindowConfig second;
        second.label = "oauth";
        return second;
    }()));
    EXPECT_FALSE(handle().create_window(qv::runtime::WindowConfig{}));  // "main" exists already
    shell->host->on_window_destroyed("main");
    // The loop quits only when the last window is destroyed.
    EXPECT_FALSE(shell->loop_quit);  // the other window keeps the process
    shell->host->on_window_destroyed("oauth");
    EXPECT_TRUE(shell->loop_quit);
}

TEST(CoreRun, ASetupErrorStopsStartUp) {
    auto shell = std::make_shared<qv::test::FakeShell>();
    qv::runtime::Builder builder;
    std::vector<std::string> order;
    builder.setup([&](qv::runtime::AppHandle& app) -> Result<void> {
        // Setup runs after window "main" exists, as the recorded text shows.
        order.emplace_back(app.window("main") ? "setup after main" : "setup without main");
        return qv::runtime::fail("tray icon missing");
    });
    auto app = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
    ASSERT_TRUE(app);
    auto result = (*app)->run();
    // A setup error is wrapped with "the setup step failed: " and the loop never runs.
    EXPECT_EQ(result.error(), "the setup step failed: tray icon missing");
    EXPECT_EQ(order, std::vector<std::string>{"setup after main"});
    EXPECT_FALSE(shell->loop_ran);
}

TEST(CoreRun, ExitDuringSetupEndsWithItsCode) {
    auto shell = std::make_shared<qv::test::FakeShell>();
    qv::runtime::Builder builder;
    builder.setup([](qv::runtime::AppHandle& app) -> Result<void> {
        app.exit(3);
        return {};
    });
    auto app = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
    ASSERT_TRUE(app);
    // `exit` inside setup makes `run` return that code without running the loop.
    EXPECT_EQ((*app)->run(), 3);
    EXPECT_FALSE(shell->loop_ran);
}

struct FailingPlugin final : qv::runtime::Plugin {
    std::string_view name() const override { return "single-instance"; }
    Result<void> initialize(qv::runtime::AppHandle&) override { return qv::runtime::fail("socket busy"); }
};

TEST(CoreBuild, APluginThatCannotInitialiseFailsTheBuild) {
    qv::runtime::Builder builder;
    builder.plugin(std::make_unique<FailingPlugin>());
    auto app = std::move(builder).build(
        qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(std::make_shared<qv::test::FakeShell>()));
    ASSERT_FALSE(app);
    // The build error names the plugin and carries its own reason.
    EXPECT_EQ(app.error(), "plugin single-instance failed to initialise: socket busy");
}

TEST(CoreBuild, APluginNameIsRegisteredOnce) {
    qv::runtime::Builder builder;
    builder.plugin(qv::runtime::placeholder_plugin("shell"));
    builder.plugin(qv::runtime::placeholder_plugin("shell"));
    auto app = std::move(builder).build(
        qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(std::make_shared<qv::test::FakeShell>()));
    ASSERT_FALSE(app);
    // Plugins are compared by name, so two placeholders named "shell" collide.
    EXPECT_EQ(app.error(), "plugin shell is registered twice");
}

TEST(CoreBuild, WithoutRoomForItsWorkerThreadsTheBuildFailsWithAnError) {
    // Runs in a child process so the address-space limit does not affect the test runner. The
    // lambda's returned string comes back as `output`.
    const auto outcome = qv::test::run_in_child([] {
        // Room for a little more memory, but not for a thread's stack.
        std::size_t pages = 0;
        // The first field of /proc/self/statm is the process's total size in pages.
        std::ifstream("/proc/self/statm") >> pages;
        // The limit is the current size plus 4u << 20 = 4 MiB.
        const rlimit limit{.rlim_cur = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (4u << 20),
                           .rlim_max = RLIM_INFINITY};
        // If the limit cannot be set, this text fails the prefix check below and shows why.
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("setrlimit failed");
        auto app = qv::runtime::Builder().build(
            qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(std::make_shared<qv::test::FakeShell>()));
        return app ? std::string("built") : app.error();
    });
    EXPECT_TRUE(outcome.exited_normally);
    EXPECT_TRUE(outcome.output.starts_with("cannot start the worker threads: ")) << outcome.output;
}

TEST(CoreBuild, EachCommandNameHasOneRowAndOwnCommandsNameNoPlugin) {
    const auto row = [](std::string name) {
        return qv::runtime::command(
            std::move(name),
            [](const qv::runtime::CommandCall&, qv::runtime::NoArgs) -> Result<Json> { return nullptr; });
    };
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"twice", "twice"}, "command twice is registered twice"},
        {{"plugin:shell|open"}, "the program's own command plugin:shell|open is named like a plugin's"},
    };
    for (const auto& [names, error] : cases) {
        qv::runtime::Builder builder;
        std::vector<qv::runtime::CommandRow> rows;
        for (const std::string& name : names) rows.push_back(row(name));
        builder.commands(std::move(rows));
        auto app = std::move(builder).build(
            qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(std::make_shared<qv::test::FakeShell>()));
        ASSERT_FALSE(app);
        EXPECT_EQ(app.error(), error);
    }
}

TEST(Responder, AnUnansweredCallIsRejected) {
    Result<Json> outcome = Json("unset");
    {
        // The responder is destroyed at the end of this block without an answer, which rejects the
        // call.
        auto responder = std::make_shared<qv::runtime::Responder>([&](Result<Json> r) { outcome = std::move(r); });
    }
    EXPECT_EQ(outcome.error(), "the command ended without an answer");
}

TEST(Responder, TheFirstAnswerWins) {
    std::vector<Result<Json>> outcomes;
    qv::runtime::Responder responder([&](Result<Json> r) { outcomes.push_back(std::move(r)); });
    responder.resolve(1);
    // The reject comes after a resolve and is ignored: only one outcome is recorded.
    responder.reject("late");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(*outcomes[0], Json(1));
    EXPECT_TRUE(responder.answered());
}

}  // namespace
