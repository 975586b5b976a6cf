/*
 * Tests the embedded web asset store and the request server built on it. Small tables are made
 * in-test from hand-built stored Brotli streams, so lookup, decompression and per-page policy
 * hashes can be checked exactly. make_asset_server maps a request path to a table key, falling
 * back through key.html, key/index.html and finally index.html, and logs each miss to stderr.
 * Parameterised cases cover resolution, case, percent decoding and hostile paths; the last group
 * checks the program's generated table against the built files, including the per-response style
 * nonce.
 */
#include "config/embedded_assets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>

namespace {

using qv::config::EmbeddedAssets;
using qv::config::EmbeddedFile;
using qv::config::make_asset_server;
using testing::HasSubstr;

// Debug lines (the fallback log) are switched on for the whole test program.
[[maybe_unused]] const bool debug_log_on = setenv("QUORVANE_LOG", "debug", 1) == 0;

// Base policy given to every server; its last directive is script-src, so hashes appended to the
// end of the policy land in script-src.
constexpr const char* base_policy =
    "default-src 'self'; connect-src 'self' https://api.quorvane.com; img-src 'self' data: "
    "https://*.googleusercontent.com; media-src 'none'; object-src 'none'; script-src 'self'";
// The global script hash every table here carries; servers add it to a page's script-src ahead of
// any hash the page has itself.
constexpr const char* shell_hash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

/// A Brotli stream (RFC 7932) holding `text` in one uncompressed meta-block: window bits 16,
/// a 4-nibble length, the raw bytes, then an empty last meta-block.
std::string stored_brotli(std::string_view text) {
    // Worked example: for "abc" this is 2, giving header bytes 0x20, 0x00, 0x10; the 0x10 bit
    // marks the meta-block uncompressed, the raw bytes follow byte-aligned, and 0x03 ends the
    // stream with an empty last meta-block.
    const std::size_t length = text.size() - 1;  // MLEN - 1; text is never empty here
    std::string stream;
    stream.push_back(static_cast<char>((length & 0xf) << 4));
    stream.push_back(static_cast<char>((length >> 4) & 0xff));
    stream.push_back(static_cast<char>(((length >> 12) & 0xf) | 0x10));
    stream += text;
    stream.push_back('\x03');
    return stream;
}

// One file of a TestTable: its key, its uncompressed content, and any page-own script hashes the
// table reports for it.
struct TestFile {
    std::string key;
    std::string content;
    std::vector<std::string_view> script_hashes = {};
};

/// An embedded table over data the test owns.
class TestTable {
public:
    // Builds every stream first, then one entry per file pairing key, stream and the content's
    // uncompressed size; lookup checks that size against the decompressed bytes.
    TestTable(std::initializer_list<TestFile> files) : files_(files) {
        for (const TestFile& file : files_) streams_.push_back(stored_brotli(file.content));
        for (std::size_t i = 0; i < files_.size(); ++i) {
            entries_.push_back({files_[i].key, streams_[i], files_[i].content.size(), files_[i].script_hashes});
        }
    }
    // Every table reports shell_hash as its one global hash.
    EmbeddedAssets assets() const { return {entries_, {shell_hash}}; }

private:
    std::vector<TestFile> files_;
    std::deque<std::string> streams_;
    std::vector<EmbeddedFile> entries_;
};

// Holds an entry page, a callback page and a docs index for the fallback rules, plus two images
// whose names differ only in case.
const TestTable& site() {
    static const TestTable table{
        {"/index.html", "<p>entry</p>"},
        {"/auth/callback.html", "<p>callback</p>"},
        {"/docs/index.html", "<p>docs</p>"},
        {"/assets/index-Ab12.js", "export {};"},
        {"/images/Jira2.png", "big jira"},
        {"/images/jira.png", "small jira"},
        {"/images/site.webmanifest", R"({"name":"Quorvane"})"},
    };
    return table;
}

std::string body_of(const qv::runtime::AssetResponse& response) { return {response.body.begin(), response.body.end()}; }

// --- Finding the file for a request path ---------------------------------------------------------

struct PathCase {
    std::string request;
    std::string body;
    std::string content_type;
};

// Prints at most 40 characters, so the 100000-character cases keep test names and failure output
// short.
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << '"' << c.request.substr(0, 40) << (c.request.size() > 40 ? "...\"" : "\"");
}

