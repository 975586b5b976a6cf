/*
 * These tests drive the session store directly. The store keeps an encrypted session file in a
 * private folder under a data folder that it gets from a callback, and save, load, clear and
 * folder preparation are free functions that take the store. The fixture builds an AEAD protection
 * over an in-memory key home, keyed on the application and effective user, and a store whose data
 * folder is temp/data; that folder is created only when a command runs. The tests cover folder and
 * file permissions, byte-exact round trips, removal of leftover temporaries when a session is
 * made, decryption and size errors, and refusal to follow links or read non-regular files. They
 * also check that overlapping, failing or killed saves always leave one whole session, either the
 * old one or the new one.
 */
#include "app/session_store.hpp"

#include "runtime/data_protection/aead_protection.hpp"
#include "support/child_process.hpp"
#include "support/memory_key_home.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <pwd.h>
#include <random>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qv::app::SessionStore;
using qv::runtime::Bytes;

constexpr const char* application = "com.quorvane.app";

using qv::test::read_bytes;
using qv::test::write_bytes;

// lstat reports on the path itself and never follows a link. The mask keeps the permission bits
// together with the setuid, setgid and sticky bits. The lstat result is not checked, so a missing
// path reads as mode 0.
unsigned mode_of(const fs::path& path) {
    struct stat info{};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Sorted so that a listing can be compared with a fixed vector whatever order the directory
// yields.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

class SessionStoreTest : public ::testing::Test {
protected:
    qv::test::TempFolder temp;
    fs::path data_home = temp.path() / "data";
    fs::path session_folder = data_home / application;
    fs::path session_file = session_folder / "auth-token.bin";
    // Shared, so a second protection over the same key home finds the key that the first save
    // created.
    std::shared_ptr<qv::test::MemoryKeyHome> key_home = std::make_shared<qv::test::MemoryKeyHome>();
    std::unique_ptr<qv::runtime::DataProtection> protection =
        qv::runtime::make_aead_protection(key_home, {application, ::geteuid()});
    // The callback always succeeds with data_home. Later tests reuse it as store.data_home to
    // build further sessions and stores over the same folder.
    SessionStore store{[this] { return std::expected<fs::path, std::string>(data_home); }, application, *protection};

    // An ASSERT inside a void helper returns only from the helper. The failure is recorded, but
    // the calling test goes on.
    void save_ok(std::string_view token) {
        auto saved = save_auth_token(store, token);
        ASSERT_TRUE(saved.has_value()) << saved.error();
    }

    // EXPECT is used because ASSERT cannot return a value. On an error, the failure is recorded
    // and nullopt comes back.
    std::optional<std::string> load_ok() {
        auto loaded = load_auth_token(store);
        EXPECT_TRUE(loaded.has_value()) << loaded.error();
        return loaded.value_or(std::nullopt);
    }
};

// Asking for the path is enough to create the whole folder chain.
TEST_F(SessionStoreTest, PathIsTheSessionFileInsideAPrivateSessionFolder) {
    auto path = auth_token_path(store);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, session_file);
    EXPECT_TRUE(fs::is_directory(session_folder));
    EXPECT_EQ(mode_of(session_folder), 0700u);
    EXPECT_EQ(mode_of(data_home), 0700u);  // missing parents are made private too
}

// A load creates the folder even though no file exists. After the whole data folder is deleted, a
// clear recreates it and still succeeds.
TEST_F(SessionStoreTest, WithoutASessionFileLoadAndClearAnswerNullAndCreateTheFolder) {
    EXPECT_EQ(load_ok(), std::nullopt);
    EXPECT_TRUE(fs::is_directory(session_folder));
    fs::remove_all(data_home);

    EXPECT_TRUE(clear_auth_token(store).has_value());
    EXPECT_TRUE(fs::is_directory(session_folder));
    EXPECT_FALSE(fs::exists(session_file));
}

