// The program as start-up assembles it (build_program), run on its own event loop with the
// platform as recording doubles: what start-up does, and that its own commands reach the session
// and the desktop from the main page only.

#include <gtest/gtest.h>

#include "app/program.hpp"
#include "runtime/bridge.hpp"
#include "runtime/context_thread.hpp"
#include "support/program_double.hpp"
#include "support/temp_folder.hpp"

namespace {

using qv::test::Reply;
using Actions = std::vector<std::string>;

// Each test gets a fresh temporary data folder, a shared record that the platform doubles append
// actions to, and a program started on its own loop.
struct Program : ::testing::Test {
    // Passed as the program's data home, so anything a command saves lands in this temporary
    // folder.
    qv::test::TempFolder data_home;
    // Shared because both this fixture and the running program hold it: the program writes to it
    // and the tests `take` from it.
    std::shared_ptr<qv::test::Record> record = std::make_shared<qv::test::Record>();
    std::unique_ptr<qv::test::RunningProgram> program;

    void SetUp() override {
        // A context that cannot be created stops the test here with its message, before `program`
        // is used.
        auto context = qv::runtime::create_context_on_thread(&qv::app::program_context);
        ASSERT_TRUE(context) << context.error().message;
        program = std::make_unique<qv::test::RunningProgram>(std::move(*context), record, data_home.path());
        // Running an empty task on the loop and waiting for it lets the start-up work queued ahead
        // of it run before any test body reads the record.
        ASSERT_TRUE(program->on_loop([] {}));
    }

    /// The reply of a call as the page of `label` at `origin` sends it.
    std::string call(const std::string& cmd, const std::string& args, std::string_view label = "main",
                     std::string_view origin = qv::runtime::kAppOrigin) {
        // `args` is spliced in as raw JSON text, so callers must pass a valid JSON object. The id
        // is always 1.
        const std::string raw = R"({"id":1,"cmd":")" + cmd + R"(","args":)" + args + "}";
        const Reply reply = program->call(label, origin, raw, std::chrono::seconds(10));
        // Anything other than an answered reply, such as a timeout, fails the test and shows the
        // raw message.
        EXPECT_EQ(reply.kind, Reply::Kind::answered) << raw;
        // A second empty task lets work queued by the command settle before the caller inspects
        // the record.
        EXPECT_TRUE(program->on_loop([] {}));
        return reply.encoded;
    }
};

TEST_F(Program, StartUpMakesWindowMainThenTheShortcutTheSchemeAndTheTrayIcon) {
    // Start-up order matters: the main window is created first, then the shortcut, the scheme and
    // the tray icon.
    EXPECT_EQ(record->take(), (Actions{"created main index.html", "grabbed", "registered quorvane", "tray icon"}));
}

TEST_F(Program, TheMainPageReachesTheSessionTheKeptCaptureAndTheBrowser) {
    // Drains the start-up actions, so the later `take` sees only what these calls did.
    record->take();
    EXPECT_EQ(call("save_auth_token", R"({"token":"t-1"})"), R"({"ok":true,"value":null})");
    EXPECT_EQ(call("load_auth_token", "{}"), R"({"ok":true,"value":"t-1"})");
    EXPECT_EQ(call("save_kept_capture", R"({"part":"state","text":"s"})"), R"({"ok":true,"value":null})");
    // Only the "state" part was saved, so "audio" comes back null.
    EXPECT_EQ(call("load_kept_capture", "{}"), R"({"ok":true,"value":{"audio":null,"state":"s"}})");
    EXPECT_EQ(call("open_oauth_in_browser", R"({"url":"https://accounts.google.com/o/oauth2/auth?x=1"})"),
              R"({"ok":true,"value":null})");
    EXPECT_EQ(call("switch_to_mini_hud", "{}"), R"({"ok":true,"value":null})");
    const Actions actions = record->take();
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.front(), "opened https://accounts.google.com/o/oauth2/auth?x=1");
    EXPECT_EQ(actions.back(), "main:set_position 1750,870") << "the HUD's place on a 1920 x 1040 work area";
}

// The three caller kinds: the other window at the app's origin, the main window at a foreign
// origin, and the other window at a foreign origin.
TEST_F(Program, OtherCallersAreRefusedAndNothingIsDone) {
    record->take();
    struct Case {
        std::string_view label;
        std::string_view origin;
    };
    for (const Case& caller : {Case{"oauth", qv::runtime::kAppOrigin}, Case{"main", "https://example.com"},
                               Case{"oauth", "https://accounts.google.com"}}) {
        for (const auto& [cmd, args] : std::vector<std::pair<std::string, std::string>>{
                 {"save_auth_token", R"({"token":"t"})"},
                 {"open_oauth_in_browser", R"({"url":"https://accounts.google.com/"})"},
                 {"switch_to_mini_hud", "{}"},
                 {"plugin:window|close", "{}"}}) {
            // The refusal reply lists "error" before "ok", matching the encoded key order.
            EXPECT_EQ(call(cmd, args, caller.label, caller.origin),
                      R"({"error":"Command )" + cmd + R"( not allowed by ACL","ok":false})")
                << caller.label << " " << caller.origin;
        }
    }
    // No refused call reached the session, the browser or a window.
    EXPECT_EQ(record->take(), Actions{});
    // Null here proves the refused `save_auth_token` calls stored nothing.
    EXPECT_EQ(call("load_auth_token", "{}"), R"({"ok":true,"value":null})");
    EXPECT_FALSE(program->ended());
}

TEST_F(Program, ClosingWindowMainEndsTheProgram) {
    // A message without "args" is sent directly, since `call` always adds arguments.
    const Reply reply = program->call("main", qv::runtime::kAppOrigin, R"({"id":1,"cmd":"plugin:window|close"})",
                                      std::chrono::seconds(10));
    EXPECT_EQ(reply.encoded, R"({"ok":true,"value":null})");
    // Polls for up to 500 × 10 ms = 5 s for the program to end after window "main" closes.
    for (int i = 0; i < 500 && !program->ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(program->ended());
}

}  // namespace
