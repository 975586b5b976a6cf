/*
 * Checks how apply_page_policy fills a page's nonce placeholders and widens a content-security
 * policy to match. Each script or style placeholder gets its own nonce. The nonces and the given
 * script hashes are appended to script-src and style-src, and a missing directive is created with
 * 'self'. The base's other directives, and the names and case of the ones it widens, are kept.
 * Only the first of a repeated directive is changed.
 */
#include "config/page_policy.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using qv::config::apply_page_policy;

struct PolicyCase {
    const char* name;
    std::string page;
    std::string base;
    std::vector<std::string> hashes;
    std::string expected_page;
    std::string expected_policy;
};

void PrintTo(const PolicyCase& c, std::ostream* out) { *out << c.name; }

class PagePolicyTest : public testing::TestWithParam<PolicyCase> {};

TEST_P(PagePolicyTest, ReplacesPlaceholdersAndAdmitsThem) {
    const PolicyCase& c = GetParam();
    // A counter replaces the random nonce source so results are predictable: the first call gives
    // n1, the next n2.
    int counter = 0;
    const auto numbered = [&counter] { return "n" + std::to_string(++counter); };
    const auto result = apply_page_policy(c.page, c.base, c.hashes, numbered);
    EXPECT_EQ(result.page, c.expected_page);
    EXPECT_EQ(result.policy, c.expected_policy);
}

const std::string base = "default-src 'self'; object-src 'none'; script-src 'self'";

// scripts_before_styles shows that all script placeholders are numbered before any style
// placeholder, whatever their order in the page. So the script nonce is n1 although the style
// placeholder comes first. 'self' is added only when the directive lacks it, compared without
// case. Loose whitespace and empty directives come out as single '; ' separators.
INSTANTIATE_TEST_SUITE_P(
    Cases, PagePolicyTest,
    testing::Values(
        PolicyCase{"nothing_to_admit", "<p>x</p>", base, {}, "<p>x</p>", base},
        PolicyCase{"hash_only",
                   "<p>x</p>",
                   base,
                   {"'sha256-A'"},
                   "<p>x</p>",
                   "default-src 'self'; object-src 'none'; script-src 'self' 'sha256-A'"},
        PolicyCase{"script_src_created_with_self",
                   "",
                   "default-src 'self'",
                   {"'sha256-A'", "'sha256-B'"},
                   "",
                   "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'"},
        PolicyCase{"each_script_placeholder_own_nonce",
                   "<script nonce=\"__QUORVANE_SCRIPT_NONCE__\"></script><script nonce=\"__QUORVANE_SCRIPT_NONCE__\">",
                   base,
                   {"'sha256-A'"},
                   "<script nonce=\"n1\"></script><script nonce=\"n2\">",
                   "default-src 'self'; object-src 'none'; script-src 'self' 'nonce-n1' 'nonce-n2' 'sha256-A'"},
        PolicyCase{"style_src_created",
                   "<style nonce=\"__QUORVANE_STYLE_NONCE__\">",
                   base,
                   {},
                   "<style nonce=\"n1\">",
                   base + "; style-src 'self' 'nonce-n1'"},
        PolicyCase{"style_src_extended_self_added",
                   "__QUORVANE_STYLE_NONCE__",
                   "style-src https://fonts.example",
                   {},
                   "n1",
                   "style-src https://fonts.example 'self' 'nonce-n1'"},
        PolicyCase{"scripts_before_styles",
                   "__QUORVANE_STYLE_NONCE__ __QUORVANE_SCRIPT_NONCE__",
                   base,
                   {},
                   "n2 n1",
                   base + " 'nonce-n1'; style-src 'self' 'nonce-n2'"},
        PolicyCase{"self_and_names_case_insensitive",
                   "",
                   "Script-Src 'SELF'",
                   {"'sha256-A'"},
                   "",
                   "Script-Src 'SELF' 'sha256-A'"},
        PolicyCase{"first_of_repeated_directive",
                   "",
                   "script-src 'self'; script-src 'none'",
                   {"'sha256-A'"},
                   "",
                   "script-src 'self' 'sha256-A'; script-src 'none'"},
        PolicyCase{"loose_whitespace_and_semicolons",
                   "",
                   " default-src  'self' ;; script-src\t'self' ;",
                   {"'sha256-A'"},
                   "",
                   "default-src 'self'; script-src 'self' 'sha256-A'"},
        PolicyCase{"empty_base", "__QUORVANE_SCRIPT_NONCE__", "", {}, "n1", "script-src 'self' 'nonce-n1'"}),
    [](const auto& info) { return std::string(info.param.name); });

// 16 random bytes encode to 24 base64 characters ending in two padding signs, because 16 bytes
// fill five 3-byte groups and leave one byte over. All 100 draws must differ, so nonces are not
// reused.
TEST(RandomNonce, IsFreshBase64Of16Bytes) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string nonce = qv::config::random_nonce();
        ASSERT_EQ(nonce.size(), 24u);
        EXPECT_TRUE(nonce.ends_with("=="));
        EXPECT_EQ(nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