// For each mode, the folder is loosened again before each command. The save runs first, so the
// load finds a file and the clear removes it; the folder preparation runs last.
TEST_F(SessionStoreTest, AFolderOpenToOthersIsMadePrivateByEveryCommand) {
    // As the web view leaves it when it creates the folder first, and looser still.
    for (const unsigned mode : {0755u, 0750u, 0777u}) {
        SCOPED_TRACE(mode);
        using Command = std::function<bool()>;
        for (const Command& command : {Command([&] { return save_auth_token(store, "token").has_value(); }),
                                       Command([&] { return load_auth_token(store).has_value(); }),
                                       Command([&] { return clear_auth_token(store).has_value(); }),
                                       Command([&] { return prepare_session_folder(store).has_value(); })}) {
            fs::create_directories(session_folder);
            fs::permissions(session_folder, fs::perms(mode));
            EXPECT_TRUE(command());
            EXPECT_EQ(mode_of(session_folder), 0700u);
        }
    }
}

// The first make_session creates the folder at 0700. The second is made over a folder loosened to
// 0755 and tightens it back.
TEST_F(SessionStoreTest, MakingTheSessionMakesItsFolderPrivateAtOnce) {
    auto session = qv::app::make_session(
        application, qv::runtime::make_aead_protection(key_home, {application, ::geteuid()}), store.data_home);
    EXPECT_EQ(mode_of(session_folder), 0700u);
    fs::permissions(session_folder, fs::perms(0755));
    session = qv::app::make_session(
        application, qv::runtime::make_aead_protection(key_home, {application, ::geteuid()}), store.data_home);
    EXPECT_EQ(mode_of(session_folder), 0700u);
}

// Only the two names of the temporary's shape are removed: the session file name with a leading
// dot and a six-character suffix. Names that differ in suffix length or base name survive, and so
// do a folder and a link. The session file stays byte for byte and loads through the new session's
// store.
TEST_F(SessionStoreTest, TemporariesOfKilledSavesAreRemovedAtStartAndNothingElse) {
    save_ok("token");
    const Bytes before = read_bytes(session_file);
    for (const char* name : {".auth-token.bin.a1B2c3", ".auth-token.bin.XXXXXX"})
        write_bytes(session_folder / name, Bytes(99, 1));
    // Not of the temporary file's shape, or not a file: none of the store's own leftovers.
    write_bytes(session_folder / ".auth-token.bin.toolong7", Bytes{1});
    write_bytes(session_folder / ".other.bin.a1B2c3", Bytes{1});
    write_bytes(session_folder / "notes.txt", Bytes{1});
    fs::create_directory(session_folder / ".auth-token.bin.folder");
    // The link's target is relative, so it resolves to notes.txt in the same folder.
    fs::create_symlink("notes.txt", session_folder / ".auth-token.bin.linked");

    auto session = qv::app::make_session(
        application, qv::runtime::make_aead_protection(key_home, {application, ::geteuid()}), store.data_home);
    EXPECT_EQ(names_in(session_folder),
              (std::vector<std::string>{".auth-token.bin.folder", ".auth-token.bin.linked", ".auth-token.bin.toolong7",
                                        ".other.bin.a1B2c3", "auth-token.bin", "notes.txt"}));
    EXPECT_EQ(read_bytes(session_file), before);
    EXPECT_EQ(load_auth_token(session->store).value_or(std::nullopt), std::optional<std::string>("token"));
}

// One text holds an embedded NUL, so the store must keep the text's full length rather than stop
// at a zero byte. The empty text loads back as an empty value, not as nullopt.
TEST_F(SessionStoreTest, SavedTextComesBackByteForByte) {
    for (const std::string& token : {
             std::string(R"({"accessToken":"a.b.c","refreshToken":"r"})"), std::string("Zoë — 日本語 — 🎙️ — ñ"),
             std::string("  padded with blanks and a newline\n"), std::string("nul\0inside", 10),
             std::string(),  // the empty text is a session, not "no session"
         }) {
        save_ok(token);
        EXPECT_EQ(load_ok(), std::optional(token));
    }
}

