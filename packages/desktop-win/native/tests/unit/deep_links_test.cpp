// Deep links in the running program: the second launch's handover, the plugin's command-line
// handling and event, the forwarding to the web client with its log lines, and the link a cold
// start keeps for get_current.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/deep_links.hpp"
#include "runtime/deep_link.hpp"
#include "support/fake_backend.hpp"

namespace {

using qv::runtime::Json;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Stands in for argv[0]; every handover leads with it, as a real launch would.
const std::string kProgram = "/opt/quorvane/quorvane";

// Collects what reaches the web client: payloads of the plugin's new-URL event, and the strings of
// the OAuth deep-link event.
struct Heard {
    std::vector<Json> new_url;
    std::vector<std::string> oauth;
};

class DeepLinks : public testing::Test {
protected:
    // Builds and runs an app with the deep-link plugin, the given launch arguments and the given
    // registrar. The default registrar always succeeds.
    void start(
        std::vector<std::string> launch = {kProgram},
        qv::runtime::SchemeRegistrar registrar = [](const std::vector<std::string>&) -> qv::runtime::Result<void> {
            return {};
        }) {
        shell = std::make_shared<qv::test::FakeShell>();
        auto context = qv::test::fake_context();
        // The plugin reads its schemes from the desktop entry of this configuration; listing
        // "quorvane" here is what makes links of that scheme qualify.
        context.config.plugins = {{"deep-link", {{"desktop", {{"schemes", {"quorvane"}}}}, {"mobile", Json::array()}}}};
        qv::runtime::Builder builder;
        builder.plugin(qv::runtime::deep_link_plugin(std::move(launch), std::move(registrar)));
        builder.setup([](qv::runtime::AppHandle& app) -> qv::runtime::Result<void> {
            qv::app::setup_deep_links(app);
            return {};
        });
        auto built = std::move(builder).build(std::move(context), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
        // Everything written to standard error while setup runs, including the registration
        // outcome, lands in setup_log.
        testing::internal::CaptureStderr();
        auto ran = app->run();
        setup_log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ran) << ran.error();
        // Listeners are attached only after run, so events from the cold start never reach heard.
        app->handle().listen(qv::runtime::kNewUrlEvent,
                             [this](const Json& payload) { heard.new_url.push_back(payload); });
        app->handle().listen(qv::app::kOAuthDeepLinkEvent,
                             [this](const Json& payload) { heard.oauth.push_back(payload.get<std::string>()); });
        // Drops the window operations recorded during start, so each test sees only those its own
        // steps cause.
        shell->take_operations();
    }

    /// The handover of a later launch; returns what it wrote to standard error.
    std::string hand_over(const std::vector<std::string>& args) {
        testing::internal::CaptureStderr();
        qv::app::on_second_instance(app->handle(), args, "/somewhere");
        return testing::internal::GetCapturedStderr();
    }

    // Splits on '\n'. A trailing newline adds no empty entry, and empty text gives no lines.
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            auto end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    std::shared_ptr<qv::test::FakeShell> shell;
    std::unique_ptr<qv::runtime::App> app;
    std::string setup_log;
    Heard heard;
};

// The three window operations that bring the main window forward, in the order the fake shell
// records them.
const std::string kFocus[] = {"main:unminimize", "main:show", "main:set_focus"};

// One link gives one plugin event. The app's listener forwards and focuses, and the handover also
// forwards and focuses directly. Hence there are two OAuth emissions, two pairs of log lines and
// the focus sequence twice.
TEST_F(DeepLinks, AHandedOverLinkReachesTheWebClientThreeTimesAndIsLoggedWithoutItsValues) {
    start();
    const std::string link = "quorvane://integrations/callback?code=one-time-secret&state=s1";
    auto log = hand_over({kProgram, link});
    EXPECT_THAT(heard.new_url, ElementsAre(Json::array({link})));
    EXPECT_THAT(heard.oauth, ElementsAre(link, link));  // through the listener, then directly
    const std::string logged =
        "[deep-link] received url: quorvane://integrations/callback?code=<redacted>&state=<redacted>";
    // The program path that leads the handed-over arguments is no link and is not logged as one.
    EXPECT_THAT(lines_of(log), ElementsAre(logged, "[deep-link] emitted oauth://deep-link to renderer", logged,
                                           "[deep-link] emitted oauth://deep-link to renderer"));
    // The query values appear only as <redacted>, so the one-time code never reaches standard
    // error.
    EXPECT_THAT(log, Not(HasSubstr("one-time-secret")));
    // Focused by the listener and by the handover itself.
    EXPECT_THAT(shell->take_operations(),
                ElementsAre(kFocus[0], kFocus[1], kFocus[2], kFocus[0], kFocus[1], kFocus[2]));
}

TEST_F(DeepLinks, TheCommandLineHandlingAndTheDirectForwardingFollowTheirOwnRules) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<Json> new_url;
        std::vector<std::string> oauth;
        std::size_t received_lines;
    };
    const std::string a = "quorvane://a", b = "quorvane://b";
    const std::vector<Case> cases = {
        {"no argument: the program path is no link and is not logged", {kProgram}, {}, {}, 0},
        {"two links: no plugin event, each emitted once in order", {kProgram, a, b}, {}, {a, b}, 2},
        {"scheme in capitals: the plugin lower-cases it, the direct copy is only logged",
         {kProgram, "QUORVANE://x"},
         {Json::array({"quorvane://x"})},
         {"quorvane://x"},
         2},
        {"exactly the 11 bytes quorvane://",
         {kProgram, "quorvane://"},
         {Json::array({"quorvane://"})},
         {"quorvane://", "quorvane://"},
         2},
        {"one slash short: ours for the plugin, but never emitted",
         {kProgram, "quorvane:/"},
         {Json::array({"quorvane:/"})},
         {},
         2},
        {"another scheme", {kProgram, "https://example.com/"}, {}, {}, 0},
        {"not a URL at all", {kProgram, "hello world", "/tmp/quorvane:x"}, {}, {}, 0},
    };
    // One app serves all the cases, so heard is reset each time; window operations simply
    // accumulate unchecked.
    start();
    for (const Case& c : cases) {
        heard = {};
        auto log = hand_over(c.args);
        EXPECT_EQ(heard.new_url, c.new_url) << c.what;
        EXPECT_EQ(heard.oauth, c.oauth) << c.what;
        std::size_t received = 0;
        for (const auto& line : lines_of(log)) received += line.starts_with("[deep-link] received url: ");
        EXPECT_EQ(received, c.received_lines) << c.what;
    }
}

