/*
 * Checks that qv::runtime::user_data_home follows the base directory convention for the user data
 * directory. An absolute XDG_DATA_HOME is returned as it stands. A relative or empty one is
 * ignored in favour of HOME/.local/share. With both variables unset, the effective user's entry in
 * the user database supplies the home. Each test sets or unsets the two variables through
 * ScopedEnv objects that live only for that test body.
 */
#include "runtime/user_data_home.hpp"
#include "support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>

#include "support/scoped_env.hpp"

namespace {

using qv::test::ScopedEnv;

// One environment for the resolver. A std::nullopt leaves the variable unset, while an empty
// string sets it to empty, and expected is the exact path string the call must return.
struct HomeCase {
    const char* name;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HomeCase& c, std::ostream* out) { *out << c.name; }

class UserDataHomeTest : public ::testing::TestWithParam<HomeCase> {};

TEST_P(UserDataHomeTest, FollowsTheBaseDirectoryConvention) {
    // Both variables are given a value or unset before the call, so the host's real environment
    // cannot decide a case.
    ScopedEnv data_home("XDG_DATA_HOME", GetParam().xdg_data_home);
    ScopedEnv home("HOME", GetParam().home);
    auto resolved = qv::runtime::user_data_home();
    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    EXPECT_EQ(resolved->string(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Environment, UserDataHomeTest,
                         ::testing::Values(HomeCase{"xdg_wins", "/data/here", "/home/u", "/data/here"},
                                           HomeCase{"relative_xdg_is_ignored", "relative/data", "/home/u",
                                                    "/home/u/.local/share"},
                                           HomeCase{"empty_xdg_is_ignored", "", "/home/u", "/home/u/.local/share"},
                                           HomeCase{"unset_xdg", std::nullopt, "/home/u", "/home/u/.local/share"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserDataHome, WithoutHomeVariableUsesTheUserDatabase) {
    const passwd* me = ::getpwuid(::geteuid());
    // Skips rather than fails when the database gives no absolute home, since the expected path
    // could not then be built.
    if (me == nullptr || me->pw_dir == nullptr || me->pw_dir[0] != '/') GTEST_SKIP() << "no home in the user database";
    ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    auto resolved = qv::runtime::user_data_home();
    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    EXPECT_EQ(*resolved, std::filesystem::path(me->pw_dir) / ".local" / "share");
}

}  // namespace