class RequestPath : public testing::TestWithParam<PathCase> {};

TEST_P(RequestPath, ServesTheFileItNamesOrTheEntryPage) {
    const auto server = make_asset_server(site().assets(), base_policy);
    // Unresolvable paths answer the entry page as text/html, so a miss shows up as the entry body
    // and type.
    const auto response = server(GetParam().request);
    EXPECT_EQ(body_of(response), GetParam().body);
    EXPECT_EQ(response.content_type, GetParam().content_type);
}

const std::string entry = "<p>entry</p>";
const std::string html = "text/html";

INSTANTIATE_TEST_SUITE_P(
    Resolution, RequestPath,
    testing::Values(PathCase{"/", entry, html}, PathCase{"", entry, html}, PathCase{"/index.html", entry, html},
                    PathCase{"/index.html/", entry, html}, PathCase{"index.html", entry, html},
                    PathCase{"/auth/callback", "<p>callback</p>", html},
                    PathCase{"/auth/callback/", "<p>callback</p>", html},
                    PathCase{"auth/callback.html", "<p>callback</p>", html}, PathCase{"/docs", "<p>docs</p>", html},
                    PathCase{"/docs/", "<p>docs</p>", html},
                    PathCase{"/assets/index-Ab12.js", "export {};", "text/javascript"},
                    PathCase{"/images/site.webmanifest", "{\"name\":\"Quorvane\"}", "application/manifest+json"},
                    PathCase{"/images/missing.png", entry, html}));

// Keys match by exact case: jira2.png does not find Jira2.png and falls back.
INSTANTIATE_TEST_SUITE_P(CaseSensitiveKeys, RequestPath,
                         testing::Values(PathCase{"/images/Jira2.png", "big jira", "image/png"},
                                         PathCase{"/images/jira.png", "small jira", "image/png"},
                                         PathCase{"/images/jira2.png", entry, html},
                                         PathCase{"/images/JIRA.png", entry, html},
                                         PathCase{"/Index.html", entry, html}));

// Escapes decode once, in either hex case and even for a slash (%2F); a bad or truncated escape
// sends the whole path to the fallback, and %25 yields a literal % that is not decoded again, so
// %256A misses.
INSTANTIATE_TEST_SUITE_P(PercentDecoding, RequestPath,
                         testing::Values(PathCase{"/images/%6Aira.png", "small jira", "image/png"},
                                         PathCase{"/images/%6aira.png", "small jira", "image/png"},
                                         PathCase{"/images%2Fjira.png", "small jira", "image/png"},
                                         PathCase{"/images/%4Aira2.png", "big jira", "image/png"},
                                         PathCase{"/images/%", entry, html}, PathCase{"/images/%6", entry, html},
                                         PathCase{"/images/%zzira.png", entry, html},
                                         PathCase{"/images/%%6Aira.png", entry, html},
                                         PathCase{"/images/%256Aira.png", entry, html}));

// Parent steps (plain or escaped), doubled slashes, NUL bytes (escaped or raw), query strings,
// backslashes and very long paths all get the entry page rather than any other file.
INSTANTIATE_TEST_SUITE_P(
    BadInput, RequestPath,
    testing::Values(
        PathCase{"/../index.html", entry, html}, PathCase{"/assets/../images/jira.png", entry, html},
        PathCase{"/%2e%2e/%2e%2e/etc/passwd", entry, html}, PathCase{"/../../../etc/passwd", entry, html},
        PathCase{"//index.html", entry, html}, PathCase{"/images/jira.png//", entry, html},
        PathCase{"/images/jira.png%00", entry, html}, PathCase{std::string("/images/jira.png\0", 17), entry, html},
        PathCase{"/images/jira.png?x=1", entry, html}, PathCase{"/" + std::string(100000, 'a'), entry, html},
        PathCase{"/images/" + std::string(70000, '%'), entry, html}, PathCase{"\\images\\jira.png", entry, html}));

