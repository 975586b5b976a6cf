#include "runtime/data_protection/key_file_home.hpp"

#include "runtime/data_protection/aead_protection.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qv::runtime::Bytes;

constexpr const char* application = "com.quorvane.app";

using qv::test::read_bytes;
using qv::test::write_bytes;

struct stat stat_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

Bytes bytes_of_key(const qv::runtime::SecretKey& key) { return Bytes(key.bytes().begin(), key.bytes().end()); }

class KeyFileHomeTest : public ::testing::Test {
protected:
    qv::test::TempFolder temp;
    fs::path data_home = temp.path() / "share";
    fs::path key_file = qv::runtime::key_file_path(data_home, application);

    std::unique_ptr<qv::runtime::KeyHome> make_home() {
        return qv::runtime::make_key_file_home([this] { return std::expected<fs::path, std::string>(data_home); },
                                               application);
    }

    // Writes a valid-looking key file with the given mode, then checks that both look-ups refuse it
    // with `reason` and leave it exactly as it was.
    void expect_refused(mode_t mode, const std::string& reason) {
        const auto before = read_bytes(key_file);
        ::chmod(key_file.c_str(), mode);
        auto home = make_home();
        auto found = home->find_key();
        ASSERT_FALSE(found.has_value());
        EXPECT_NE(found.error().find(reason), std::string::npos) << found.error();
        auto created = home->find_or_create_key();
        ASSERT_FALSE(created.has_value());
        EXPECT_NE(created.error().find(reason), std::string::npos) << created.error();
        EXPECT_EQ(read_bytes(key_file), before);
        EXPECT_EQ(stat_of(key_file).st_mode & 07777, mode);
    }
};

TEST_F(KeyFileHomeTest, KeyFileSitsBesideTheSessionFolder) {
    EXPECT_EQ(key_file, data_home / "com.quorvane.app.key");
}

TEST_F(KeyFileHomeTest, FindDoesNotCreate) {
    auto found = make_home()->find_key();
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_FALSE(found->has_value());
    EXPECT_FALSE(fs::exists(data_home));
}

TEST_F(KeyFileHomeTest, CreatesAPrivateKeyFileOnceAndKeepsUsingIt) {
    auto created = make_home()->find_or_create_key();
    ASSERT_TRUE(created.has_value()) << created.error();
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
    EXPECT_EQ(std::distance(fs::directory_iterator(data_home), fs::directory_iterator()), 1);
}

TEST_F(KeyFileHomeTest, ExistingDataFolderKeepsItsPermissions) {
    fs::create_directories(data_home);
    fs::permissions(data_home, fs::perms(0755));
    ASSERT_TRUE(make_home()->find_or_create_key().has_value());
    EXPECT_EQ(stat_of(data_home).st_mode & 07777, 0755u);
}

TEST_F(KeyFileHomeTest, FileOpenToOtherUsersIsRefusedAndLeftAlone) {
    ASSERT_TRUE(make_home()->find_or_create_key().has_value());
    for (mode_t mode : {0640, 0604, 0620, 0602, 0610, 0644, 0666}) {
        SCOPED_TRACE(mode);
        expect_refused(mode, "is open to other users");
    }
}

TEST_F(KeyFileHomeTest, FileOfAnotherOwnerIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_TRUE(make_home()->find_or_create_key().has_value());
    ASSERT_EQ(::chown(key_file.c_str(), 12345, 12345), 0);
    expect_refused(0600, "is not owned by this user (owner uid 12345)");
}

TEST_F(KeyFileHomeTest, FileOfTheWrongSizeIsDamaged) {
    fs::create_directories(data_home);
    for (std::size_t size : {0, 31, 33, 64}) {
        SCOPED_TRACE(size);
        write_bytes(key_file, Bytes(size, 0x11));
        expect_refused(0600, "is damaged (" + std::to_string(size) + " bytes, expected 32)");
    }
}

TEST_F(KeyFileHomeTest, LinkFolderOrPipeInPlaceOfTheFileIsRefused) {
    ASSERT_TRUE(make_home()->find_or_create_key().has_value());
    const auto real = data_home / "real.key";
    fs::rename(key_file, real);
    fs::create_symlink(real, key_file);
    auto through_link = make_home()->find_or_create_key();
    ASSERT_FALSE(through_link.has_value());
    EXPECT_NE(through_link.error().find("Too many levels of symbolic links"), std::string::npos) << through_link.error();

    fs::remove(key_file);
    fs::create_directory(key_file);
    auto folder = make_home()->find_or_create_key();
    ASSERT_FALSE(folder.has_value());
    EXPECT_NE(folder.error().find("is not a regular file"), std::string::npos) << folder.error();

    fs::remove(key_file);
    ASSERT_EQ(::mkfifo(key_file.c_str(), 0600), 0);
    auto pipe = make_home()->find_or_create_key();  // must not wait for a writer
    ASSERT_FALSE(pipe.has_value());
    EXPECT_NE(pipe.error().find("is not a regular file"), std::string::npos) << pipe.error();
}

TEST_F(KeyFileHomeTest, UnresolvableDataFolderIsAnError) {
    auto home = qv::runtime::make_key_file_home(
        [] { return std::expected<fs::path, std::string>(std::unexpected("HOME is not set")); }, application);
    EXPECT_EQ(home->find_key().error(), "no folder for the key file: HOME is not set");
    EXPECT_EQ(home->find_or_create_key().error(), "no folder for the key file: HOME is not set");
}

TEST_F(KeyFileHomeTest, ConcurrentFirstUsesAgreeOnOneKey) {
    constexpr int writers = 8;
    std::vector<Bytes> keys(writers);
    std::vector<std::string> errors(writers);
    {
        std::vector<std::jthread> threads;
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
    EXPECT_EQ(std::distance(fs::directory_iterator(data_home), fs::directory_iterator()), 1);
}

TEST_F(KeyFileHomeTest, ProtectedDataSurvivesARestart) {
    const Bytes plain = {'s', 'e', 's', 's', 'i', 'o', 'n'};
    auto blob = qv::runtime::make_aead_protection(make_home(), {application, ::geteuid()})->protect(plain);
    ASSERT_TRUE(blob.has_value()) << blob.error();
    auto back = qv::runtime::make_aead_protection(make_home(), {application, ::geteuid()})->unprotect(*blob);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, plain);
}

}  // namespace
