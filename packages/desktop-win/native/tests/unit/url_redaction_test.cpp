// Addresses in the log: shape and parameter names stay, secret values never reach it.

#include <gtest/gtest.h>

#include "runtime/url_redaction.hpp"

namespace {

TEST(UrlRedaction, ValuesGoNamesStay) {
    const std::pair<std::string, std::string> cases[] = {
        {"quorvane://reset?token=abc123", "quorvane://reset?token=<redacted>"},
        {"quorvane://verify?email=a%40b.c&token=t#done",
         "quorvane://verify?email=<redacted>&token=<redacted>#<redacted>"},
        {"https://h/cb#access_token=x&state=&flag", "https://h/cb#access_token=<redacted>&state=&<redacted>"},
        {"https://user:pass@host:8443/p?q", "https://user:<redacted>@host:8443/p?<redacted>"},
        {"https://user@host/a@b", "https://user@host/a@b"},
        {"https://host/path/only", "https://host/path/only"},
        {"quorvane://", "quorvane://"},
        {"/usr/bin/quorvane", "/usr/bin/quorvane"},
        {"a?b?c=d#e#f", "a?b?c=<redacted>#<redacted>"},
        {"?", "?"},
        {"x?&&=v", "x?&&=<redacted>"},
        // Reset and verification links may carry their token as the path piece after their kind.
        {"quorvane://app/verify-email/0123abcd", "quorvane://app/verify-email/<redacted>"},
        {"quorvane://app/reset-password//tok/more?x=1", "quorvane://app/reset-password//<redacted>/more?x=<redacted>"},
        {"quorvane:///verify-email/t", "quorvane:///verify-email/<redacted>"},
        {"quorvane://verify-email/host-is-no-token", "quorvane://verify-email/host-is-no-token"},
        {"quorvane://app/verify-email", "quorvane://app/verify-email"},
        {"quorvane://app/verify-emails/x", "quorvane://app/verify-emails/x"},
    };
    for (const auto& [text, logged] : cases) EXPECT_EQ(qv::runtime::redact_url_for_log(text), logged) << text;
}

TEST(UrlRedaction, APathTokenIsRedactedHoweverTheLinkSpellsIt) {
    // The sign-in card reads the token from the parsed link (as the URL Standard parses it), so the
    // log redacts what parsing gives: every spelling below reaches the card as the token "T0K".
    const std::pair<std::string, std::string> cases[] = {
        {"quorvane://app/verify-email/./T0K", "quorvane://app/verify-email/<redacted>"},
        {"quorvane://app/verify-email/%2e/T0K", "quorvane://app/verify-email/<redacted>"},
        {"quorvane://app/verify-email/%2E%2e/verify-email/T0K", "quorvane://app/verify-email/<redacted>"},
        {"quorvane://app/verify-email/x/../T0K", "quorvane://app/verify-email/<redacted>"},
        {"quorvane://app/reset-password/x/y/../../T0K?a=b", "quorvane://app/reset-password/<redacted>?a=<redacted>"},
        {"quorvane:verify-email/T0K", "quorvane:verify-email/<redacted>"},
        {"quorvane:reset-password//T0K", "quorvane:reset-password//<redacted>"},
        {"QUORVANE:verify-email/T0K", "quorvane:verify-email/<redacted>"},
        {"quorvane://app/verify-\temail/T0K", "quorvane://app/verify-email/<redacted>"},
        {"quorvane://app/verify-email/T\n0\rK", "quorvane://app/verify-email/<redacted>"},
        {" \tquorvane://app/verify-email/T0K\n ", "quorvane://app/verify-email/<redacted>"},
        {"https://h\\verify-email\\T0K", "https://h/verify-email/<redacted>"},
        {"quorvane://u:T0K@app/x", "quorvane://u:<redacted>@app/x"},
        {"quorvane://app/x#verify-email/T0K", "quorvane://app/x#<redacted>"},
    };
    for (const auto& [text, logged] : cases) EXPECT_EQ(qv::runtime::redact_url_for_log(text), logged) << text;
}

TEST(UrlRedaction, ControlBytesAndBrokenUtf8AreWrittenAsEscapes) {
    EXPECT_EQ(qv::runtime::redact_url_for_log(std::string("a\nb\0c\x7f", 6)), "a\\x0ab\\x00c\\x7f");
    EXPECT_EQ(qv::runtime::redact_url_for_log("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(qv::runtime::redact_url_for_log("caf\xe9"), "caf\\xe9");
}

}  // namespace
