/*
 * Tests the per-application key file: a missing file is created as a private 32-byte key in the
 * data folder and reused by every later home, and an unusable one (open to other users, another
 * owner, wrong size, or not a regular file) is refused by `find_key` but moved aside by
 * `find_or_create_key`. The fixture gives each test its own temporary data folder that no one
 * creates in advance. `expect_replaced` checks both calls against one damaged file. The last tests
 * run many homes at once, and run the AEAD protection on top of a home across a replaced key and a
 * restart.
 */
#include "runtime/data_protection/key_file_home.hpp"

#include "runtime/data_protection/aead_protection.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qv::runtime::Bytes;

// Application identifier; the key file is named after it, which is why errors and aside copies are
// expected to contain it plus ".key".
constexpr const char* application = "com.quorvane.app";

using qv::test::read_bytes;
using qv::test::write_bytes;

// Uses lstat, so a link in place of the key file is described as a link and not followed; the
// return value is ignored, so a missing path yields the zeroed struct.
struct stat stat_of(const fs::path& path) {
    struct stat info{};
    ::lstat(path.c_str(), &info);
    return info;
}

// Copies the key's bytes so keys can be compared with each other and with file contents.
Bytes bytes_of_key(const qv::runtime::SecretKey& key) { return Bytes(key.bytes().begin(), key.bytes().end()); }

// Formats a mode as four octal digits, e.g. 0640 gives "0640", the form the refusal message is
// expected to quote.
std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

class KeyFileHomeTest : public ::testing::Test {
protected:
    // A fresh temporary folder per test, so nothing carries over between tests.
    qv::test::TempFolder temp;
    // Not created here; FindDoesNotCreate relies on it being absent until a key is made.
    fs::path data_home = temp.path() / "share";
    // Derived by the library under test, and checked against the expected name in
    // KeyFileSitsBesideTheSessionFolder.
    fs::path key_file = qv::runtime::key_file_path(data_home, application);

    // Each call builds a new home whose folder resolver always succeeds with `data_home`; separate
    // calls stand in for separate runs of the app.
    std::unique_ptr<qv::runtime::KeyHome> make_home() {
        return qv::runtime::make_key_file_home([this] { return std::expected<fs::path, std::string>(data_home); },
                                               application);
    }

    // With an unusable key file in place: a look-up refuses it with `reason` (naming the file, never
    // its folder) and leaves it as it is; a save's look-up moves it aside as <name>.damaged-<n>,
    // says so in one log line and makes a new private key.
    void expect_replaced(const std::string& reason, int aside_number = 1) {
        // The type and bytes are taken first so the aside copy can be checked against them;
        // anything other than a regular file has no bytes to compare.
        const auto before = fs::symlink_status(key_file).type();
        const auto before_bytes = fs::is_regular_file(fs::symlink_status(key_file)) ? read_bytes(key_file) : Bytes{};
        auto found = make_home()->find_key();
        ASSERT_FALSE(found.has_value());
        EXPECT_NE(found.error().find(reason), std::string::npos) << found.error();
        EXPECT_NE(found.error().find("com.quorvane.app.key"), std::string::npos) << found.error();
        // The error must not reveal the temporary folder's path.
        EXPECT_EQ(found.error().find(temp.path().string()), std::string::npos) << found.error();
        // A plain look-up must leave the unusable entry exactly where it was.
        EXPECT_EQ(fs::symlink_status(key_file).type(), before);

        ::testing::internal::CaptureStderr();
        auto created = make_home()->find_or_create_key();
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(created.has_value()) << created.error();
        const std::string aside = "com.quorvane.app.key.damaged-" + std::to_string(aside_number);
        // The log line repeats the look-up's error word for word, followed by the aside name.
        EXPECT_EQ(log, "[session] " + found.error() + "; it is kept as " + aside + " and a new key takes its place\n");
        // The aside copy keeps the original type: a link stays a link, a folder a folder, a pipe a
        // pipe.
        EXPECT_EQ(fs::symlink_status(data_home / aside).type(), before);
        if (before == fs::file_type::regular) {
            EXPECT_EQ(read_bytes(data_home / aside), before_bytes);
        }
        // The replacement is a regular file with mode 0600 holding exactly the returned key.
        const struct stat info = stat_of(key_file);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(read_bytes(key_file), bytes_of_key(*created));
    }
};

TEST_F(KeyFileHomeTest, KeyFileSitsBesideTheSessionFolder) { EXPECT_EQ(key_file, data_home / "com.quorvane.app.key"); }