// The file has mode 0600 and does not contain the token's bytes. The folder holds only the session
// file, so the save left no temporary behind.
TEST_F(SessionStoreTest, SessionFileIsPrivateAndDoesNotHoldTheText) {
    const std::string token = "refresh-token-ABCDEFGHIJKLMNOP";
    save_ok(token);
    EXPECT_EQ(mode_of(session_file), 0600u);
    const Bytes on_disk = read_bytes(session_file);
    // search returns an empty range when the token's bytes appear nowhere in the file.
    EXPECT_TRUE(std::ranges::search(on_disk, token).empty());
    EXPECT_EQ(names_in(session_folder), std::vector<std::string>{"auth-token.bin"});  // no temporary left
}

// The shorter second text shows that a save replaces the whole file and leaves no tail of the
// longer first one.
TEST_F(SessionStoreTest, SecondSaveReplacesTheFirst) {
    save_ok("first session, which is the longer of the two");
    save_ok("second");
    EXPECT_EQ(load_ok(), std::optional<std::string>("second"));
}

TEST_F(SessionStoreTest, ClearThenLoadGivesNull) {
    save_ok("token");
    ASSERT_TRUE(clear_auth_token(store).has_value());
    EXPECT_FALSE(fs::exists(session_file));
    EXPECT_EQ(load_ok(), std::nullopt);
    EXPECT_TRUE(clear_auth_token(store).has_value());  // clearing nothing is no error
}

// Each kind of damage makes the load fail with the decrypt prefix and leaves the damaged bytes in
// place. A later save replaces them.
TEST_F(SessionStoreTest, DamagedFileFailsToDecryptAndIsKeptUntilTheNextSave) {
    save_ok("token");
    const Bytes original = read_bytes(session_file);
    struct Damage {
        const char* name;
        Bytes bytes;
    };
    Bytes flipped = original;
    // Only the lowest bit of the middle byte changes, so the length stays the same.
    flipped[flipped.size() / 2] ^= 0x01;
    for (const Damage& damage :
         {Damage{"one bit flipped", flipped}, Damage{"cut short", Bytes(original.begin(), original.begin() + 30)},
          Damage{"empty", Bytes{}}, Damage{"not ours at all", Bytes(200, 0x41)}}) {
        SCOPED_TRACE(damage.name);
        write_bytes(session_file, damage.bytes);
        auto loaded = load_auth_token(store);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_TRUE(loaded.error().starts_with("Failed to decrypt auth token: ")) << loaded.error();
        EXPECT_EQ(read_bytes(session_file), damage.bytes);
    }
    save_ok("fresh");
    EXPECT_EQ(load_ok(), std::optional<std::string>("fresh"));
}

// Each writer differs from the store's protection in exactly one of these: user id, key home or
// application. Each one writes to the same file path, because the foreign store shares the
// data-folder callback and the application name. The store's own load then fails, and the foreign
// bytes stay as written.
TEST_F(SessionStoreTest, FileOfAnotherUserOrAnotherKeyFailsToDecrypt) {
    auto other_key_home = std::make_shared<qv::test::MemoryKeyHome>();
    struct Writer {
        const char* name;
        std::unique_ptr<qv::runtime::DataProtection> protection;
    };
    Writer writers[] = {
        {"another user, same key", qv::runtime::make_aead_protection(key_home, {application, ::geteuid() + 1})},
        {"same user, another key", qv::runtime::make_aead_protection(other_key_home, {application, ::geteuid()})},
        {"another application", qv::runtime::make_aead_protection(key_home, {"com.example.other", ::geteuid()})},
    };
    save_ok("mine");  // gives this user a key
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        SessionStore foreign{store.data_home, application, *writer.protection};
        ASSERT_TRUE(save_auth_token(foreign, "theirs").has_value());
        const Bytes theirs = read_bytes(session_file);

        auto loaded = load_auth_token(store);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_TRUE(loaded.error().starts_with("Failed to decrypt auth token: ")) << loaded.error();
        EXPECT_EQ(read_bytes(session_file), theirs);
    }
}

