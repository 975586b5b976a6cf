// The updater: minisign signatures made by Debian's minisign with a throwaway key pair, the release
// manifest, and the plugin as pages reach it, against a real HTTP server on 127.0.0.1 and a stand-in
// program file whose bytes must stay as they were whenever an update is refused.

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "runtime/app.hpp"
#include "runtime/updater/manifest.hpp"
#include "runtime/updater/minisign.hpp"
#include "runtime/updater/plugin.hpp"
#include "support/fake_backend.hpp"
#include "support/http_server.hpp"
#include "support/temp_folder.hpp"

namespace {

using qv::runtime::Json;
using qv::test::HttpAnswer;
namespace updater = qv::runtime::updater;
namespace fs = std::filesystem;

// Reads in binary mode so carriage returns and NUL bytes come back exactly as written, which the
// signature cases with Windows line ends and embedded NULs depend on.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates first, so a file rewritten in a loop never keeps a tail from a longer earlier write.
void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// sodium's encoded length counts a terminating NUL, which the resize drops: 3 bytes give an
// encoded length of 5 and a 4-character text. The original, padded alphabet is the one the
// updater's key and manifest parsers are fed.
std::string base64(std::string_view bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

// Input comes from /dev/null, so a command that would prompt fails instead of hanging; a nonzero
// exit status fails the test, but the assertion returns only from this helper, so the caller
// carries on.
void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " </dev/null >/dev/null 2>&1").c_str()), 0) << command;
}

/// A key pair made by minisign in a folder of its own.
struct MinisignKey {
    // Holds key.pub, key.sec and out.minisig, the signature file that every sign call writes.
    fs::path folder;
    // -G makes a new pair and -W leaves the secret key without a password, so signing below needs
    // no input.
    explicit MinisignKey(fs::path where) : folder(std::move(where)) {
        fs::create_directories(folder);
        run(std::string(QV_MINISIGN) + " -G -W -p " + (folder / "key.pub").string() + " -s " +
            (folder / "key.sec").string());
    }
    // The two-line public-key file: a comment line, then the key line.
    std::string public_file() const { return read_text(folder / "key.pub"); }
    /// The signature file of `file`'s bytes, as minisign writes it.
    std::string sign(const fs::path& file, const std::string& comment = "release", bool legacy = false) const {
        // Every call writes the same out.minisig, so its text is read back before the next call
        // overwrites it.
        const fs::path signature = folder / "out.minisig";
        // legacy adds -l, signing without prehashing; the trusted comment is single-quoted so
        // spaces and tabs reach minisign as one argument.
        run(std::string(QV_MINISIGN) + " -S" + (legacy ? " -l" : "") + " -s " + (folder / "key.sec").string() +
            " -t '" + comment + "' -x " + signature.string() + " -m " + file.string());
        return read_text(signature);
    }
};

// A view of the text's own bytes, valid only while the text lives.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Two key pairs in folders of their own, one trusted and one not, and a release file of 100,016
// bytes (16 of text, 100,000 of x) so a change deep inside it must be caught.
struct Signatures : ::testing::Test {
    qv::test::TempFolder temp;
    MinisignKey trusted{temp.path() / "trusted"};
    MinisignKey other{temp.path() / "other"};
    fs::path release = temp.path() / "release";
    std::string content = "the new program\n" + std::string(100000, 'x');
    updater::MinisignPublicKey key;

    // The key is parsed from the Base64 of the whole public-key file, the form the plugin's pubkey
    // setting takes; a failed parse ends the test before its body runs.
    void SetUp() override {
        write_text(release, content);
        auto parsed = updater::parse_public_key_base64(base64(trusted.public_file()));
        ASSERT_TRUE(parsed) << parsed.error();
        key = *parsed;
    }
};