TEST_F(DeepLinks, ArgumentsOfAnyBytesNeverBreakALogLineOrTheProgram) {
    start();
    // The explicit length 36 keeps the NUL and the text after it in the argument. Building the
    // string from the literal alone would stop at the NUL.
    const std::string nul_and_newline = std::string("quorvane://x\n[deep-link] forged\0line", 36);
    const std::string not_utf8 = "quorvane://\xff\xfe?token=\xc0";
    // A 1 MiB query value; the log must contain neither the value nor any run of it.
    const std::string huge = "quorvane://big?data=" + std::string(1 << 20, 'A');
    for (const auto& arg : {nul_and_newline, not_utf8, huge}) {
        auto log = hand_over({kProgram, arg});
        // Every line must start with the prefix, so an embedded newline cannot open a forged log
        // line.
        for (const auto& line : lines_of(log)) EXPECT_TRUE(line.starts_with("[deep-link] ")) << line.substr(0, 80);
        EXPECT_THAT(log, Not(HasSubstr("AAAA")));
    }
    // The handler saw every one of them; none ended the program.
    EXPECT_FALSE(heard.new_url.empty());
}

// The listener is called directly with payloads that are not an array of quorvane link strings.
// For each one it must not log, forward or focus.
TEST_F(DeepLinks, TheOpenedUrlListenerIgnoresAnythingButAnArrayOfUrls) {
    start();
    for (const Json& payload : {Json("quorvane://a"), Json::array({"quorvane://a", 7}), Json::array({"not a url"}),
                                Json(nullptr), Json::object()}) {
        testing::internal::CaptureStderr();
        qv::app::on_open_url_handler(app->handle(), payload);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << payload.dump();
    }
    EXPECT_TRUE(heard.oauth.empty());
    EXPECT_TRUE(shell->take_operations().empty());
}

// A cold-start link is stored for get_current with its scheme lower-cased, although no listener
// was attached yet.
TEST_F(DeepLinks, TheLinkThatStartedTheProgramIsKeptForGetCurrent) {
    start({kProgram, "QUORVANE://reset?token=abc"});
    auto current = shell->invoke("plugin:deep-link|get_current");
    EXPECT_EQ(current["ok"], true) << current.dump();
    EXPECT_EQ(current["value"], Json::array({"quorvane://reset?token=abc"}));
    // A later qualifying handover replaces it; one that does not qualify leaves it.
    hand_over({kProgram, "quorvane://verify?token=def"});
    // Two links at once do not qualify, so the stored link stays the one from the previous
    // handover.
    hand_over({kProgram, "quorvane://one", "quorvane://two"});
    EXPECT_EQ(shell->invoke("plugin:deep-link|get_current")["value"], Json::array({"quorvane://verify?token=def"}));
    // Nothing was logged for the cold start itself.
    EXPECT_THAT(setup_log, Not(HasSubstr("received url")));
}

// A flag that is not a link leaves nothing stored, so get_current answers JSON null.
TEST_F(DeepLinks, WithoutALinkGetCurrentAnswersNull) {
    start({kProgram, "--some-flag"});
    EXPECT_EQ(shell->invoke("plugin:deep-link|get_current")["value"], Json());
}

// A failed registration is logged with the registrar's message, and startup still succeeds,
// because start asserts that run did.
TEST_F(DeepLinks, TheSetupStepLogsTheRegistrationOutcomeAndGoesOn) {
    start({kProgram}, [](const std::vector<std::string>& schemes) -> qv::runtime::Result<void> {
        return qv::runtime::fail("cannot write to " + schemes.at(0));
    });
    EXPECT_THAT(setup_log, HasSubstr("[deep-link] register_all failed: cannot write to quorvane\n"));
    // Calling start again replaces the app and setup_log with a fresh run that uses the succeeding
    // registrar.
    start();
    EXPECT_THAT(setup_log, HasSubstr("[deep-link] register_all succeeded for quorvane:// scheme\n"));
}

}  // namespace
