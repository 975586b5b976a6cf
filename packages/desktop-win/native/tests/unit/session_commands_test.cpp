// The three session commands through the command dispatcher, on a session store kept in a
// temporary data folder ($XDG_DATA_HOME), as the program keeps it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/commands.hpp"
#include "app/session_store.hpp"
#include "runtime/app.hpp"
#include "runtime/data_protection/aead_protection.hpp"
#include "support/fake_backend.hpp"
#include "support/memory_key_home.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using qv::runtime::Json;

constexpr const char* application = "com.quorvane.app";

// The answer each command gives on success with nothing to return, and the answer a load gives
// when there is no session file. A load that answers with an empty string is a different answer.
const Json null_answer{{"ok", true}, {"value", nullptr}};
// Builds the failure answer the dispatcher is expected to give, with the error text exactly as
// given.
Json refused(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }

// Reads the whole file as raw bytes, so the tests can search the encrypted content for fragments
// of the plaintext.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a fresh temporary folder, and XDG_DATA_HOME points at it before the app is built.
// The session file is therefore expected at temp/<application>/auth-token.bin. The caller's value
// is put back afterwards.
struct SessionCommands : ::testing::Test {
    qv::test::TempFolder temp;
    fs::path session_file = temp.path() / application / "auth-token.bin";
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::unique_ptr<qv::runtime::App> app;
    // Holds the caller's XDG_DATA_HOME, if it was set, so TearDown can restore it; if it was not
    // set, TearDown unsets it instead.
    std::optional<std::string> saved_data_home;

    void SetUp() override {
        if (const char* previous = std::getenv("XDG_DATA_HOME")) saved_data_home = previous;
        ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
        qv::runtime::Builder builder;
        builder.commands(qv::app::commands());
        // build gives either the app or an error text. ASSERT_TRUE ends SetUp at once on failure
        // and prints that error.
        auto built = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
        // The protection is keyed on the application and the effective user id, and its keys live
        // in memory.
        auto protection =
            qv::runtime::make_aead_protection(std::make_shared<qv::test::MemoryKeyHome>(), {application, ::geteuid()});
        // The session is handed to the app's managed state after the commands are registered; the
        // commands invoked later through the shell are expected to find it there.
        app->handle().manage(qv::app::make_session(application, std::move(protection)));
    }

    void TearDown() override {
        if (saved_data_home) ::setenv("XDG_DATA_HOME", saved_data_home->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }
};

// The pair holds non-ASCII text (ü and an emoji) to show it comes back byte for byte. A load
// before any save answers null. Saving "" later loads back as an empty string, which is a value
// and not null.
TEST_F(SessionCommands, ATokenPairRoundTripsThroughTheEncryptedFile) {
    const std::string pair = R"({"accessToken":"access-ü-1","refreshToken":"refresh-😀-2"})";
    EXPECT_EQ(shell->invoke("load_auth_token"), null_answer);
    EXPECT_EQ(shell->invoke("save_auth_token", {{"token", pair}}), null_answer);
    EXPECT_EQ(shell->invoke("load_auth_token"), (Json{{"ok", true}, {"value", pair}}));

    ASSERT_TRUE(fs::is_regular_file(session_file));
    const std::string on_disk = file_text(session_file);
    // Neither a token value nor a JSON key appears in the file, so the bytes on disk are not the
    // plaintext.
    EXPECT_EQ(on_disk.find("access-"), std::string::npos);
    EXPECT_EQ(on_disk.find("accessToken"), std::string::npos);

    EXPECT_EQ(shell->invoke("save_auth_token", {{"token", ""}}), null_answer);
    EXPECT_EQ(shell->invoke("load_auth_token"), (Json{{"ok", true}, {"value", ""}}));
    // Clearing deletes the file, and the next load answers null again, just as before the first
    // save.
    EXPECT_EQ(shell->invoke("clear_auth_token"), null_answer);
    EXPECT_FALSE(fs::exists(session_file));
    EXPECT_EQ(shell->invoke("load_auth_token"), null_answer);
}

// Each malformed argument is refused with one message that names the argument, the command and the
// kind of value found. A null token counts as missing, not as a value of the wrong type.
TEST_F(SessionCommands, ATokenThatIsNotTextIsRefusedBeforeAnyFileIsTouched) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::object(), "missing required key"},
        {{{"token", nullptr}}, "missing required key"},
        {{{"token", 5}}, "expected text, found an integer"},
        {{{"token", {{"accessToken", "a"}}}}, "expected text, found an object"},
        {{{"token", {"a"}}}, "expected text, found an array"},
        {{{"token", true}}, "expected text, found a boolean"},
    };
    // Every case goes through the full dispatcher. On a mismatch, the arguments are printed to
    // show which case failed.
    for (const auto& [args, problem] : cases)
        EXPECT_EQ(shell->invoke("save_auth_token", args),
                  refused("invalid argument `token` of command `save_auth_token`: " + problem))
            << args;
    // Nothing was written: the session folder, made when the store was, is still empty.
    EXPECT_TRUE(fs::is_empty(session_file.parent_path()));

    // A refused call leaves a stored session exactly as it was.
    ASSERT_EQ(shell->invoke("save_auth_token", {{"token", "kept"}}), null_answer);
    // Raw bytes are compared, not a reload, so even a rewrite of the same text with a fresh
    // encryption would be caught.
    const std::string before = file_text(session_file);
    EXPECT_EQ(shell->invoke("save_auth_token", {{"token", 42}})["ok"], false);
    EXPECT_EQ(file_text(session_file), before);
    EXPECT_EQ(shell->invoke("load_auth_token"), (Json{{"ok", true}, {"value", "kept"}}));
}

}  // namespace
