// Runs against a real Secret Service only inside a private D-Bus session with its own throwaway
// keyring (scripts/with-secret-service.sh), never against the keyring of the user running it.

#include "runtime/data_protection/secret_service_home.hpp"

#include "runtime/user_data_protection.hpp"
#include "runtime/data_protection/key_file_home.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using qv::runtime::Bytes;

Bytes bytes_of_key(const qv::runtime::SecretKey& key) { return Bytes(key.bytes().begin(), key.bytes().end()); }

class SecretServiceHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* marker = std::getenv("QUORVANE_PRIVATE_SECRET_SERVICE");
        if (marker == nullptr || std::strcmp(marker, "1") != 0)
            GTEST_SKIP() << "needs a private Secret Service: run under scripts/with-secret-service.sh";
        if (!qv::runtime::secret_service_answers())
            GTEST_SKIP() << "the private Secret Service did not answer with a default keyring";
    }

    // Each test keeps its key under its own schema, so tests never see each other's keys.
    static std::string application() {
        return std::string("com.quorvane.app.test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
};

TEST_F(SecretServiceHomeTest, CreatesTheKeyOnceAndFindsItAgain) {
    auto home = qv::runtime::make_secret_service_home(application());
    auto before = home->find_key();
    ASSERT_TRUE(before.has_value()) << before.error();
    EXPECT_FALSE(before->has_value());

    auto created = home->find_or_create_key();
    ASSERT_TRUE(created.has_value()) << created.error();
    auto found = qv::runtime::make_secret_service_home(application())->find_key();  // as after a restart
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ(bytes_of_key(**found), bytes_of_key(*created));
    auto again = home->find_or_create_key();
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(bytes_of_key(*again), bytes_of_key(*created));
}

TEST_F(SecretServiceHomeTest, KeysOfOtherApplicationsAreSeparate) {
    auto ours = qv::runtime::make_secret_service_home(application())->find_or_create_key();
    ASSERT_TRUE(ours.has_value()) << ours.error();
    auto other = qv::runtime::make_secret_service_home(application() + ".other")->find_key();
    ASSERT_TRUE(other.has_value()) << other.error();
    EXPECT_FALSE(other->has_value());
}

TEST_F(SecretServiceHomeTest, ThreadsOfOneProcessAgreeOnOneKey) {
    auto home = qv::runtime::make_secret_service_home(application());
    constexpr int callers = 6;
    std::vector<Bytes> keys(callers);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < callers; ++i)
            threads.emplace_back([&, i] {
                if (auto key = home->find_or_create_key()) keys[i] = bytes_of_key(*key);
            });
    }
    for (const Bytes& key : keys) {
        EXPECT_EQ(key.size(), qv::runtime::SecretKey::size);
        EXPECT_EQ(key, keys[0]);
    }
}

TEST_F(SecretServiceHomeTest, UserDataProtectionPrefersTheSecretServiceAndMakesNoKeyFile) {
    qv::test::TempFolder data_home;
    ::setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
    auto user = qv::runtime::make_user_data_protection(application());
    EXPECT_EQ(user.key_home, qv::runtime::KeyHomeKind::secret_service);

    ::testing::internal::CaptureStderr();
    qv::runtime::warn_if_weak_key_home(user.key_home);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    const Bytes plain = {'s', 'e', 's', 's', 'i', 'o', 'n', ' ', 0xC3, 0xA9};
    auto blob = user.protection->protect(plain);
    ASSERT_TRUE(blob.has_value()) << blob.error();
    auto back = qv::runtime::make_user_data_protection(application()).protection->unprotect(*blob);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, plain);
    EXPECT_FALSE(std::filesystem::exists(qv::runtime::key_file_path(data_home.path(), application())));
}

}  // namespace