// The bytes are encrypted with the store's own protection, bypassing save, so decryption succeeds.
// The plaintext is still invalid UTF-8: 0xC3 opens a two-byte sequence, but 0x28 is not a
// continuation byte.
TEST_F(SessionStoreTest, PlaintextThatIsNotUtf8IsInvalid) {
    // Called so that the folder exists before the file is written into it by hand.
    ASSERT_TRUE(auth_token_path(store).has_value());
    const Bytes not_utf8 = {'o', 'k', 0xC3, 0x28};
    write_bytes(session_file, *protection->protect(not_utf8));
    const Bytes stored = read_bytes(session_file);

    auto loaded = load_auth_token(store);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "Stored auth token is invalid");
    EXPECT_EQ(read_bytes(session_file), stored);
}

TEST_F(SessionStoreTest, FailedEncryptionLeavesThePreviousSessionExactly) {
    save_ok("previous");
    const Bytes before = read_bytes(session_file);
    // From here on, the key home answers every request with this error. The save reports it under
    // the encrypt prefix, and the folder and the file stay unchanged.
    key_home->fail_with("the keyring is locked");

    auto saved = save_auth_token(store, "next");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "Failed to encrypt auth token: the keyring is locked");
    EXPECT_EQ(read_bytes(session_file), before);
    EXPECT_EQ(names_in(session_folder), std::vector<std::string>{"auth-token.bin"});
}

// The fresh key home holds no key, so the load reports it. The load does not create a key, as the
// last check confirms.
TEST_F(SessionStoreTest, MissingKeyIsADecryptionErrorNotACrash) {
    save_ok("token");
    auto fresh_home = std::make_shared<qv::test::MemoryKeyHome>();
    auto keyless = qv::runtime::make_aead_protection(fresh_home, {application, ::geteuid()});
    SessionStore after_key_loss{store.data_home, application, *keyless};

    auto loaded = load_auth_token(after_key_loss);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "Failed to decrypt auth token: no data-protection key is stored for this user");
    EXPECT_FALSE(fresh_home->has_key());  // a load never invents a key
}

// With a limit of 8, any size of 8 or more is refused before any cryptography. A size of 7 gets
// past the size check and reaches the protection. On save, that shows up as the key home's
// injected error. On load, it shows up as the too-short error, which the protection gives without
// consulting the key home.
TEST_F(SessionStoreTest, DataTooLargeInBothDirectionsBeforeAnyCryptography) {
    save_ok("previous");
    const Bytes before = read_bytes(session_file);
    key_home->fail_with("must not be asked");  // any crypto would answer with this instead
    store.size_limit = 8;

    struct Case {
        std::size_t size;
        bool too_large;
    };
    for (const Case& c : {Case{7, false}, Case{8, true}, Case{9, true}, Case{1000, true}}) {
        SCOPED_TRACE(c.size);
        auto saved = save_auth_token(store, std::string(c.size, 'x'));
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), c.too_large ? "Data too large" : "Failed to encrypt auth token: must not be asked");
        EXPECT_EQ(read_bytes(session_file), before);

        write_bytes(session_file, Bytes(c.size, 0x5A));
        auto loaded = load_auth_token(store);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), c.too_large
                                      ? "Data too large"
                                      : "Failed to decrypt auth token: the data is too short to be protected data");
        EXPECT_EQ(read_bytes(session_file), Bytes(c.size, 0x5A));
        // Puts the real session back before the next case.
        write_bytes(session_file, before);
    }
}