// On success verify_signature yields the trusted comment, tab included, exactly as it was signed.
TEST_F(Signatures, AReleaseSignedByTheTrustedKeyVerifies) {
    const std::string signature = trusted.sign(release, "timestamp:1765700000\tfile:quorvane");
    EXPECT_EQ(updater::verify_signature(bytes_of(content), signature, key), "timestamp:1765700000\tfile:quorvane");
    // A signature file written with Windows line ends reads the same.
    std::string crlf;
    // Turns each LF into CRLF and leaves every other byte as it is.
    for (char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(updater::verify_signature(bytes_of(content), crlf, key));
}

TEST_F(Signatures, EachForgeryIsRefusedWithItsReason) {
    const std::string good = trusted.sign(release, "release 1.0.4");
    std::string tampered = content;
    // Flips the lowest bit of byte 5,000, so only a check over the whole file can catch it.
    tampered[5000] ^= 1;
    std::string edited_comment = good;
    // Both comments are 13 bytes long, so only the comment's content changes, not the file's
    // shape.
    edited_comment.replace(edited_comment.find("release 1.0.4"), 13, "release 9.9.9");
    std::string swapped_key_id = other.sign(release);
    // Keeps the other key's signature unaltered before swapped_key_id is rewritten below.
    const std::string other_key = swapped_key_id;
    // Another key's signature relabelled with the trusted key id: the key id alone proves nothing.
    {
        auto lines = swapped_key_id;
        // The second line is the signature's Base64; start and end bound it without its newline.
        const auto start = lines.find('\n') + 1;
        const auto end = lines.find('\n', start);
        // In both the decoded signature and the decoded key, bytes 2 to 9 follow a two-byte
        // algorithm tag and are the key id, which the replace below copies from the trusted key.
        auto raw = *updater::decode_base64(lines.substr(start, end - start));
        auto trusted_raw =
            *updater::decode_base64(trusted.public_file().substr(trusted.public_file().find('\n') + 1, 56));
        raw.replace(2, 8, trusted_raw.substr(2, 8));
        // Re-encoded in place, the forged signature now names the trusted key, so it reaches the
        // cryptographic check and fails there, as the relabelled case expects.
        swapped_key_id = lines.substr(0, start) + base64(raw) + lines.substr(end);
    }
    // Signed with -l, without prehashing.
    const std::string legacy = trusted.sign(release, "old", true);

    struct Case {
        std::string name, data, signature, error;
    };
    // Each forgery is expected to fail with one fixed message. The megabytes case is 3 << 20,
    // 3,145,728 bytes of 'A'; the three-lines case keeps the file only up to its trusted-comment
    // line.
    const std::vector<Case> cases = {
        {"tampered file", tampered, good, "The release's signature does not match the downloaded file"},
        {"edited trusted comment", content, edited_comment,
         "The release's trusted comment does not match its signature"},
        {"relabelled key id", content, swapped_key_id, "The release's signature does not match the downloaded file"},
        {"legacy signature", content, legacy,
         "The release is signed without prehashing (legacy minisign), which is not accepted"},
        {"empty", content, "", "The release's signature is not a minisign signature file"},
        {"three lines", content, good.substr(0, good.rfind("trusted comment")),
         "The release's signature is not a minisign signature file"},
        {"not Base64", content, "untrusted comment: x\n!!!!\ntrusted comment: y\nAAAA\n",
         "The release's signature is not a minisign signature file"},
        {"a public key", content, trusted.public_file(), "The release's signature is not a minisign signature file"},
        {"megabytes", content, std::string(3 << 20, 'A'), "The release's signature is not a minisign signature file"},
    };
    // ASSERT_FALSE ends the loop at the first case that wrongly verifies; the case name says
    // which.
    for (const auto& c : cases) {
        auto outcome = updater::verify_signature(bytes_of(c.data), c.signature, key);
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.error(), c.error) << c.name;
    }
    // Only the opening of this message is fixed, so just its prefix is checked.
    auto foreign = updater::verify_signature(bytes_of(content), other_key, key);
    ASSERT_FALSE(foreign);
    EXPECT_TRUE(foreign.error().starts_with("The release is signed by another key (")) << foreign.error();
}

/// Whether Debian's `minisign -V` accepts `signature` for `file` with the public-key file `key`.
bool minisign_accepts(const fs::path& folder, const fs::path& file, std::string_view signature, std::string_view key) {
    // Both candidate files are overwritten on every call, so one folder serves all cases.
    write_text(folder / "candidate.minisig", signature);
    write_text(folder / "candidate.pub", key);
    // -V verifies, -q quiets it; output is discarded and only the exit status counts.
    const std::string command = std::string(QV_MINISIGN) + " -V -q -p " + (folder / "candidate.pub").string() + " -m " +
                                file.string() + " -x " + (folder / "candidate.minisig").string() +
                                " </dev/null >/dev/null 2>&1";
    // std::system returns a wait status, which is zero only when minisign exited with 0.
    return std::system(command.c_str()) == 0;
}

/// `text` with its line `index` (from 0) replaced by `line`.
std::string with_line(std::string_view text, std::size_t index, std::string_view line) {
    // Moves start past index newlines: index 2 lands on the third line.
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    // end is the newline that closes the line, so that newline and all after it are kept.
    const std::size_t end = text.find('\n', start);
    return std::string(text.substr(0, start)) + std::string(line) + std::string(text.substr(end));
}