TEST(RequestPath, AnyPathIsAnsweredFromTheTableOnly) {
    // Paths built from the characters that matter to resolution: slashes, dots, escapes, NUL, case.
    const TestTable& table = site();
    std::set<std::string> contents;
    // Collects the body each key serves; these are the only answers a random path may get.
    for (const auto& file : table.assets().table)
        contents.insert(body_of(make_asset_server(table.assets(), base_policy)(file.key)));
    // Taking sizeof less one drops the terminator but keeps the embedded NUL, so NUL can appear in
    // generated paths.
    constexpr char characters[] = "/.%%26aAjiJr2xpng.htmlindex\0\\?#~";
    const std::string alphabet(characters, sizeof characters - 1);
    // A fixed seed makes any failing path reproducible.
    std::mt19937 random(20240611);
    const auto server = make_asset_server(table.assets(), base_policy);
    for (int i = 0; i < 3000; ++i) {
        std::string path;
        // Lengths run from 0 to 40, so the empty path is tried too.
        const int length = std::uniform_int_distribution(0, 40)(random);
        for (int j = 0; j < length; ++j) {
            path.push_back(alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)]);
        }
        ASSERT_TRUE(contents.contains(body_of(server(path)))) << path;
    }
}

// --- The fallback log -----------------------------------------------------------------------------

std::string served_log(std::string_view request) {
    const auto server = make_asset_server(site().assets(), base_policy);
    // Capturing only around the one call keeps the log to this request's fallback lines.
    testing::internal::CaptureStderr();
    server(request);
    return testing::internal::GetCapturedStderr();
}

TEST(FallbackLog, NamesEachMissAndTheNextName) {
    EXPECT_EQ(served_log("/images/jira.png"), "");
    // Worked example: /auth/callback becomes auth/callback, misses, and is found at the first
    // fallback auth/callback.html, so one line; a direct hit such as jira.png logs nothing.
    EXPECT_EQ(served_log("/auth/callback"), "Asset `auth/callback` not found; fallback to auth/callback.html\n");
    EXPECT_EQ(served_log("/docs"),
              "Asset `docs` not found; fallback to docs.html\n"
              "Asset `docs.html` not found; fallback to docs/index.html\n");
    // A complete miss logs three lines: key.html, key/index.html, then the entry page.
    EXPECT_EQ(served_log("/nope.png"),
              "Asset `nope.png` not found; fallback to nope.png.html\n"
              "Asset `nope.png.html` not found; fallback to nope.png/index.html\n"
              "Asset `nope.png/index.html` not found; fallback to index.html\n");
}