// The callback fails, and each command reports that failure under one prefix.
TEST_F(SessionStoreTest, UnresolvableDataFolderFailsEveryCommand) {
    SessionStore homeless{[] { return std::expected<fs::path, std::string>(std::unexpected("HOME is not set")); },
                          application, *protection};
    const std::string expected = "Failed to resolve app data directory: HOME is not set";
    EXPECT_EQ(save_auth_token(homeless, "token").error(), expected);
    EXPECT_EQ(load_auth_token(homeless).error(), expected);
    EXPECT_EQ(clear_auth_token(homeless).error(), expected);
}

// A regular file sits where the data folder should be. Each command fails to initialize, and none
// of them alters that file.
TEST_F(SessionStoreTest, DataFolderThatIsAFileFailsToInitialize) {
    write_bytes(data_home, Bytes{'x'});
    const std::string expected = "Failed to initialize app data directory: Not a directory (os error 20)";
    EXPECT_EQ(save_auth_token(store, "token").error(), expected);
    EXPECT_EQ(load_auth_token(store).error(), expected);
    EXPECT_EQ(clear_auth_token(store).error(), expected);
    EXPECT_EQ(read_bytes(data_home), Bytes{'x'});
}

// A link to itself fails on every lookup. The load must report this and not treat it as an absent
// file.
TEST_F(SessionStoreTest, OnlyAMissingFileMeansNoSession) {
    ASSERT_TRUE(auth_token_path(store).has_value());
    fs::create_symlink(session_file.filename(), session_file);  // a link to itself: every lookup fails
    auto loaded = load_auth_token(store);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "Failed to read auth token: Too many levels of symbolic links (os error 40)");
}

// A folder stands in place of the session file. Load and clear both report it, and neither one
// removes it.
TEST_F(SessionStoreTest, SessionPathThatCannotBeReadOrDeletedReportsIt) {
    ASSERT_TRUE(auth_token_path(store).has_value());
    fs::create_directory(session_file);
    EXPECT_EQ(load_auth_token(store).error(), "Failed to read auth token: Is a directory (os error 21)");
    EXPECT_EQ(clear_auth_token(store).error(), "Failed to clear auth token: Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(session_file));
}

// A link is refused with the same error whatever it points at, even a valid session file. A pipe
// is refused as not regular, and a socket fails with its own error. Each case is left in place. A
// later save replaces it with a regular file.
TEST_F(SessionStoreTest, OnlyARegularFileIsReadNeverThroughALink) {
    save_ok("token");
    const fs::path elsewhere = temp.path() / "elsewhere.bin";
    fs::copy_file(session_file, elsewhere);
    struct Case {
        const char* name;
        std::function<void()> put_in_place;
        std::string error;
    };
    const std::string link_error = "Failed to read auth token: Too many levels of symbolic links (os error 40)";
    const std::string not_regular = "Failed to read auth token: the session file is not a regular file";
    const Case cases[] = {
        // An endless device behind a link once made the load read gigabytes.
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", session_file); }, link_error},
        {"a link to a good session file", [&] { fs::create_symlink(elsewhere, session_file); }, link_error},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(session_file.c_str(), 0600), 0); }, not_regular},
        {"a socket",
         [&] {
             // bind creates the socket file at the session path. Closing the descriptor afterwards
             // leaves that file in place.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = session_file.string();
             // sun_path has a fixed size. The zero-initialized address supplies the terminating
             // zero, so the path must be strictly shorter than the field.
             ASSERT_LT(path.size(), sizeof address.sun_path);
             std::ranges::copy(path, address.sun_path);
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         "Failed to read auth token: No such device or address (os error 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the first round this removes the saved file, whose copy remains at elsewhere. On
        // later rounds it removes whatever the previous case put there.
        fs::remove(session_file);
        c.put_in_place();
        auto loaded = load_auth_token(store);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), c.error);
        // symlink_status looks at the link itself, so a dangling or looping link still counts as
        // present.
        EXPECT_TRUE(fs::exists(fs::symlink_status(session_file)));  // left in place
    }
    // A save puts a regular file in place of whatever stood there.
    save_ok("fresh");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(session_file)));
    EXPECT_EQ(load_ok(), std::optional<std::string>("fresh"));
}