// For each case the minisign column is what the minisign binary does and the here column is what
// verify_signature must do. They differ only for a trusted comment cut at a carriage return and
// for a fifth line, which minisign accepts and the updater refuses.
TEST_F(Signatures, SignatureFilesAreReadAsMinisignReadsThemAndOnlyRefusedBeyondItWhereThatIsSafer) {
    const std::string good = trusted.sign(release, "quorvane 1.0.4 linux-x86_64");
    const std::string key_file = trusted.public_file();
    std::string crlf;
    for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The prefix is 19 bytes, so 1,003, 1,004 and 4,981 more bytes make lines of 1,022, 1,023 and
    // 5,000.
    const std::string untrusted_prefix = "untrusted comment: ";
    // minisign reads a trusted comment up to a carriage return, as if the line ended there.
    const std::string cut_at_cr = with_line(good, 2, "trusted comment: quorvane 1.0.4 linux-x86_64\rmore");
    // The explicit length of 49 keeps the NUL: 17 bytes of prefix, 27 of comment, the NUL and 4
    // more.
    const std::string cut_at_nul =
        with_line(good, 2, std::string("trusted comment: quorvane 1.0.4 linux-x86_64\0more", 49));
    // The longest trusted comment minisign signs (its line fills a 4096-byte buffer), and that line
    // one byte longer.
    const std::string longest = trusted.sign(release, std::string(4096 - 1 - 17 - 1, 'c'));
    // 4,078 c's: the same line, one byte longer.
    const std::string too_long = with_line(longest, 2, "trusted comment: " + std::string(4096 - 17 - 1, 'c'));

    struct Case {
        std::string name, signature;
        bool minisign, here;
    };
    // Each case lists whether minisign accepts the signature, then whether the updater must.
    const std::vector<Case> cases = {
        {"as minisign wrote it", good, true, true},
        {"Windows line ends", crlf, true, true},
        {"an untrusted comment line of 1,022 bytes", with_line(good, 0, untrusted_prefix + std::string(1003, 'u')),
         true, true},
        {"an untrusted comment line of 1,023 bytes", with_line(good, 0, untrusted_prefix + std::string(1004, 'u')),
         false, false},
        {"an untrusted comment line of 5,000 bytes", with_line(good, 0, untrusted_prefix + std::string(4981, 'u')),
         false, false},
        {"an untrusted comment with a carriage return", with_line(good, 0, untrusted_prefix + "a\rb"), true, true},
        {"no untrusted comment", with_line(good, 0, "comment: x"), false, false},
        {"a trusted comment cut at a carriage return", cut_at_cr, true, false},
        {"a trusted comment with a NUL", cut_at_nul, false, false},
        {"the longest trusted comment", longest, true, true},
        {"a trusted comment one byte too long", too_long, false, false},
        {"a fifth line", good + "fifth\n", true, false},
        {"no line end at the end", good.substr(0, good.size() - 1), true, true},
        {"no global signature", good.substr(0, good.rfind('\n', good.size() - 2) + 1), false, false},
        {"a blank before the signature", with_line(good, 1, " " + good.substr(good.find('\n') + 1, 100)), false, false},
    };
    // minisign runs once per case against the same release and key file the updater is checked
    // with.
    for (const auto& c : cases) {
        EXPECT_EQ(minisign_accepts(temp.path(), release, c.signature, key_file), c.minisign) << c.name;
        EXPECT_EQ(static_cast<bool>(updater::verify_signature(bytes_of(content), c.signature, key)), c.here) << c.name;
    }
}

// Whether each key file parses is taken from minisign itself rather than fixed here; the parser
// must agree with it case by case.
TEST_F(Signatures, PublicKeyFilesAreReadAsMinisignReadsThem) {
    // scripts/release.sh checks each release with `minisign -V -p` against the key file the program
    // carries: every key file it accepts, the program accepts.
    const std::string good = trusted.sign(release, "quorvane 1.0.4 linux-x86_64");
    const std::string key_file = trusted.public_file();
    // The key line alone: the 56 characters after the first newline.
    const std::string key_line = key_file.substr(key_file.find('\n') + 1, 56);
    // Variants of the key file: extra or missing line ends, other first lines, first lines of
    // 1,022 and 1,023 bytes, a cut key line and a leading blank.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"as minisign wrote it", key_file},
        {"a third line", key_file + "a third line\n"},
        {"Windows line ends", "untrusted comment: k\r\n" + key_line + "\r\n"},
        {"any first line", "my release key\n" + key_line + "\n"},
        {"no line end at the end", "untrusted comment: k\n" + key_line},
        {"a first line of 1,022 bytes", std::string(1022, 'k') + "\n" + key_line + "\n"},
        {"a first line of 1,023 bytes", std::string(1023, 'k') + "\n" + key_line + "\n"},
        {"one line", key_line + "\n"},
        {"a cut key line", "untrusted comment: k\n" + key_line.substr(0, 40) + "\n"},
        {"a blank before the key", "untrusted comment: k\n " + key_line + "\n"},
    };
    for (const auto& [name, file] : files) {
        const bool minisign = minisign_accepts(temp.path(), release, good, file);
        auto parsed = updater::parse_public_key_file(file);
        EXPECT_EQ(static_cast<bool>(parsed), minisign) << name;
        // A key that parses must also verify the good signature, so a parse that yields a wrong
        // key is caught.
        if (parsed) {
            EXPECT_TRUE(updater::verify_signature(bytes_of(content), good, *parsed)) << name;
        }
    }
}

