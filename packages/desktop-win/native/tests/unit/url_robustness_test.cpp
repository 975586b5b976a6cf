// Arbitrary bytes into the URL parser and the OAuth check: an answer every time, never a crash or
// a hang (run under the sanitizer build too), and a URL that parses serialises to ASCII and
// reads back as itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "app/oauth_url.hpp"
#include "runtime/url.hpp"

namespace {

namespace url = qv::runtime::url;
using namespace std::string_literals;

bool is_ascii(const std::string& text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What every successful parse must satisfy.
void expect_stable(const std::string& input) {
    const auto parsed = url::parse(input);
    (void)qv::app::validate_oauth_url(input);
    if (!parsed) {
        EXPECT_FALSE(parsed.error().empty());
        return;
    }
    const std::string href = parsed->href();
    EXPECT_TRUE(is_ascii(href)) << href;
    const auto again = url::parse(href);
    ASSERT_TRUE(again) << href << ": " << again.error();
    EXPECT_EQ(again->href(), href);
}

TEST(UrlRobustness, OddBytesGetAnAnswer) {
    const std::string cases[] = {
        ""s,
        "\0"s,
        "https://\0/"s,
        "https://a\0b.com/"s,
        "https://host/\0?\0#\0"s,
        "sc:\0"s,
        "https://\xff\xfe/"s,
        "https://h/\xc3"s,              // cut short
        "https://h/\xed\xa0\x80"s,      // surrogate
        "https://h/\xf4\x90\x80\x80"s,  // above U+10FFFF
        "https://h/\xc0\xaf"s,          // overlong '/'
        "https://\xe2\x80\xae.com/"s,   // right-to-left override
        "https://[\xff]/"s,
        "https://u\xff:p\xfe@h/"s,
        "file://\xff/"s,
        "https://xn--\xff/"s,
        "https://%ff%fe/"s,
        "https://%c0%af/"s,
        "\x80\x81\x82"s,
        "https://h:\xff/"s,
    };
    for (const auto& input : cases) expect_stable(input);
}

TEST(UrlRobustness, MegabyteInputsFinish) {
    const std::size_t mb = 1 << 20;
    const std::string cases[] = {
        "https://" + std::string(mb, 'a') + "/",
        "https://h/" + std::string(mb, '\xff'),
        "https://" + std::string(mb / 2, '\xc3') + "/",   // a megabyte of a host that is never valid UTF-8
        "https://\xc3\xa9" + std::string(mb, 'a') + "/",  // a non-ASCII host of a megabyte
        "https://h" + std::string(mb, '/'),
        [&] {
            std::string dots = "https://h";
            while (dots.size() < mb) dots += "/..";
            return dots;
        }(),
        "https://" + std::string(mb, '.') + "/",
        "https://[" + std::string(mb, ':') + "]/",
        "https://" + std::string(mb, '@') + "h/",
        "https://h:" + std::string(mb, '9') + "/",
        "https://" + std::string(mb, '%') + "/",
        "https://h/?" + std::string(mb, '\t'),
        std::string(mb, 'a') + ":" + std::string(mb, ' ') + "#",
        "file:///" + std::string(mb, '\\'),
        std::string(mb, '\0'),
    };
    for (const auto& input : cases) expect_stable(input);
}

TEST(UrlRobustness, RandomInputsFromUrlPieces) {
    // Fixed seed: a failure names an input that can be replayed.
    std::mt19937 random(20261214);
    const std::string pieces[] = {
        "https:",
        "http:",
        "file:",
        "sc:",
        "//",
        "/",
        "\\",
        "@",
        ":",
        "[",
        "]",
        "::",
        ".",
        "..",
        "%2e",
        "%",
        "%ff",
        "?",
        "#",
        "\t",
        "\n",
        " ",
        "\0"s,
        "xn--",
        "0x",
        "1",
        "255",
        "a",
        "B",
        "\xc3\xa9",
        "\xe3\x80\x82",
        "\xff",
        "\xc3",
        "\xe2\x80\x8d",
        "\xd8\xa7",
        "|",
        "C:",
        "localhost",
        "|/",
    };
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20000; ++round) {
        // Half the inputs start with a scheme, so that they get past the first states.
        std::string input = round % 2 == 0 ? pieces[piece(random) % 4] : "";
        for (int i = length(random); i > 0; --i) {
            // Mostly URL pieces, now and then a raw byte.
            input += byte(random) < 32 ? std::string(1, static_cast<char>(byte(random))) : pieces[piece(random)];
        }
        SCOPED_TRACE(::testing::PrintToString(input));
        expect_stable(input);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