// The overhead is the size that protecting empty input produces, taken here as the same for any
// input length. The largest text is then limit - overhead - 1 bytes and encrypts to limit - 1
// bytes, just under the load's refusal at the limit itself. One byte more would reach the limit.
TEST_F(SessionStoreTest, TheSessionIsCappedWellAboveAnyTokenPair) {
    EXPECT_EQ(store.size_limit, 64u * 1024);
    // The largest text that encrypts to a file under the cap saves and loads back; one byte more
    // would make a file the load refuses, so the save refuses it and leaves the session alone.
    const std::size_t overhead = protection->protect(Bytes{})->size();
    const std::string largest(store.size_limit - overhead - 1, 'x');
    save_ok(largest);
    EXPECT_EQ(load_ok(), std::optional(largest));
    const Bytes before = read_bytes(session_file);
    // The sizes tried are one byte over the largest text, exactly the limit, and 100 MiB.
    for (const std::size_t size : {largest.size() + 1, std::size_t{store.size_limit}, std::size_t{100} << 20}) {
        SCOPED_TRACE(size);
        auto saved = save_auth_token(store, std::string(size, 'y'));
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), "Data too large");
        EXPECT_EQ(read_bytes(session_file), before);
    }
    // A huge file is refused from its size alone (this one is sparse: nothing is read).
    fs::resize_file(session_file, std::uintmax_t{1} << 32);
    auto loaded = load_auth_token(store);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "Data too large");
}

// Eight threads each save a token of about 32 KiB at the same time. The jthreads join when the
// inner block ends. The load must then equal one token exactly, and no temporary may remain.
TEST_F(SessionStoreTest, OverlappingSavesEndWithOneWholeSession) {
    constexpr int savers = 8;
    std::vector<std::string> tokens;
    tokens.reserve(savers);
    for (int i = 0; i < savers; ++i)
        tokens.push_back("session of saver " + std::to_string(i) + std::string(std::size_t{32} * 1024, 'x'));
    {
        std::vector<std::jthread> threads;
        threads.reserve(tokens.size());
        for (const std::string& token : tokens)
            threads.emplace_back([&] { EXPECT_TRUE(save_auth_token(store, token).has_value()); });
    }
    auto loaded = load_ok();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_NE(std::ranges::find(tokens, *loaded), tokens.end());
    EXPECT_EQ(names_in(session_folder), std::vector<std::string>{"auth-token.bin"});
}

TEST_F(SessionStoreTest, PermissionDeniedIsReportedNotTakenForNoSession) {
    save_ok("token");
    // Permission bits do not stop root, so the check runs as an unprivileged user in a child.
    auto outcome = qv::test::run_in_child([&]() -> std::string {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr) return "skip: no user nobody";
            ::chmod(temp.path().c_str(), 0711);
            for (const auto& path : {data_home, session_folder, session_file})
                if (::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return "chown failed";
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                return "could not drop to user nobody";
        }
        ::chmod(session_folder.c_str(), 0600);  // the folder can no longer be searched
        std::string report;
        if (auto loaded = load_auth_token(store); loaded.has_value()) report += "load succeeded; ";
        else report += loaded.error() + "; ";
        if (auto cleared = clear_auth_token(store); cleared.has_value()) report += "clear succeeded";
        else report += cleared.error();
        ::chmod(session_folder.c_str(), 0700);
        return report;
    });
    ASSERT_TRUE(outcome.exited_normally);
    if (outcome.output.starts_with("skip: ")) GTEST_SKIP() << outcome.output;
    EXPECT_EQ(outcome.output,
              "Failed to read auth token: Permission denied (os error 13); "
              "Failed to clear auth token: Permission denied (os error 13)");
    // The failed clear did not remove the file.
    EXPECT_TRUE(fs::exists(session_file));
}