TEST(FallbackLog, ShowsControlBytesEscaped) {
    // %0A and %00 decode to a newline and a NUL; the log escapes them, so the three fallback lines
    // stay three lines.
    const std::string log = served_log("/a%0Ab%00");
    EXPECT_THAT(log, HasSubstr("Asset `a\\x0ab\\x00` not found; fallback to a\\x0ab\\x00.html\n"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

// --- Entries and policy data ---------------------------------------------------------------------

TEST(EmbeddedAssetsGet, DecompressesExactlyTheKey) {
    const auto assets = site().assets();
    // get takes the exact table key, leading slash included; no resolution or fallback happens
    // here, so / is not found.
    const auto bytes = assets.get("/images/jira.png");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "small jira");
    EXPECT_FALSE(assets.get("/images/JIRA.png").has_value());
    EXPECT_FALSE(assets.get("images/jira.png").has_value());
    EXPECT_FALSE(assets.get("/").has_value());
}

TEST(EmbeddedAssetsGet, RefusesStreamsThatDoNotHoldTheRecordedBytes) {
    const std::string good = stored_brotli("abc");
    struct Case {
        const char* name;
        std::string stream;
        std::size_t size;
        bool ok;
    };
    // A stream counts only if it decodes completely to exactly the recorded size: a cut stream,
    // trailing bytes, or a size off by one either way is refused.
    const Case cases[] = {
        {"whole", good, 3, true},
        {"empty_file", "\x06", 0, true},
        {"truncated", good.substr(0, good.size() - 2), 3, false},
        {"trailing_bytes", good + "junk", 3, false},
        {"longer_than_recorded", good, 2, false},
        {"shorter_than_recorded", good, 4, false},
        {"not_brotli", "\xff\xff\xff\xff", 3, false},
        {"no_bytes", "", 0, false},
    };
    for (const Case& c : cases) {
        const EmbeddedFile file{"/f.txt", c.stream, c.size, {}};
        const EmbeddedAssets assets{std::span(&file, 1), {}};
        testing::internal::CaptureStderr();
        const auto bytes = assets.get("/f.txt");
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bytes.has_value(), c.ok) << c.name;
        if (!c.ok) {
            // Each refusal logs the key and a reason after this prefix.
            EXPECT_THAT(log, HasSubstr("Asset `/f.txt` cannot be decompressed: ")) << c.name;
        }
    }
}

TEST(EmbeddedAssetsPolicyHashes, GlobalFirstThenThePagesOwn) {
    const TestTable table{{"/index.html", "<script>x</script>", {"'sha256-page'"}}, {"/a.js", "x"}};
    const auto assets = table.assets();
    // Global hashes come first, then the page's own; a file with none, or a missing key, still
    // gets the globals.
    EXPECT_EQ(assets.policy_hashes("/index.html"), (std::vector<std::string>{shell_hash, "'sha256-page'"}));
    EXPECT_EQ(assets.policy_hashes("/a.js"), std::vector<std::string>{shell_hash});
    EXPECT_EQ(assets.policy_hashes("/missing.html"), std::vector<std::string>{shell_hash});
}

TEST(AssetServer, SendsThePoliciesOwnAndGlobalHashesWithAPage) {
    const TestTable table{{"/index.html", "<script>x</script>", {"'sha256-page'"}}};
    const auto response = make_asset_server(table.assets(), base_policy)("/");
    ASSERT_TRUE(response.content_security_policy.has_value());
    // A page's hashes extend the trailing script-src directive of the base policy.
    EXPECT_THAT(*response.content_security_policy,
                testing::EndsWith(std::string("; script-src 'self' ") + shell_hash + " 'sha256-page'"));
}

TEST(AssetServer, SendsOtherFilesUnchangedUnderTheBasePolicy) {
    const TestTable table{{"/index.html", "x"}, {"/a.js", "const n = '__QUORVANE_SCRIPT_NONCE__';"}};
    const auto response = make_asset_server(table.assets(), base_policy)("/a.js");
    EXPECT_EQ(body_of(response), "const n = '__QUORVANE_SCRIPT_NONCE__';");
    // Non-page files carry the base policy unchanged, and placeholder text in them is left as it
    // is.
    EXPECT_EQ(response.content_security_policy, base_policy);
}

TEST(AssetServer, AnswersEmptyWhenEvenTheEntryPageIsMissing) {
    const TestTable table{{"/a.js", "x"}};
    const auto response = make_asset_server(table.assets(), base_policy)("/b.js");
    EXPECT_TRUE(response.body.empty());
    // With no entry page to fall back to, the answer is an empty text/plain body.
    EXPECT_EQ(response.content_type, "text/plain");
}

// --- The generated table -------------------------------------------------------------------------

const auto program_server = make_asset_server(base_policy, {shell_hash});

TEST(GeneratedTable, EveryEntryRoundTripsToItsBuiltFile) {
    // QV_EMBEDDED_WEB_DIST names the built web folder; every regular file under it maps to a key
    // of slash plus its generic relative path.
    const std::filesystem::path dist = QV_EMBEDDED_WEB_DIST;
    std::set<std::string> on_disk;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
        if (entry.is_regular_file()) on_disk.insert("/" + entry.path().lexically_relative(dist).generic_string());
    }
    std::set<std::string> embedded;
    const EmbeddedAssets assets{qv::config::embedded_table(), {}};
    for (const EmbeddedFile& file : assets.table) {
        embedded.insert(std::string(file.key));
        // substr(1) drops the key's leading slash to rebuild the path under dist.
        std::ifstream in(dist / std::string(file.key).substr(1), std::ios::binary);
        const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto bytes = assets.get(file.key);
        ASSERT_TRUE(bytes.has_value()) << file.key;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), expected) << file.key;
        EXPECT_TRUE(file.script_hashes.empty()) << file.key << ": our pages have no inline script";
    }
    // The table and the folder must hold the same set of files, neither more nor fewer.
    EXPECT_EQ(embedded, on_disk);
    EXPECT_TRUE(embedded.contains("/index.html"));
    EXPECT_TRUE(embedded.contains("/auth/callback.html"));
}

