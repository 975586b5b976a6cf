/*
 * Checks where user data protection keeps its key when no session bus can be reached: it falls
 * back to a key file under XDG_DATA_HOME, prints a one-line warning to stderr, and still
 * round-trips data. A Secret Service key home prints no warning at all.
 */
#include "runtime/user_data_protection.hpp"

#include "runtime/data_protection/key_file_home.hpp"
#include "runtime/data_protection/secret_service_home.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr const char* application = "com.quorvane.app";

// Points the process at a session bus that does not exist. Set before anything in this process
// talks to D-Bus, which then fails at once instead of reaching a real keyring.
class NoSessionBus : public ::testing::Test {
protected:
    // Holds both the path of the bus socket that is never created and the data home, so the key
    // file lands inside this folder.
    qv::test::TempFolder temp;

    void SetUp() override {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (temp.path() / "no-bus").string()).c_str(), 1);
        ::unsetenv("DISPLAY");
        ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    }
};

TEST_F(NoSessionBus, FallsBackToTheKeyFileAndWarnsOnce) {
    EXPECT_FALSE(qv::runtime::secret_service_answers());
    auto user = qv::runtime::make_user_data_protection(application);
    EXPECT_EQ(user.key_home, qv::runtime::KeyHomeKind::key_file);

    ::testing::internal::CaptureStderr();
    qv::runtime::warn_if_weak_key_home(user.key_home);
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(warning.starts_with("[session] ")) << warning;
    // Exactly one newline, so the warning is a single line.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);

    const qv::runtime::Bytes plain = {'t', 'o', 'k'};
    auto blob = user.protection->protect(plain);
    ASSERT_TRUE(blob.has_value()) << blob.error();
    // The key file appears at the path built from the data home and the application id, which is
    // inside the temp folder here.
    EXPECT_TRUE(std::filesystem::exists(qv::runtime::key_file_path(temp.path(), application)));
    auto back = user.protection->unprotect(*blob);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, plain);
}

TEST(KeyHomeWarning, SecretServiceNeedsNoWarning) {
    ::testing::internal::CaptureStderr();
    qv::runtime::warn_if_weak_key_home(qv::runtime::KeyHomeKind::secret_service);
    // The Secret Service kind is passed in directly, so this needs no keyring and no bus.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