// The child's file-size limit is 1024 bytes. With SIGXFSZ ignored, an oversized write fails with
// an error rather than killing the process. The 32 KiB save exceeds the limit, and the previous
// file stays as it was.
TEST_F(SessionStoreTest, FailedWriteKeepsThePreviousSessionAndLeavesNoTemporary) {
    save_ok("previous");
    const Bytes before = read_bytes(session_file);
    // A file-size limit makes the kernel refuse the write part way, as a full disk would.
    auto outcome = qv::test::run_in_child([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
        auto saved = save_auth_token(store, std::string(std::size_t{32} * 1024, 'n'));
        return saved.has_value() ? "saved" : saved.error();
    });
    ASSERT_TRUE(outcome.exited_normally);
    EXPECT_EQ(outcome.output, "Failed to persist auth token: File too large (os error 27)");
    EXPECT_EQ(read_bytes(session_file), before);
    EXPECT_EQ(load_ok(), std::optional<std::string>("previous"));
    EXPECT_EQ(names_in(session_folder), std::vector<std::string>{"auth-token.bin"});
}

// Each token is "session <n>:" padded to 256 KiB with a letter picked from n. A token rebuilt from
// its number therefore matches only a whole write.
std::string token_number(std::uint64_t number) {
    // Large enough that a kill often lands in the middle of writing it.
    std::string token = "session " + std::to_string(number) + ":";
    token.resize(std::size_t{256} * 1024, static_cast<char>('a' + number % 26));
    return token;
}

TEST_F(SessionStoreTest, SaverKilledAtRandomMomentsAlwaysLeavesAWholeSession) {
    // The limit is raised to 1 MiB because the 256 KiB tokens would exceed the default 64 KiB cap.
    store.size_limit = 1 << 20;  // sessions larger than real ones, so kills land mid-write
    std::string last = token_number(0);
    save_ok(last);
    // A fixed seed makes the pauses the same on every run.
    std::mt19937 random(20240611);
    // Up to about the time of a few saves, so some rounds kill mid-write and others after a save.
    std::uniform_int_distribution<int> pause_microseconds(0, 20000);
    // In each of 40 rounds, a forked saver writes tokens numbered from round × 1,000,000 upward
    // and is killed after a random pause. Round 3, for example, writes 3000000, 3000001 and so on.
    for (std::uint64_t round = 1; round <= 40; ++round) {
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            // The child never leaves this loop. Only the kill ends it.
            for (std::uint64_t n = round * 1'000'000;; ++n) (void)save_auth_token(store, token_number(n));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause_microseconds(random)));
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);

        auto loaded = load_auth_token(store);
        ASSERT_TRUE(loaded.has_value()) << "round " << round << ": " << loaded.error();
        ASSERT_TRUE(loaded->has_value()) << "round " << round << ": the session vanished";
        const std::string& text = **loaded;
        if (text != last) {
            // substr(8) skips "session ", and stoull stops at the colon. So "session 3000002:aaa…"
            // gives 3000002, which divided by 1,000,000 is 3, the current round.
            const std::uint64_t number = std::stoull(text.substr(8));
            ASSERT_EQ(number / 1'000'000, round) << "a session from an earlier round came back";
            // Rebuilding the token from its number and comparing it whole shows the write was not
            // torn.
            ASSERT_EQ(text, token_number(number));
            last = text;
        }
    }
    // The next start clears what the killed saves left behind.
    ASSERT_TRUE(prepare_session_folder(store).has_value());
    EXPECT_EQ(names_in(session_folder), std::vector<std::string>{"auth-token.bin"});
    EXPECT_EQ(load_ok(), std::optional(last));
}

}  // namespace
