// The kept capture: its two private files beside the session, and the three commands that reach
// them through the command dispatcher, as the program runs them.

#include "app/kept_capture.hpp"

#include "app/commands.hpp"
#include "runtime/app.hpp"
#include "support/fake_backend.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qv::app::KeptPart;
using qv::runtime::Json;

// The store keeps its files in a folder of this name under the data home, as the folder member
// shows.
constexpr const char* application = "com.quorvane.app";

// Returns the permission bits of the path itself, since lstat does not follow a symbolic link. The
// 07777 mask drops the file-type bits, so results compare directly with 0700 or 0600. If lstat
// fails, the zero-initialised struct gives 0.
unsigned mode_of(const fs::path& path) {
    struct stat info{};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Each test gets a fresh temporary folder. Members initialise in declaration order, so every path
// already has its value when store is made, and the store's callback hands back data_home through
// the captured this.
struct KeptCaptureTest : ::testing::Test {
    qv::test::TempFolder temp;
    fs::path data_home = temp.path() / "data";
    fs::path folder = data_home / application;
    fs::path state_file = folder / "kept-capture.state";
    fs::path audio_file = folder / "kept-capture.audio";
    qv::app::KeptCaptureStore store = qv::app::make_kept_capture_store(
        application, [this] { return std::expected<fs::path, std::string>(data_home); });

    // An ASSERT inside a helper only returns from the helper, so the calling test carries on; the
    // store's error text goes into the failure message.
    void save_ok(KeptPart part, std::string_view text) {
        auto saved = save_kept_capture(store, part, text);
        ASSERT_TRUE(saved.has_value()) << saved.error();
    }
    // Uses EXPECT rather than ASSERT so it can still return a value. On failure it returns empty
    // texts, which the caller's comparisons then also flag.
    qv::app::KeptTexts load_ok() {
        auto loaded = load_kept_capture(store);
        EXPECT_TRUE(loaded.has_value()) << loaded.error();
        return loaded.value_or(qv::app::KeptTexts{});
    }
};

// Walks both parts through their whole life: loading nothing, saving non-ASCII text, overwriting,
// clearing one part, clearing both, clearing again, and saving an empty text.
TEST_F(KeptCaptureTest, PartsAreKeptApartInPrivateFilesAndGoWhenCleared) {
    EXPECT_EQ(mode_of(folder), 0700u);  // made with the store
    auto nothing = load_ok();
    EXPECT_EQ(nothing.state, std::nullopt);
    EXPECT_EQ(nothing.audio, std::nullopt);

    save_ok(KeptPart::state, R"({"account":"ü-😀"})");
    save_ok(KeptPart::audio, "7:AAAA");
    // A second save of the same part replaces its text rather than adding to it.
    save_ok(KeptPart::state, R"({"account":"second"})");
    auto both = load_ok();
    EXPECT_EQ(both.state, std::optional<std::string>(R"({"account":"second"})"));
    EXPECT_EQ(both.audio, std::optional<std::string>("7:AAAA"));
    // Each kept file can be read and written by its owner only.
    EXPECT_EQ(mode_of(state_file), 0600u);
    EXPECT_EQ(mode_of(audio_file), 0600u);

    ASSERT_TRUE(clear_kept_capture(store, KeptPart::audio).has_value());
    EXPECT_FALSE(fs::exists(audio_file));
    EXPECT_EQ(load_ok().state, std::optional<std::string>(R"({"account":"second"})"));
    save_ok(KeptPart::audio, "8:BBBB");
    // A part of nullopt clears both files at once.
    ASSERT_TRUE(clear_kept_capture(store, std::nullopt).has_value());
    EXPECT_FALSE(fs::exists(state_file));
    EXPECT_FALSE(fs::exists(audio_file));
    ASSERT_TRUE(clear_kept_capture(store, std::nullopt).has_value());  // nothing to clear is no error
    // An empty text is a text.
    save_ok(KeptPart::state, "");
    EXPECT_EQ(load_ok().state, std::optional<std::string>(""));
}

// Limits count characters, not bytes. Four emoji of four bytes each pass a limit of 4, while äbcde
// fails it with 5 characters.
TEST_F(KeptCaptureTest, TextsOverTheirLimitInCharactersAreRefusedAndChangeNothing) {
    // The limits are public fields that later saves honour, so short texts can reach the boundary
    // here.
    store.state_limit = 4;
    store.audio_limit = 6;
    save_ok(KeptPart::state, "kept");
    save_ok(KeptPart::audio, "kept");
    struct Case {
        KeptPart part;
        std::string text;
        std::string error;  // empty: kept
    };
    const Case cases[] = {
        {KeptPart::state, "😀😀😀😀", ""},  // 4 characters in 16 bytes
        {KeptPart::state, "äbcde", "The kept capture's state is too large: 5 characters, at most 4"},
        {KeptPart::audio, "abcdef", ""},
        {KeptPart::audio, "abcdefg", "The kept capture's audio is too large: 7 characters, at most 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both parts are loaded before and after each save, so a refused save is shown to leave
        // every file as it was, not just the part it named.
        const auto before = load_ok();
        auto saved = save_kept_capture(store, c.part, c.text);
        const auto after = load_ok();
        const auto& kept = c.part == KeptPart::state ? after.state : after.audio;
        if (c.error.empty()) {
            EXPECT_TRUE(saved.has_value());
            EXPECT_EQ(kept, std::optional<std::string>(c.text));
        } else {
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error(), c.error);
            EXPECT_EQ(after.state, before.state);
            EXPECT_EQ(after.audio, before.audio);
        }
    }
}

// Files a save did not write are skipped without failing the load: links (even to a good file), a
// pipe, a folder, oversized or over-long content, and invalid UTF-8 all give no state while audio
// still loads. With a limit of 8, 33 bytes is one more than 8 characters of at most 4 UTF-8 bytes
// each (32) could fill.
TEST_F(KeptCaptureTest, AFileNoSaveWroteIsLeftOutAndTheOtherPartStillLoads) {
    store.state_limit = 8;
    save_ok(KeptPart::audio, "9:CCCC");
    const fs::path elsewhere = temp.path() / "elsewhere";
    qv::test::write_bytes(elsewhere, qv::runtime::Bytes{'o', 'k'});
    struct Case {
        const char* name;
        std::function<void()> put_in_place;
    };
    // Reading /dev/zero never ends, and opening a pipe with no writer blocks, so these cases also
    // require the load to return without reading them through.
    const Case cases[] = {
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", state_file); }},
        {"a link to a good file", [&] { fs::create_symlink(elsewhere, state_file); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(state_file.c_str(), 0600), 0); }},
        {"a folder", [&] { fs::create_directory(state_file); }},
        {"more bytes than the limit's characters can take",
         [&] { qv::test::write_bytes(state_file, qv::runtime::Bytes(33, 'a')); }},
        {"more characters than the limit", [&] { qv::test::write_bytes(state_file, qv::runtime::Bytes(9, 'a')); }},
        {"not UTF-8", [&] { qv::test::write_bytes(state_file, qv::runtime::Bytes{'a', 0xC3, 0x28}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears what the previous case left, a folder included, and removes a link
        // itself rather than its target.
        fs::remove_all(state_file);
        c.put_in_place();
        const auto loaded = load_ok();
        EXPECT_EQ(loaded.state, std::nullopt);
        EXPECT_EQ(loaded.audio, std::optional<std::string>("9:CCCC"));
    }
    // A save puts a regular file in place of what stood there (a folder excepted, which it cannot replace).
    fs::remove_all(state_file);
    // A link to an endless device stands at the state file's place, so a save that wrote through
    // the link would never finish or would write into the device.
    fs::create_symlink("/dev/zero", state_file);
    save_ok(KeptPart::state, "fresh");
    // symlink_status inspects the entry itself, so this fails if the link survived and only its
    // target was written.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(state_file)));
    EXPECT_EQ(load_ok().state, std::optional<std::string>("fresh"));
}

// Leftovers are named with a dot, the kept file's name and a six-character suffix. A new store on
// the same folder removes those only, keeping both kept files and an unrelated file such as
// auth-token.bin.
TEST_F(KeptCaptureTest, TemporariesOfKilledSavesAreRemovedAtStartAndNothingElse) {
    save_ok(KeptPart::state, "kept");
    save_ok(KeptPart::audio, "1:AA");
    for (const char* leftover : {".kept-capture.state.Ab12Cd", ".kept-capture.audio.xY34zW"})
        qv::test::write_bytes(folder / leftover, qv::runtime::Bytes{'x'});
    qv::test::write_bytes(folder / "auth-token.bin", qv::runtime::Bytes{'s'});
    // Assigning a fresh store runs the start-up clean-up again over the folder that now holds the
    // leftovers.
    store = qv::app::make_kept_capture_store(application,
                                             [this] { return std::expected<fs::path, std::string>(data_home); });
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // directory_iterator yields entries in no set order, so the names are sorted before comparing.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"auth-token.bin", "kept-capture.audio", "kept-capture.state"}));
}

// The commands, as the page calls them.
struct KeptCaptureCommands : ::testing::Test {
    // Builds the whole app with the program's command table over a fake backend, so each call
    // travels the same dispatcher path as one from the page.
    qv::test::TempFolder temp;
    fs::path folder = temp.path() / application;
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::unique_ptr<qv::runtime::App> app;

    void SetUp() override {
        qv::runtime::Builder builder;
        builder.commands(qv::app::commands());
        auto built = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
        // The store is handed to the app as managed shared state, with its files directly under
        // the temp folder. The commands use this store, not a fixture member.
        app->handle().manage(std::make_shared<qv::app::KeptCaptureStore>(qv::app::make_kept_capture_store(
            application, [this] { return std::expected<fs::path, std::string>(temp.path()); })));
    }

    /// Sends a call without waiting for its answer, as the page's fire-and-forget writes do.
    std::future<std::string> send(const std::string& cmd, Json args) {
        // The promise is shared so the callback, which may run on another thread after send has
        // returned, can still fulfil it.
        auto reply = std::make_shared<std::promise<std::string>>();
        auto answer = reply->get_future();
        // Every call carries id 1; each answer reaches its caller through the callback given for
        // that call.
        shell->host->on_call("main", qv::runtime::kAppOrigin, Json{{"id", 1}, {"cmd", cmd}, {"args", args}}.dump(),
                             [reply](std::string encoded) { reply->set_value(std::move(encoded)); });
        return answer;
    }
};

// A command that succeeds without a result answers ok with a null value.
const Json null_answer{{"ok", true}, {"value", nullptr}};
// The load answer, where a part with nothing kept comes back as JSON null.
Json loaded(Json state, Json audio) { return {{"ok", true}, {"value", {{"state", state}, {"audio", audio}}}}; }

TEST_F(KeptCaptureCommands, TextsRoundTripAndClearTakesOnePartOrBoth) {
    EXPECT_EQ(shell->invoke("load_kept_capture"), loaded(nullptr, nullptr));
    EXPECT_EQ(shell->invoke("save_kept_capture", {{"part", "state"}, {"text", "{\"a\":\"😀\"}"}}), null_answer);
    EXPECT_EQ(shell->invoke("save_kept_capture", {{"part", "audio"}, {"text", "1:QUFB"}}), null_answer);
    EXPECT_EQ(shell->invoke("load_kept_capture"), loaded("{\"a\":\"😀\"}", "1:QUFB"));
    EXPECT_EQ(shell->invoke("clear_kept_capture", {{"part", "state"}}), null_answer);
    EXPECT_EQ(shell->invoke("load_kept_capture"), loaded(nullptr, "1:QUFB"));
    EXPECT_EQ(shell->invoke("clear_kept_capture", {{"part", nullptr}}), null_answer);
    EXPECT_EQ(shell->invoke("load_kept_capture"), loaded(nullptr, nullptr));
    // The folder being empty shows that the clears left no temporaries or other files behind.
    EXPECT_TRUE(fs::is_empty(folder));
}

// Argument errors share one fixed form naming the command and the key. Size errors use the store's
// own text, with the default limits of 1,000,000 state characters and 4,000,000 audio characters.
TEST_F(KeptCaptureCommands, BadArgumentsAndOversizedTextsAreRefusedBeforeAnyFileIsTouched) {
    const auto refused = [](const std::string& cmd, const std::string& key, const std::string& problem) {
        return Json{{"ok", false}, {"error", "invalid argument `" + key + "` of command `" + cmd + "`: " + problem}};
    };
    const std::vector<std::tuple<std::string, Json, Json>> cases = {
        {"save_kept_capture", {{"text", "t"}}, refused("save_kept_capture", "part", "missing required key")},
        {"save_kept_capture",
         {{"part", "review"}, {"text", "t"}},
         refused("save_kept_capture", "part", R"(expected "state" or "audio")")},
        {"save_kept_capture", {{"part", "state"}}, refused("save_kept_capture", "text", "missing required key")},
        {"save_kept_capture",
         {{"part", "audio"}, {"text", 5}},
         refused("save_kept_capture", "text", "expected text, found an integer")},
        {"clear_kept_capture", {{"part", 1}}, refused("clear_kept_capture", "part", R"(expected "state" or "audio")")},
        {"save_kept_capture",
         {{"part", "state"}, {"text", std::string(1'000'001, 'a')}},
         Json{{"ok", false}, {"error", "The kept capture's state is too large: 1000001 characters, at most 1000000"}}},
        {"save_kept_capture",
         {{"part", "audio"}, {"text", std::string(4'000'001, 'a')}},
         Json{{"ok", false}, {"error", "The kept capture's audio is too large: 4000001 characters, at most 4000000"}}},
    };
    for (const auto& [cmd, args, answer] : cases)
        EXPECT_EQ(shell->invoke(cmd, args), answer) << args.dump().substr(0, 80);
    // No refused call, not even an oversized one, left a file in the folder.
    EXPECT_TRUE(fs::is_empty(folder));
    // A text of exactly the audio limit, 4,000,000 characters, is accepted.
    EXPECT_EQ(shell->invoke("save_kept_capture", {{"part", "audio"}, {"text", std::string(4'000'000, 'a')}}),
              null_answer);
}

TEST_F(KeptCaptureCommands, WritesLandInTheOrderThePageMadeThem) {
    // The worker threads run other commands side by side; the kept capture's run one after the
    // other, so the last write the page made is the one kept, and a load sees every write before it.
    for (int round = 0; round < 20; ++round) {
        // Odd i adds 200,000 dots to the number and even i adds one dot. If the commands ran side
        // by side, a small later write could finish before a large earlier one.
        std::vector<std::future<std::string>> answers;
        for (int i = 0; i < 30; ++i) {
            // Texts of very different sizes take very different times to write.
            answers.push_back(
                send("save_kept_capture",
                     {{"part", "state"}, {"text", std::to_string(i) + std::string(i % 2 ? 200'000 : 1, '.')}}));
            // Every tenth step also clears audio, so clears are mixed into the run of writes.
            if (i % 10 == 9) answers.push_back(send("clear_kept_capture", {{"part", "audio"}}));
            answers.push_back(send("save_kept_capture", {{"part", "audio"}, {"text", std::to_string(i)}}));
        }
        answers.push_back(send("clear_kept_capture", {{"part", "state"}}));
        // Sent last: state was cleared by the final state command, and audio holds the last save,
        // 29. Writes landing out of order would show another result.
        auto last = send("load_kept_capture", Json::object());
        // The 20-second bound turns a stalled queue into a test failure instead of a hang.
        ASSERT_EQ(last.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(Json::parse(last.get()), loaded(nullptr, "29"));
        // Every save and clear in the round must also have answered ok.
        for (auto& answer : answers) EXPECT_EQ(Json::parse(answer.get()), null_answer);
    }
}

}  // namespace