TEST_F(KeyFileHomeTest, FindDoesNotCreate) {
    auto found = make_home()->find_key();
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_FALSE(found->has_value());
    // A look-up with no key on disk must not even create the data folder.
    EXPECT_FALSE(fs::exists(data_home));
}

TEST_F(KeyFileHomeTest, CreatesAPrivateKeyFileOnceAndKeepsUsingIt) {
    auto created = make_home()->find_or_create_key();
    ASSERT_TRUE(created.has_value()) << created.error();
    // A data folder the home creates itself is private to the user.
    EXPECT_EQ(stat_of(data_home).st_mode & 07777, 0700u);
    const struct stat info = stat_of(key_file);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(read_bytes(key_file), bytes_of_key(*created));
    EXPECT_NE(bytes_of_key(*created), Bytes(32, 0));

    auto again = make_home()->find_or_create_key();  // a new home, as after a restart
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(bytes_of_key(*again), bytes_of_key(*created));
    // The folder holds only the key file, so no temporary or extra files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_home), fs::directory_iterator()), 1);
}

TEST_F(KeyFileHomeTest, ExistingDataFolderKeepsItsPermissions) {
    fs::create_directories(data_home);
    // A folder that already exists with looser permissions is left at 0755, not tightened.
    fs::permissions(data_home, fs::perms(0755));
    ASSERT_TRUE(make_home()->find_or_create_key().has_value());
    EXPECT_EQ(stat_of(data_home).st_mode & 07777, 0755u);
}

TEST_F(KeyFileHomeTest, KeyFileOpenToOtherUsersIsMovedAsideOnSave) {
    int aside = 0;
    // Each mode gives group or others at least one bit; every pass makes a fresh key, widens it,
    // and expects the next aside number, 1 to 7.
    for (mode_t mode : {0640, 0604, 0620, 0602, 0610, 0644, 0666}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(make_home()->find_or_create_key().has_value());
        ::chmod(key_file.c_str(), mode);
        expect_replaced("is open to other users (mode " + octal(mode) + ")", ++aside);
    }
}

TEST_F(KeyFileHomeTest, KeyFileOfAnotherOwnerIsMovedAsideOnSave) {
    // chown to a foreign uid only works for root, so other users skip this test.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_TRUE(make_home()->find_or_create_key().has_value());
    ASSERT_EQ(::chown(key_file.c_str(), 12345, 12345), 0);
    expect_replaced("is not owned by this user (owner uid 12345)");
}

TEST_F(KeyFileHomeTest, KeyFileOfTheWrongSizeIsMovedAsideOnSave) {
    fs::create_directories(data_home);
    int aside = 0;
    // Sizes on both sides of the expected 32 bytes, including empty; each pass adds one more aside
    // copy.
    for (std::size_t size : {0, 5, 31, 33, 64}) {
        SCOPED_TRACE(size);
        write_bytes(key_file, Bytes(size, 0x11));
        ::chmod(key_file.c_str(), 0600);
        expect_replaced("is damaged (" + std::to_string(size) + " bytes, expected 32)", ++aside);
    }
}

TEST_F(KeyFileHomeTest, LinkFolderOrPipeInPlaceOfTheKeyFileIsMovedAsideOnSave) {
    ASSERT_TRUE(make_home()->find_or_create_key().has_value());
    const auto real = data_home / "real.key";
    fs::rename(key_file, real);
    const Bytes real_bytes = read_bytes(real);
    fs::create_symlink(real, key_file);
    // A link at the key file's path is refused with the system's ELOOP message instead of being
    // followed.
    expect_replaced("Too many levels of symbolic links", 1);
    EXPECT_EQ(read_bytes(real), real_bytes);  // what the link pointed at is never touched

    fs::remove(key_file);
    fs::create_directory(key_file);
    expect_replaced("is not a regular file", 2);

    fs::remove(key_file);
    ASSERT_EQ(::mkfifo(key_file.c_str(), 0600), 0);
    // A pipe is refused by type; opening it for reading as a file would block until a writer
    // appeared.
    expect_replaced("is not a regular file", 3);  // must not wait for a writer
}

