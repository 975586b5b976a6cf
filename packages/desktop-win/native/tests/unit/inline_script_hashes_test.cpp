/*
 * Checks how inline scripts are turned into content-security-policy hash sources.
 * script_hash_source gives the quoted sha256 source for one script body. inline_script_hashes
 * scans an HTML text and yields one such source for each script element that has a body and no src
 * attribute, in document order.
 */
#include "config/inline_script_hashes.hpp"

#include <gtest/gtest.h>

namespace {

using qv::config::inline_script_hashes;

constexpr const char* alert_hash = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='";
constexpr const char* x_hash = "'sha256-LXEWQrcmsEQBYnyp+6wy9chTD7GQPMTbAiWHF5IaSIE='";
constexpr const char* y_hash = "'sha256-ofzkNjhU/4iM/0uOeHXWAMJoI5BBKoz3mzfQsRFIsPo='";
constexpr const char* empty_hash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

TEST(ScriptHashSource, IsTheCspFormOfTheSha256) {
    EXPECT_EQ(qv::config::script_hash_source(""), empty_hash);
    EXPECT_EQ(qv::config::script_hash_source("alert(1)"), alert_hash);
    // The quoted form is 53 characters: two quotes, the 7-character sha256- prefix, and 44 base64
    // characters for the 32-byte digest.
    EXPECT_EQ(qv::config::script_hash_source("alert(1)").size(), 53u);
}

struct ScanCase {
    const char* name;
    const char* html;
    std::vector<std::string> hashes;
};

// Lets gtest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class InlineScriptScan : public testing::TestWithParam<ScanCase> {};

TEST_P(InlineScriptScan, HashesEachInlineBody) { EXPECT_EQ(inline_script_hashes(GetParam().html), GetParam().hashes); }

// The cases pin the scan's rules. Tag and attribute names match in any case. The word src inside a
// value or a data- name does not make a script external. A > inside a quoted value does not end
// the tag. Names that only begin with script are other elements. A tag or body left unclosed
// yields nothing. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineScriptScan,
    testing::Values(
        ScanCase{"no_script", "<!doctype html><p>hello</p>", {}},
        ScanCase{"external_module", "<script type=\"module\" crossorigin src=\"/assets/a.js\"></script>", {}},
        ScanCase{"external_unquoted_upper", "<SCRIPT SRC=/a.js></SCRIPT>", {}},
        ScanCase{"inline", "<head><script>alert(1)</script></head>", {alert_hash}},
        ScanCase{"inline_with_attributes_and_upper_close",
                 "<script type=\"module\" nonce=\"__QUORVANE_SCRIPT_NONCE__\">alert(1)</SCRIPT >",
                 {alert_hash}},
        ScanCase{"two_in_order", "<script>x</script><p></p><script>y</script>", {x_hash, y_hash}},
        ScanCase{"empty_body", "<script></script>", {empty_hash}},
        ScanCase{"src_only_inside_a_value", "<script data-note=\"src\" data-src='x'>x</script>", {x_hash}},
        ScanCase{"gt_inside_quoted_value", "<script data-x=\"a>b\">x</script>", {x_hash}},
        ScanCase{"other_element_named_alike", "<scripts>x</scripts><script-x>y</script-x>", {}},
        ScanCase{"unclosed_script_ignored", "<script>x", {}},
        ScanCase{"unclosed_tag_ignored", "<script data-x=\"x>", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