// A fixed Base64 public-key file must parse; an empty text, a non-Base64 text and a one-line file
// must not.
TEST(UpdaterKey, TheProductionKeyParsesAndBrokenKeysAreRefused) {
    EXPECT_TRUE(updater::parse_public_key_base64(
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjkxMDg0QkI1NEIzMEFDQQpSV1RLQ3JOVXU0UVFhVHpXS1Jm"
        "b0V3YjNMSi9QRThVaVBKYWU3dFhHRHFpemx3VnYxcEJSMm0yYQo="));
    for (std::string_view broken : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK" /* one line */})
        EXPECT_FALSE(updater::parse_public_key_base64(broken)) << broken;
}

// Exactly three dot-separated decimal numbers. Leading zeros, prefixes, suffixes, missing or extra
// parts, blanks and a number too large for its field are refused.
TEST(UpdaterManifest, VersionsAreMajorMinorPatchOnly) {
    EXPECT_EQ(updater::parse_version("1.0.4"), (qv::runtime::SemanticVersion{1, 0, 4}));
    EXPECT_EQ(updater::parse_version("10.20.300"), (qv::runtime::SemanticVersion{10, 20, 300}));
    for (std::string_view bad : {"", "1", "1.0", "1.0.4.1", "v1.0.4", "1.0.04", "1.0.4-beta", "1..4", "1.0.x", " 1.0.4",
                                 "99999999999999999999.0.0"})
        EXPECT_FALSE(updater::parse_version(bad)) << bad;
}

// sig is a four-line signature text in Base64, as manifests carry it; with() wraps one
// linux-x86_64 entry in a manifest whose version is 1.0.4.
TEST(UpdaterManifest, EachFaultIsNamed) {
    const std::string sig = base64("untrusted comment: s\nAA\ntrusted comment: t\nAA\n");
    // Only the linux-x86_64 entry varies, so each case isolates one fault of that entry.
    const auto with = [&](const std::string& platform_entry) {
        return R"({"version":"1.0.4","platforms":{"linux-x86_64":)" + platform_entry + "}}";
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<html>not json</html>", "The release manifest is not JSON"},
        {"[1,2]", "The release manifest is not a JSON object"},
        {R"({"platforms":{}})", "The release manifest has no \"version\""},
        {R"({"version":104,"platforms":{}})", "The release manifest's \"version\" is not text"},
        {R"({"version":"1.0.4-rc1","platforms":{}})",
         "The release manifest's version \"1.0.4-rc1\" is not of the form major.minor.patch"},
        {R"({"version":"1.0.4"})", "The release manifest has no \"platforms\" object"},
        {R"({"version":"1.0.4","platforms":{"windows-x86_64":{}}})",
         "The release manifest offers nothing for linux-x86_64"},
        {with(R"({"signature":")" + sig + "\"}"), "The release manifest has no \"url\" of linux-x86_64"},
        {with(R"({"url":"https://x/q"})"), "The release manifest has no \"signature\" of linux-x86_64"},
        {with(R"({"url":["https://x/q"],"signature":")" + sig + "\"}"),
         "The release manifest's \"url\" of linux-x86_64 is not text"},
        {with(R"({"url":"https://x/q","signature":"%%%"})"),
         "The release manifest's \"signature\" of linux-x86_64 is not Base64"},
        {R"({"version":"1.0.4","notes":7,"platforms":{}})", "The release manifest's \"notes\" is not text"},
    };
    // Every body must fail with exactly its listed message.
    for (const auto& [body, error] : cases) {
        auto parsed = updater::parse_manifest(body, updater::kLinuxPlatform);
        ASSERT_FALSE(parsed) << body;
        EXPECT_EQ(parsed.error(), error) << body;
    }
    // A whole entry parses: notes absent becomes empty, and the signature comes back decoded from
    // Base64.
    auto parsed =
        updater::parse_manifest(with(R"({"url":"https://x/q","signature":")" + sig + "\"}"), updater::kLinuxPlatform);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->url, "https://x/q");
    EXPECT_EQ(parsed->notes, "");
    EXPECT_EQ(parsed->signature, "untrusted comment: s\nAA\ntrusted comment: t\nAA\n");
}

/// The plugin in an application whose page is played by the test.
struct UpdaterPlugin : ::testing::Test {
    qv::test::TempFolder temp;
    MinisignKey trusted{temp.path() / "trusted"};
    MinisignKey other{temp.path() / "other"};
    qv::test::HttpServer server;
    fs::path program = temp.path() / "bin" / "quorvane";
    const std::string old_program = "#!/bin/sh\necho 1.0.3\n";
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::unique_ptr<qv::runtime::App> app;

    // Mode 0751 is set so that an install can be checked to keep it.
    void SetUp() override {
        fs::create_directories(program.parent_path());
        write_text(program, old_program);
        ::chmod(program.c_str(), 0751);
    }

    // The installed version is set to 1.0.3, the version offers are compared with. The feed
    // defaults to the test server, and a failed build assertion returns only from start.
    void start(updater::UpdaterOptions options = {}, const std::string& feed = "") {
        options.program_file = program;
        // The feed and the releases come from the test server on 127.0.0.1.
        options.feed.allow_loopback_http = true;
        options.release.allow_loopback_http = true;
        auto context = qv::test::fake_context();
        context.package.version = {1, 0, 3};
        context.config.plugins["updater"] = {{"endpoints", {feed.empty() ? server.url("/desktop/latest.json") : feed}},
                                             {"pubkey", base64(trusted.public_file())}};
        qv::runtime::Builder builder;
        builder.plugin(updater::updater_plugin(std::move(options)));
        auto built = std::move(builder).build(std::move(context), std::make_unique<qv::test::FakeBackend>(shell));
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
    }

    /// Publishes `content` as release `version`, signed by `by` (the trusted key unless given).
    void publish(const std::string& version, const std::string& content, const MinisignKey* by = nullptr,
                 HttpAnswer::Shape shape = HttpAnswer::Shape::whole) {
        // The file is written so minisign can sign it, and the server then serves exactly those
        // bytes; the trusted comment is the name, version and platform.
        const fs::path file = temp.path() / ("quorvane-" + version);
        write_text(file, content);
        const std::string signature = (by ? by : &trusted)->sign(file, "quorvane " + version + " linux-x86_64");
        publish_manifest(version, signature);
        server.set("/releases/quorvane", {200, content, shape});
    }

    // The signature goes into the manifest in Base64, as parse_manifest expects.
    Json manifest_of(const std::string& version, const std::string& signature) {
        return {{"version", version},
                {"notes", "Fixes"},
                {"pub_date", "2026-12-14T10:00:00Z"},
                {"platforms",
                 {{"linux-x86_64", {{"url", server.url("/releases/quorvane")}, {"signature", base64(signature)}}}}}};
    }

    // Replaces the feed's answer, so the next check sees only this version.
    void publish_manifest(const std::string& version, const std::string& signature) {
        server.set("/desktop/latest.json", {200, manifest_of(version, signature).dump()});
    }

    // Both go through the shell as a page's invoke would, so replies have the ok, value or error
    // form.
    Json check() { return shell->invoke("plugin:updater|check"); }
    Json install(const Json& rid) { return shell->invoke("plugin:updater|download_and_install", {{"rid", rid}}); }

    // Empty when the reply is ok or has no ok member, otherwise the reply's error text.
    std::string error_of(const Json& reply) { return reply.value("ok", true) ? "" : reply["error"].get<std::string>(); }
};

// The offer, the replaced bytes, the kept mode, the emptied folder and the download events are all
// checked in one install.
TEST_F(UpdaterPlugin, ANewerSignedReleaseIsOfferedAndReplacesTheProgramFileKeepingItsMode) {
    start();
    const std::string next = "#!/bin/sh\necho 1.0.4\n" + std::string(300000, '#');
    publish("1.0.4", next);
    // Listens for download events with handler 7 so their deliveries are recorded for the checks
    // at the end.
    ASSERT_EQ(shell->invoke("plugin:event|listen",
                            {{"event", updater::kDownloadEvent}, {"target", {{"kind", "Any"}}}, {"handler", 7}})["ok"],
              true);

    const Json offered = check();
    ASSERT_EQ(offered["ok"], true) << offered;
    const Json& update = offered["value"];
    EXPECT_EQ(update["version"], "1.0.4");
    EXPECT_EQ(update["currentVersion"], "1.0.3");
    EXPECT_EQ(update["date"], "2026-12-14T10:00:00Z");
    EXPECT_EQ(update["body"], "Fixes");
    EXPECT_EQ(update["rawJson"]["version"], "1.0.4");

    // A finished install replies ok with a null value.
    EXPECT_EQ(install(update["rid"]), (Json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(read_text(program), next);
    struct stat info{};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits; all must equal the old 0751.
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    // Nothing but the program is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(program.parent_path()), fs::directory_iterator()), 1);

    // The page heard the download start with its length, progress adding up to it, and its end.
    std::vector<std::string> kinds;
    // Sums the Progress chunk lengths, which must total the release's length.
    std::uint64_t received = 0;
    // take_deliveries drains what was delivered, in order.
    for (const auto& [label, delivery] : shell->take_deliveries()) {
        const Json payload = Json::parse(delivery)["event"]["payload"];
        kinds.push_back(payload["event"]);
        if (payload["event"] == "Started") {
            EXPECT_EQ(payload["data"]["contentLength"], next.size());
        }
        if (payload["event"] == "Progress") received += payload["data"]["chunkLength"].get<std::uint64_t>();
    }
    // At least Started, one Progress and Finished.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), "Started");
    EXPECT_EQ(kinds.back(), "Finished");
    EXPECT_EQ(received, next.size());
}

// Each publish replaces the last, so every version is checked alone; none may be offered or
// installed.
TEST_F(UpdaterPlugin, AnEqualOrOlderReleaseIsNotOffered) {
    start();
    for (const std::string version : {"1.0.3", "1.0.2", "0.9.99"}) {
        publish(version, "older");
        EXPECT_EQ(check(), (Json{{"ok", true}, {"value", nullptr}})) << version;
    }
    EXPECT_EQ(read_text(program), old_program);
}

// Short timeouts keep the endless download to about 2 s.
TEST_F(UpdaterPlugin, EveryRefusedReleaseLeavesTheProgramFileUntouched) {
    updater::UpdaterOptions options;
    options.release.timeout = std::chrono::seconds(2);
    options.release.stall_timeout = std::chrono::seconds(1);
    start(options);
    const std::string next = "#!/bin/sh\necho 1.0.4\n" + std::string(200000, '#');
    const fs::path signed_file = temp.path() / "signed";
    write_text(signed_file, next);
    const std::string good = trusted.sign(signed_file, "quorvane 1.0.4 linux-x86_64");
    // An older release, properly signed, that a feed offers under a newer version's name.
    const std::string older = trusted.sign(signed_file, "quorvane 1.0.2 linux-x86_64");
    std::string edited = good;
    // 14 is the length of the name plus 1.0.4; the replacement has the same length.
    edited.replace(edited.find("quorvane 1.0.4"), 14, "quorvane 9.9.9");
    std::string tampered = next;
    // Changes byte 1,000.
    tampered[1000] = '!';

    struct Case {
        std::string name, signature;
        HttpAnswer file;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"tampered file",
         good,
         {200, tampered},
         "The release's signature does not match the downloaded file; the update was not installed"},
        {"edited trusted comment",
         edited,
         {200, next},
         "The release's trusted comment does not match its signature; the update was not installed"},
        {"truncated download",
         good,
         {200, next, HttpAnswer::Shape::truncated},
         "The update could not be fetched: the transfer ended before the whole file arrived"},
        {"download that never ends",
         good,
         {200, next, HttpAnswer::Shape::endless},
         "The update could not be fetched: it did not arrive within 2 s, or nothing came for 1 s"},
        {"older release under a newer name",
         older,
         {200, next},
         "The release's signature vouches for \"quorvane 1.0.2 linux-x86_64\", not for \"quorvane 1.0.4 "
         "linux-x86_64\"; the update was not installed"},
        {"missing file", good, {404, "gone"}, "The update could not be fetched: the server answered HTTP 404"},
        {"signature of the wrong shape",
         "untrusted comment: x\nAAAA\n",
         {200, next},
         "The release's signature is not a minisign signature file; the update was not installed"},
    };
    // Manifest and file are republished before each check, so each case installs a fresh offer.
    for (const auto& c : cases) {
        publish_manifest("1.0.4", c.signature);
        server.set("/releases/quorvane", c.file);
        const Json offered = check();
        ASSERT_EQ(offered["ok"], true) << c.name << offered;
        EXPECT_EQ(error_of(install(offered["value"]["rid"])), c.error) << c.name;
        EXPECT_EQ(read_text(program), old_program) << c.name;
    }

    // A good signature by the untrusted key, refused with a message checked by its opening only.
    publish("1.0.4", next, &other);
    const Json offered = check();
    const std::string foreign = error_of(install(offered["value"]["rid"]));
    EXPECT_TRUE(foreign.starts_with("The release is signed by another key (")) << foreign;
    EXPECT_EQ(read_text(program), old_program);
    // No staged file is left beside the program either.
    EXPECT_EQ(std::distance(fs::directory_iterator(program.parent_path()), fs::directory_iterator()), 1);
}

// Only regular files named .quorvane.update- plus exactly six letters or digits are removed: five
// or seven characters, no leading dot, another name, a folder and a symlink all stay, even those
// with six characters.
TEST_F(UpdaterPlugin, WhatAnInterruptedUpdateLeftBesideTheProgramIsRemovedAtStart) {
    // A download cut short by a kill leaves its staged file; only files of exactly that shape go.
    const fs::path folder = program.parent_path();
    for (const std::string name : {".quorvane.update-a1B2c3", ".quorvane.update-zzzzzz"})
        write_text(folder / name, std::string(100000, 'x'));
    const std::vector<std::string> kept = {".quorvane.update-short", ".quorvane.update-abcdefg",
                                           "quorvane.update-abcdef", ".other.update-abcdef", "notes.txt"};
    for (const std::string& name : kept) write_text(folder / name, "kept");
    fs::create_directory(folder / ".quorvane.update-folder");
    fs::create_symlink(temp.path() / "elsewhere", folder / ".quorvane.update-linked");
    // Starting the plugin does the clean-up; no call is needed.
    start();
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({"quorvane", ".quorvane.update-folder", ".quorvane.update-linked"});
    EXPECT_EQ(left, expected);
}

// The endless answer means only a check before the download can reply with the folder's error.
TEST_F(UpdaterPlugin, AFolderThatCannotTakeTheReleaseIsFoundBeforeTheDownload) {
    // The release never arrives (an endless answer): only a refusal before the download answers
    // at once with the folder's error rather than the transfer's.
    updater::UpdaterOptions options;
    options.release.timeout = std::chrono::seconds(60);
    options.release.stall_timeout = std::chrono::seconds(60);
    start(options);
    publish("1.0.4", "a release longer than what the endless answer sends", nullptr, HttpAnswer::Shape::endless);
    const Json rid = check()["value"]["rid"];
    const std::string folder = program.parent_path().string();
    // Root writes anywhere a mode allows nothing; an immutable folder refuses even root.
    const bool root = ::getuid() == 0;
    // Root ignores the mode, so an immutable flag is needed; without one the test is skipped.
    if (root) {
        if (std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "this file system has no immutable folders";
    } else {
        // 0555 takes away write permission for the user running the test.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    const std::string error = error_of(install(rid));
    // Write access is restored before any assertion, so the temporary folder can still be removed.
    if (root) run("chattr -i '" + folder + "'");
    else ::chmod(folder.c_str(), 0755);
    // The message ends with the system's text and its number: 1 for the immutable folder, 13 for
    // the mode.
    EXPECT_EQ(error, "The update could not be installed in " + folder + ": " +
                         (root ? "Operation not permitted (os error 1)" : "Permission denied (os error 13)"));
    EXPECT_EQ(read_text(program), old_program);
}

// The feed limit is 64 << 10, 65,536 bytes, so the 1 MiB body overruns it.
TEST_F(UpdaterPlugin, ABadFeedIsAClearFailure) {
    updater::UpdaterOptions options;
    options.feed.max_bytes = 64 << 10;
    start(options);
    const std::vector<std::pair<HttpAnswer, std::string>> cases = {
        {{404, R"({"error":"No release is published"})"},
         "The update feed could not be fetched: the server answered HTTP 404"},
        {{200, "<html>"}, "The release manifest is not JSON"},
        {{200, R"({"version":"1.0.4"})"}, "The release manifest has no \"platforms\" object"},
        {{200, "[" + std::string(1 << 20, ' ') + "]"},
         "The update feed could not be fetched: it is larger than 65536 bytes"},
    };
    for (const auto& [answer, error] : cases) {
        // Each answer replaces the last on the same path.
        server.set("/desktop/latest.json", answer);
        EXPECT_EQ(error_of(check()), error) << answer.body.substr(0, 40);
    }
}

TEST_F(UpdaterPlugin, ADeeplyNestedManifestIsRefusedBeforeItIsParsed) {
    // A valid, newer manifest with one extra member nested 60,000 arrays deep (about 120 KB): the
    // check once handed it back whole and the reply was copied and printed recursively.
    start();
    // A newer, valid manifest whose signature is never used, since only the check runs.
    const std::string plain = manifest_of("1.0.4", "untrusted comment: s\nAA\ntrusted comment: t\nAA\n").dump();
    // Drops the closing brace and adds one member before a new one.
    const auto with_member = [&](const std::string& member) {
        return plain.substr(0, plain.size() - 1) + "," + member + "}";
    };
    // depth opening brackets, then as many closing ones.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    server.set("/desktop/latest.json", {200, with_member(R"("extra":)" + nested(60000))});
    EXPECT_EQ(error_of(check()), "The release manifest nests deeper than 64 levels");
    // Brackets inside texts are not nesting, and a manifest within the limit is offered whole.
    server.set("/desktop/latest.json",
               {200, with_member(R"("n":")" + std::string(1000, '[') + R"(","extra":)" + nested(63))});
    // 63 arrays inside the manifest's object make 64 levels, which must still be offered whole
    // with the texts unchanged.
    const Json offered = check();
    ASSERT_EQ(error_of(offered), "");
    EXPECT_EQ(offered["value"]["rawJson"]["n"], std::string(1000, '['));
    EXPECT_EQ(offered["value"]["rawJson"]["version"], "1.0.4");
}

TEST_F(UpdaterPlugin, AReleaseBuildFetchesOverHttpsOnly) {
    updater::UpdaterOptions options;
    // Default options leave plain http off for the feed, so an http feed is refused before any
    // fetch.
    start(options, "http://updates.example.com/desktop/latest.json");
    EXPECT_EQ(error_of(check()),
              "The update feed must be fetched over HTTPS, not from http://updates.example.com/desktop/latest.json");

    // The feed may come from the test stand-in, but a release it names over plain http is refused
    // when plain http is not allowed for releases.
    for (const auto& [url, allowed] :
         std::vector<std::pair<std::string, bool>>{{"https://updates.example.com/q", true},
                                                   {"http://127.0.0.1:47831/q", false},
                                                   {"http://127.0.0.1.example.com/q", false},
                                                   {"ftp://updates.example.com/q", false},
                                                   {"file:///usr/bin/quorvane", false},
                                                   {"HTTP://127.0.0.1/q", false}})
        EXPECT_EQ(static_cast<bool>(updater::check_transport(url, "The update", false)), allowed) << url;
    EXPECT_TRUE(updater::check_transport("http://127.0.0.1:47831/q", "The update", true));
    EXPECT_FALSE(updater::check_transport("http://127.0.0.1.example.com/q", "The update", true));
}

// Each check replaces the offer, and a rid that was never offered fails alike; an invoke with no
// rid fails on its arguments.
TEST_F(UpdaterPlugin, OnlyTheLatestOfferCanBeInstalledAndOnlyOnceAtATime) {
    updater::UpdaterOptions options;
    options.release.timeout = std::chrono::seconds(3);
    options.release.stall_timeout = std::chrono::seconds(2);
    start(options);
    publish("1.0.4", "first", nullptr);
    const Json first = check()["value"];
    // The endless answer keeps this release's download running long enough for the second install
    // below.
    publish("1.0.5", "second program, longer than what the endless answer sends", nullptr, HttpAnswer::Shape::endless);
    const Json second = check()["value"];
    EXPECT_EQ(error_of(install(first["rid"])), "This update is no longer offered: check for updates again");
    EXPECT_EQ(error_of(install(12345)), "This update is no longer offered: check for updates again");
    EXPECT_EQ(error_of(shell->invoke("plugin:updater|download_and_install", Json::object())),
              "invalid argument `rid` of command `plugin:updater|download_and_install`: missing required key");

    // A second start while the first download still runs is refused; the first then times out.
    auto running = std::async(std::launch::async, [&] { return install(second["rid"]); });
    // 300 ms lets the first install start its download before the second arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(error_of(install(second["rid"])), "An update is already being downloaded or installed");
    // The first install ends with its timeout or stall error, and the program stays as it was.
    EXPECT_NE(error_of(running.get()), "");
    EXPECT_EQ(read_text(program), old_program);
}

TEST_F(UpdaterPlugin, ADownloadEndsWithTheProgramRatherThanHoldingItUp) {
    updater::UpdaterOptions options;
    options.release.timeout = std::chrono::minutes(5);
    options.release.stall_timeout = std::chrono::minutes(5);
    start(options);
    publish("1.0.4", "a release longer than what the endless answer sends", nullptr, HttpAnswer::Shape::endless);
    const Json rid = check()["value"]["rid"];
    auto running = std::async(std::launch::async, [&] { return install(rid); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The test backend's loop returns at once, and the program's end must end the running download
    // rather than wait out five minutes.
    ASSERT_TRUE(app->run());  // the test backend's loop ends at once
    EXPECT_EQ(error_of(running.get()), "The update could not be fetched: the program is ending");
    EXPECT_EQ(read_text(program), old_program);
}

// Install refuses an offer that was not downloaded; download alone leaves the program file as it
// was.
TEST_F(UpdaterPlugin, DownloadThenInstallIsTheSameInTwoSteps) {
    start();
    publish("2.0.0", "two steps");
    const Json rid = check()["value"]["rid"];
    EXPECT_EQ(error_of(shell->invoke("plugin:updater|install", {{"rid", rid}})),
              "This update has not been downloaded: download it first");
    EXPECT_EQ(error_of(shell->invoke("plugin:updater|download", {{"rid", rid}})), "");
    EXPECT_EQ(read_text(program), old_program);
    EXPECT_EQ(error_of(shell->invoke("plugin:updater|install", {{"rid", rid}})), "");
    EXPECT_EQ(read_text(program), "two steps");
}

}  // namespace