TEST_F(KeyFileHomeTest, AfterAReplacedKeyTheOldSessionCannotBeReadButANewOneCan) {
    // Protection layered on a key home, bound to the application and the current user.
    auto protection = qv::runtime::make_aead_protection(make_home(), {application, ::geteuid()});
    auto old_blob = protection->protect(Bytes{'o', 'l', 'd'});
    ASSERT_TRUE(old_blob.has_value());
    // The key file is overwritten after the first blob was made, so that blob's key is gone.
    write_bytes(key_file, Bytes(5, 0x22));  // truncated

    auto unreadable = protection->unprotect(*old_blob);
    ASSERT_FALSE(unreadable.has_value());
    // Unprotect only looks the key up, so it reports the damage and does not replace the file.
    EXPECT_EQ(unreadable.error(), "key file com.quorvane.app.key is damaged (5 bytes, expected 32)");
    ::testing::internal::CaptureStderr();
    // Protect goes through the create path, which moves the damaged file aside and logs it; the
    // log is captured only to keep it out of the output.
    auto new_blob = protection->protect(Bytes{'n', 'e', 'w'});
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(new_blob.has_value()) << new_blob.error();
    EXPECT_EQ(protection->unprotect(*new_blob), Bytes({'n', 'e', 'w'}));
    // The new key cannot read the old blob either.
    EXPECT_FALSE(protection->unprotect(*old_blob).has_value());
}

// Eight homes hit the same damaged file at once: it must be moved aside once, logged once, and
// every thread must end up with the same new key.
TEST_F(KeyFileHomeTest, ConcurrentSavesMoveADamagedKeyAsideOnceAndAgreeOnTheNewKey) {
    fs::create_directories(data_home);
    write_bytes(key_file, Bytes(7, 0x33));
    ::chmod(key_file.c_str(), 0600);
    constexpr int savers = 8;
    std::vector<Bytes> keys(savers);
    ::testing::internal::CaptureStderr();
    {
        std::vector<std::jthread> threads;
        threads.reserve(savers);
        for (int i = 0; i < savers; ++i)
            threads.emplace_back([&, i] {
                // A failed save leaves its slot empty, which then fails the comparison below.
                if (auto key = make_home()->find_or_create_key()) keys[i] = bytes_of_key(*key);
            });
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::ranges::count(log, '\n'), 1) << log;
    for (const Bytes& key : keys) EXPECT_EQ(key, read_bytes(key_file));
    // The only aside copy holds the original 7 damaged bytes; no second copy was made.
    EXPECT_EQ(read_bytes(data_home / "com.quorvane.app.key.damaged-1"), Bytes(7, 0x33));
    EXPECT_FALSE(fs::exists(data_home / "com.quorvane.app.key.damaged-2"));
}

TEST_F(KeyFileHomeTest, UnresolvableDataFolderIsAnError) {
    auto home = qv::runtime::make_key_file_home(
        [] { return std::expected<fs::path, std::string>(std::unexpected("HOME is not set")); }, application);
    // A failing folder resolver is passed through with a fixed prefix on both look-up paths.
    EXPECT_EQ(home->find_key().error(), "no folder for the key file: HOME is not set");
    EXPECT_EQ(home->find_or_create_key().error(), "no folder for the key file: HOME is not set");
}

// Eight first uses race on an absent key file; none may fail and all must return the one key that
// ends up on disk.
TEST_F(KeyFileHomeTest, ConcurrentFirstUsesAgreeOnOneKey) {
    constexpr int writers = 8;
    std::vector<Bytes> keys(writers);
    std::vector<std::string> errors(writers);
    {
        std::vector<std::jthread> threads;
        threads.reserve(writers);
        for (int i = 0; i < writers; ++i)
            threads.emplace_back([&, i] {
                auto key = make_home()->find_or_create_key();
                if (key) keys[i] = bytes_of_key(*key);
                else errors[i] = key.error();
            });
    }
    for (int i = 0; i < writers; ++i) {
        EXPECT_EQ(errors[i], "");
        EXPECT_EQ(keys[i], read_bytes(key_file));
    }
    // Losing threads leave no stray files: only the key file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_home), fs::directory_iterator()), 1);
}

// Two protections on separate homes stand in for two runs of the app; the second reads what the
// first wrote.
TEST_F(KeyFileHomeTest, ProtectedDataSurvivesARestart) {
    const Bytes plain = {'s', 'e', 's', 's', 'i', 'o', 'n'};
    auto blob = qv::runtime::make_aead_protection(make_home(), {application, ::geteuid()})->protect(plain);
    ASSERT_TRUE(blob.has_value()) << blob.error();
    auto back = qv::runtime::make_aead_protection(make_home(), {application, ::geteuid()})->unprotect(*blob);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, plain);
}

}  // namespace
