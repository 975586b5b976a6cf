// The web-platform-tests URL conformance cases (data/url, see SOURCE.txt there), every case one
// test: what the URL constructor of a browser gives, the parser must give.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/url.hpp"

namespace {

using nlohmann::json;
namespace url = qv::runtime::url;

// The files escape some lone surrogates, which a browser's URL constructor receives as U+FFFD;
// the JSON reader refuses them, so they are replaced before reading.
std::string replace_lone_surrogates(const std::string& text) {
    auto surrogate_at = [&](std::size_t at, char first_low, char first_high) {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
        const char d = static_cast<char>(text[at + 2] | 0x20);
        const char n = static_cast<char>(text[at + 3] | 0x20);
        return d == 'd' && n >= first_low && n <= first_high;
    };
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            out += text[at];
            continue;
        }
        if (surrogate_at(at, '8', 'b') && surrogate_at(at + 6, 'c', 'f')) {
            out.append(text, at, 12);
            at += 11;
        } else if (surrogate_at(at, '8', 'f')) {
            out += "\\uFFFD";
            at += 5;
        } else {
            out.append(text, at, 2);  // any other escape, including "\\"
            ++at;
        }
    }
    return out;
}

std::vector<json> read_cases(const std::string& name) {
    std::ifstream in(std::string(QV_TESTDATA_DIR) + "/url/" + name);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<json> cases;
    for (json& entry : json::parse(replace_lone_surrogates(text))) {
        if (entry.is_object()) cases.push_back(std::move(entry));  // the rest are comments
    }
    return cases;
}

struct WptCase {
    std::size_t index;
    json data;
};

void PrintTo(const WptCase& c, std::ostream* out) { *out << c.data.dump(); }

std::vector<WptCase> numbered(const std::vector<json>& cases) {
    std::vector<WptCase> out;
    out.reserve(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) out.push_back({i, cases[i]});
    return out;
}

std::string search_of(const url::Url& u) { return u.query && !u.query->empty() ? "?" + *u.query : ""; }
std::string hash_of(const url::Url& u) { return u.fragment && !u.fragment->empty() ? "#" + *u.fragment : ""; }
std::string port_of(const url::Url& u) { return u.port ? std::to_string(*u.port) : ""; }

// --- urltestdata.json: href and every component ---

class UrlTestData : public ::testing::TestWithParam<WptCase> {};

TEST_P(UrlTestData, ParsesAsBrowsersDo) {
    const json& c = GetParam().data;
    const std::string input = c["input"];
    std::optional<url::Url> base;
    if (c["base"].is_string()) {
        auto parsed_base = url::parse(c["base"].get<std::string>());
        ASSERT_TRUE(parsed_base) << "base does not parse: " << parsed_base.error();
        base = std::move(*parsed_base);
    }
    const auto parsed = url::parse(input, base ? &*base : nullptr);
    if (c.value("failure", false)) {
        EXPECT_FALSE(parsed) << "parsed as " << parsed->href();
        return;
    }
    ASSERT_TRUE(parsed) << parsed.error();
    // Compared as texts: clang (C++23) finds no == for a std::string on the left of a JSON value.
    const auto text = [&c](const char* key) { return c[key].get<std::string>(); };
    EXPECT_EQ(parsed->href(), text("href"));
    EXPECT_EQ(parsed->scheme + ":", text("protocol"));
    EXPECT_EQ(parsed->username, text("username"));
    EXPECT_EQ(parsed->password, text("password"));
    EXPECT_EQ(parsed->host_and_port(), text("host"));
    EXPECT_EQ(parsed->host.value_or(""), text("hostname"));
    EXPECT_EQ(port_of(*parsed), text("port"));
    EXPECT_EQ(parsed->pathname(), text("pathname"));
    EXPECT_EQ(search_of(*parsed), text("search"));
    EXPECT_EQ(hash_of(*parsed), text("hash"));
    if (c.contains("origin")) {
        EXPECT_EQ(parsed->origin(), text("origin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, ::testing::ValuesIn(numbered(read_cases("urltestdata.json"))),
                         [](const auto& info) { return "case_" + std::to_string(info.param.index); });

// --- toascii.json and IdnaTestV2.json: a domain as the host of an https URL ---

// ICU 72 (Debian 12) carries the IDNA data of Unicode 15.0. The cases listed in
// known_idna_differences.json expect the mapping of Unicode 15.1 and later (U+1E9E to "ß",
// Georgian capitals mapped to small letters, more default-ignorable code points ignored) and still
// come out the old way here; each is checked to differ, so one that starts to match is noticed.
json known_differences(const std::string& file) {
    std::ifstream in(std::string(QV_TESTDATA_DIR) + "/url/known_idna_differences.json");
    return json::parse(in)[file];
}

bool is_known_difference(const std::string& file, const std::string& input) {
    static const json toascii = known_differences("toascii.json");
    static const json idna_test_v2 = known_differences("IdnaTestV2.json");
    const json& list = file == "toascii.json" ? toascii : idna_test_v2;
    for (const auto& listed : list)
        if (listed == input) return true;
    return false;
}

// As the browsers' own test harness does it: the host of "https://<input>/x", with the code points
// that would end the host percent-encoded so that they reach the host parser; a failure where the
// output is null.
void expect_host(const std::string& file, const json& c) {
    const std::string input = c["input"];
    std::string encoded;
    for (const char ch : input) {
        if (std::string_view(":/?#\\").find(ch) == std::string_view::npos) {
            encoded += ch;
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            encoded += {'%', hex[ch >> 4], hex[ch & 0xF]};
        }
    }
    const auto parsed = url::parse("https://" + encoded + "/x");
    const std::optional<std::string> expected =
        c["output"].is_null() ? std::nullopt : std::optional<std::string>(c["output"].get<std::string>());
    const std::optional<std::string> actual = parsed ? parsed->host : std::nullopt;
    if (is_known_difference(file, input)) {
        EXPECT_NE(actual, expected) << "matches now: remove it from known_idna_differences.json";
        return;
    }
    if (!expected) {
        EXPECT_FALSE(parsed) << "parsed with host " << actual.value_or("");
        return;
    }
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->host, expected);
    EXPECT_EQ(parsed->pathname(), "/x");
    EXPECT_EQ(parsed->href(), "https://" + *expected + "/x");
}

// An empty input cannot be written as a host; the harness leaves it out, and so do we.
std::vector<WptCase> domain_cases(const std::string& file) {
    std::vector<json> cases = read_cases(file);
    std::erase_if(cases, [](const json& c) { return c["input"] == ""; });
    return numbered(cases);
}

class ToAscii : public ::testing::TestWithParam<WptCase> {};
TEST_P(ToAscii, GivesTheHost) { expect_host("toascii.json", GetParam().data); }
INSTANTIATE_TEST_SUITE_P(Wpt, ToAscii, ::testing::ValuesIn(domain_cases("toascii.json")),
                         [](const auto& info) { return "case_" + std::to_string(info.param.index); });

class IdnaTestV2 : public ::testing::TestWithParam<WptCase> {};
TEST_P(IdnaTestV2, GivesTheHost) { expect_host("IdnaTestV2.json", GetParam().data); }
INSTANTIATE_TEST_SUITE_P(Wpt, IdnaTestV2, ::testing::ValuesIn(domain_cases("IdnaTestV2.json")),
                         [](const auto& info) { return "case_" + std::to_string(info.param.index); });

}  // namespace