TEST(GeneratedTable, CallbackPageGetsExactlyOneStyleNonce) {
    const auto response = program_server("/auth/callback");
    const std::string page = body_of(response);
    ASSERT_TRUE(response.content_security_policy.has_value());
    const std::string& policy = *response.content_security_policy;

    // Captures the nonce from a style-src directive that either ends the policy or is followed by
    // a semicolon.
    const std::regex style_src("style-src 'self' 'nonce-([A-Za-z0-9+/=]+)'(;|$)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(policy, match, style_src)) << policy;
    const std::string nonce = match[1];
    // The page's style tag must carry the same nonce the policy holds, so the placeholder was
    // replaced with that value.
    EXPECT_THAT(page, HasSubstr("<style nonce=\"" + nonce + "\">"));
    EXPECT_THAT(page, testing::Not(HasSubstr("__QUORVANE_STYLE_NONCE__")));
    EXPECT_THAT(page, HasSubstr("Unsupported Callback"));
    EXPECT_THAT(policy, HasSubstr(std::string("script-src 'self' ") + shell_hash));

    // A fresh value for every response.
    const auto again = program_server("/auth/callback.html");
    EXPECT_THAT(*again.content_security_policy, testing::Not(HasSubstr(nonce)));
}

TEST(GeneratedTable, EntryPageHasNoStyleSrcAndAdmitsTheShellScript) {
    // Every form of the root, plus a missing file, reaches the entry page.
    for (const char* path : {"/", "", "/index.html", "/index.html/", "/no/such/file.png"}) {
        const auto response = program_server(path);
        EXPECT_EQ(response.content_type, "text/html") << path;
        ASSERT_TRUE(response.content_security_policy.has_value());
        // The entry page gets exactly the base policy with the shell hash appended, so no
        // style-src is added and no page-own hash appears.
        EXPECT_EQ(*response.content_security_policy, std::string(base_policy) + " " + shell_hash) << path;
        EXPECT_THAT(body_of(response), HasSubstr("<div id=\"root\"></div>")) << path;
    }
}

TEST(GeneratedTable, ServesTheThirdPartyNoticesWithReactsLicence) {
    const auto response = program_server("/THIRD_PARTY_LICENSES.txt");
    EXPECT_EQ(response.content_type, "text/plain");
    const std::string notices = body_of(response);
    // The leading newline and trailing space tie each name to a line start and a word end, so
    // react-dom cannot satisfy the react check.
    EXPECT_THAT(notices, HasSubstr("\nreact "));
    EXPECT_THAT(notices, HasSubstr("\nreact-dom "));
    EXPECT_THAT(notices, HasSubstr("Copyright (c) Meta Platforms, Inc. and affiliates."));
    // The workspace's own packages are not third-party.
    EXPECT_THAT(notices, testing::Not(HasSubstr("@quorvane/")));
}

}  // namespace
