// The OAuth address check decides on the host a browser would reach: every trick that makes a
// text look like an allowed host while the browser goes elsewhere (or the other way round) is a case.

#include "app/oauth_url.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "config/app_config.hpp"

namespace {

using namespace std::string_literals;
using qv::app::oauth_hosts_for_backend;
using qv::app::validate_oauth_url;

// The test build's backend, so that IPv4 forms have an allowed address to aim at.
const std::vector<std::string>& local_backend_hosts() {
    // The function-local static builds the host list once, on first use, and every case shares it.
    static const auto hosts = oauth_hosts_for_backend("http://127.0.0.1:47831");
    return hosts;
}

struct OAuthCase {
    const char* name;
    std::string text;
    std::string expected;  // the href that passes on, or the error text
};

void PrintTo(const OAuthCase& c, std::ostream* out) { *out << c.name; }

class OAuthUrlCheck : public ::testing::TestWithParam<OAuthCase> {};

// Compares the href on success and the error text otherwise. An accepted URL therefore fails a
// case that expects an error, and the other way round.
TEST_P(OAuthUrlCheck, DecidesOnTheParsedHost) {
    const auto result = validate_oauth_url(GetParam().text, local_backend_hosts());
    EXPECT_EQ(result ? result->href() : result.error(), GetParam().expected);
}

// Copies of the module's own error texts, so the cases compare against exactly what the check
// returns.
const std::string invalid(qv::app::invalid_oauth_url_text);
const std::string not_https(qv::app::oauth_url_not_https_text);
const std::string not_allowed(qv::app::oauth_host_not_allowed_text);

// The accepted cases show the host is taken after URL parsing. Case is folded and port 443
// dropped. Tabs and newlines are removed and percent-encoded dots decoded. Full-width letters and
// ideographic full stops are mapped, and a backslash counts as a path separator. Shorthand,
// single-number, hex and octal IPv4 forms become dotted decimal. The refused cases show the match
// is exact: no trailing dot, sub-domain, prefix, user info or look-alike letters, punycode
// included.
INSTANTIATE_TEST_SUITE_P(
    Cases, OAuthUrlCheck,
    ::testing::Values(
        // Allowed, and passed on in the normalised form.
        OAuthCase{"google_sign_in", "https://accounts.google.com/o/oauth2/v2/auth?client_id=1&state=s",
                  "https://accounts.google.com/o/oauth2/v2/auth?client_id=1&state=s"},
        OAuthCase{"upper_case_scheme_and_host", "HTTPS://Accounts.GOOGLE.com", "https://accounts.google.com/"},
        OAuthCase{"explicit_port", "https://trello.com:8443/1/authorize", "https://trello.com:8443/1/authorize"},
        OAuthCase{"default_port_dropped", "https://trello.com:443/x", "https://trello.com/x"},
        OAuthCase{"user_info_is_not_checked", "https://user:pw@auth.atlassian.com/",
                  "https://user:pw@auth.atlassian.com/"},
        OAuthCase{"no_slashes_after_scheme", "https:accounts.google.com", "https://accounts.google.com/"},
        OAuthCase{"surrounding_blanks", "  https://todoist.com/oauth/authorize\n",
                  "https://todoist.com/oauth/authorize"},
        OAuthCase{"tab_inside_host", "https://accounts.goo\tgle.com/", "https://accounts.google.com/"},
        OAuthCase{"percent_encoded_dots_of_an_allowed_host", "https://accounts%2egoogle%2Ecom/",
                  "https://accounts.google.com/"},
        OAuthCase{"backslash_after_allowed_host", "https://accounts.google.com\\@evil.com/",
                  "https://accounts.google.com/@evil.com/"},
        OAuthCase{"at_sign_in_fragment", "https://app.asana.com/#@evil.com", "https://app.asana.com/#@evil.com"},
        OAuthCase{"fullwidth_letters_map_to_ascii", "https://\uff41\uff50\uff50.clickup.com/",
                  "https://app.clickup.com/"},
        OAuthCase{"ideographic_full_stops", "https://api\u3002notion\u3002com/", "https://api.notion.com/"},
        OAuthCase{"backend_host", "https://127.0.0.1:47832/auth", "https://127.0.0.1:47832/auth"},
        OAuthCase{"ipv4_shorthand_of_backend", "https://127.1/", "https://127.0.0.1/"},
        OAuthCase{"ipv4_as_one_number", "https://2130706433/", "https://127.0.0.1/"},
        OAuthCase{"ipv4_hex_and_octal", "https://0x7f.0.0.01/", "https://127.0.0.1/"},
        // Not an allowed host.
        OAuthCase{"trailing_dot", "https://accounts.google.com./", not_allowed},
        OAuthCase{"trailing_ideographic_full_stop", "https://accounts.google.com\u3002/", not_allowed},
        OAuthCase{"sub_domain", "https://evil.accounts.google.com/", not_allowed},
        OAuthCase{"allowed_host_as_prefix", "https://accounts.google.com.evil.com/", not_allowed},
        OAuthCase{"allowed_host_as_user_info", "https://accounts.google.com@evil.com/", not_allowed},
        OAuthCase{"allowed_host_after_backslash", "https://evil.com\\@accounts.google.com/", not_allowed},
        OAuthCase{"percent_encoded_dot_into_other_host", "https://accounts.google.com%2eevil.com/", not_allowed},
        OAuthCase{"newline_joins_user_info", "https://accounts.google.com\r\n@evil.com/", not_allowed},
        OAuthCase{"newline_inside_other_host", "https://evil.com\n.accounts.google.com.x/", not_allowed},
        OAuthCase{"cyrillic_a_look_alike", "https://\u0430ccounts.google.com/", not_allowed},
        OAuthCase{"latin_script_g_look_alike", "https://accounts.\u0261oogle.com/", not_allowed},
        OAuthCase{"punycode_look_alike", "https://xn--ccounts-7fg.google.com/", not_allowed},
        OAuthCase{"ipv4_shorthand_elsewhere", "https://127.2/", not_allowed},
        OAuthCase{"dotted_decimal_prefix_of_domain", "https://127.0.0.1.evil.com/", not_allowed},
        OAuthCase{"microsoft_sign_in", "https://login.microsoftonline.com/common/oauth2/v2.0/authorize", not_allowed},
        OAuthCase{"linear_authorisation", "https://linear.app/oauth/authorize", not_allowed},
        OAuthCase{"ipv6_loopback", "https://[::1]/", not_allowed},
        // Not HTTPS.
        OAuthCase{"http", "http://accounts.google.com/", not_https},
        OAuthCase{"http_upper_case", "HTTP://ACCOUNTS.GOOGLE.COM/", not_https},
        OAuthCase{"file", "file:///etc/passwd", not_https}, OAuthCase{"javascript", "javascript:alert(1)", not_https},
        OAuthCase{"own_scheme", "quorvane://auth/callback", not_https},
        OAuthCase{"https_look_alike_scheme", "https+x://accounts.google.com/", not_https},
        OAuthCase{"wss", "wss://accounts.google.com/", not_https},
        // Not a URL.
        OAuthCase{"empty", "", invalid}, OAuthCase{"words", "not a url", invalid},
        OAuthCase{"no_host", "https://", invalid}, OAuthCase{"scheme_relative", "//accounts.google.com/", invalid},
        OAuthCase{"port_out_of_range", "https://accounts.google.com:65536/", invalid},
        OAuthCase{"port_not_a_number", "https://accounts.google.com:44x/", invalid},
        OAuthCase{"space_in_host", "https://accounts google.com/", invalid},
        OAuthCase{"nul_in_host", "https://accounts.google.com\0.evil.com/"s, invalid},
        OAuthCase{"unclosed_ipv6", "https://[::1/", invalid},
        OAuthCase{"ipv4_out_of_range", "https://127.0.0.256/", invalid},
        OAuthCase{"invalid_punycode", "https://xn--a.\u00df/", invalid},
        OAuthCase{"invalid_utf8_in_host", "https://accounts.google.com\xff/", invalid}));

// For each of four backend origins, the list has 11 distinct lower-case hosts, one of them the
// backend's own host. That host is normalised: case folded, port and path dropped, and an IPv6
// address compressed and bracketed. The microsoft and linear checks match the sign-in hosts
// refused above.
TEST(OAuthHosts, AreElevenExactLowerCaseHostsWithTheBackendsOwn) {
    const std::pair<const char*, const char*> backends[] = {
        {"https://api.quorvane.com", "api.quorvane.com"},
        {"http://127.0.0.1:47831", "127.0.0.1"},
        {"HTTPS://API.Example.COM:8443/base/", "api.example.com"},
        {"http://[0:0::1]:8080", "[::1]"},
    };
    for (const auto& [origin, host] : backends) {
        const auto hosts = oauth_hosts_for_backend(origin);
        EXPECT_EQ(hosts.size(), 11U) << origin;
        EXPECT_EQ(std::set<std::string>(hosts.begin(), hosts.end()).size(), hosts.size()) << origin;
        EXPECT_NE(std::ranges::find(hosts, host), hosts.end()) << origin;
        for (const auto& h : hosts) {
            EXPECT_TRUE(std::ranges::none_of(h, [](char c) { return c >= 'A' && c <= 'Z'; })) << h;
            EXPECT_EQ(h.find("microsoft"), std::string::npos);
            EXPECT_EQ(h.find("linear"), std::string::npos);
        }
    }
}

// Reads the build's configured backend origin, so the test holds for whatever origin the build was
// given. The one-argument form accepts that backend's host and the portal host and refuses an
// unknown host.
TEST(OAuthHosts, ThisBuildAllowsItsOwnBackendAndPortal) {
    const auto backend = qv::runtime::url::parse(qv::config::backend_origin());
    ASSERT_TRUE(backend);
    EXPECT_TRUE(validate_oauth_url("https://" + backend->host.value() + "/auth/callback"));
    EXPECT_TRUE(validate_oauth_url("https://app.quorvane.com/portal"));
    EXPECT_EQ(validate_oauth_url("https://evil.test/").error(), not_allowed);
}

}  // namespace
