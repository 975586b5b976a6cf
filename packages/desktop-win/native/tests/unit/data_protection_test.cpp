/*
 * Exercises the AEAD data protection against an in-memory key home. A blob is one version byte, a
 * 24-byte nonce, the ciphertext and a 16-byte tag, and it must round-trip. Any changed byte, cut
 * or extended blob, or mismatched key, user id or application name fails with one shared message.
 * Blobs shorter than the overhead, and unknown versions, get their own errors. Unprotect must not
 * create a key, and a key-home failure surfaces unchanged from both protect and unprotect.
 */
#include "runtime/data_protection/aead_protection.hpp"

#include "support/memory_key_home.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace {

using qv::runtime::Bytes;
using qv::runtime::make_aead_protection;

constexpr const char* application = "com.quorvane.app";
// So a blob is always 41 bytes longer than its plaintext, and an empty plaintext gives a 41-byte
// blob.
constexpr std::size_t overhead = 1 + 24 + 16;  // version, nonce, tag
// One message for every authentication failure, so a wrong key, a wrong scope and a damaged byte
// cannot be told apart by the caller.
const std::string altered = "the data was protected for another user, application or key, or has been altered";

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

class AeadProtectionTest : public ::testing::Test {
protected:
    std::shared_ptr<qv::test::MemoryKeyHome> key_home = std::make_shared<qv::test::MemoryKeyHome>();
    std::unique_ptr<qv::runtime::DataProtection> protection =
        make_aead_protection(key_home, {application, ::geteuid()});

    // Records a test failure when protecting fails, but still returns an empty blob so the
    // caller's own checks run and fail visibly.
    Bytes protect(const Bytes& plain) {
        auto blob = protection->protect(plain);
        EXPECT_TRUE(blob.has_value()) << blob.error();
        return blob.value_or(Bytes{});
    }
};

TEST_F(AeadProtectionTest, RoundTripsAnyBytes) {
    Bytes every_byte(256);
    for (std::size_t i = 0; i < every_byte.size(); ++i) every_byte[i] = static_cast<std::uint8_t>(i);
    // Covers empty input, multi-byte UTF-8 text, each byte value once, and 1 MiB of a single byte.
    for (const Bytes& plain : {Bytes{}, bytes_of("token"), bytes_of("Zoë 日本 🎙️"), every_byte, Bytes(1 << 20, 0x7E)}) {
        SCOPED_TRACE(plain.size());
        const Bytes blob = protect(plain);
        EXPECT_EQ(blob.size(), plain.size() + overhead);
        auto back = protection->unprotect(blob);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, plain);
    }
}

TEST_F(AeadProtectionTest, BlobIsVersionedRandomisedAndHidesThePlaintext) {
    const Bytes plain = bytes_of("a readable session token");
    const Bytes first = protect(plain);
    const Bytes second = protect(plain);
    EXPECT_EQ(first[0], 1);
    EXPECT_NE(first, second);  // a fresh nonce every time
    // The plaintext must not appear anywhere in the blob as a contiguous run.
    EXPECT_TRUE(std::ranges::search(first, plain).empty());
}

TEST_F(AeadProtectionTest, EveryAlteredByteIsDetected) {
    const Bytes blob = protect(bytes_of("session"));
    // Starting at 1 leaves the version byte alone; changing that byte gives the unknown-version
    // error instead, which is checked below.
    for (std::size_t at = 1; at < blob.size(); ++at) {
        Bytes damaged = blob;
        // Flipping the top bit guarantees every byte changes.
        damaged[at] ^= 0x80;
        auto back = protection->unprotect(damaged);
        ASSERT_FALSE(back.has_value()) << "byte " << at;
        EXPECT_EQ(back.error(), altered) << "byte " << at;
    }
}

TEST_F(AeadProtectionTest, MalformedBlobsAreRefusedWithTheirCause) {
    const Bytes blob = protect(bytes_of("session"));
    Bytes other_version = blob;
    other_version[0] = 2;
    Bytes longer = blob;
    longer.push_back(0);
    struct Case {
        const char* name;
        Bytes blob;
        std::string error;
    };
    // The first three cases are under the 41-byte overhead: 0 bytes, the 25-byte version plus
    // nonce, and 40 bytes. The cut and extended blobs are long enough to reach decryption, so they
    // fail authentication like any other alteration.
    for (const Case& c :
         {Case{"empty", {}, "the data is too short to be protected data"},
          Case{"header only", Bytes(blob.begin(), blob.begin() + 25), "the data is too short to be protected data"},
          Case{"one short of a tag", Bytes(blob.begin(), blob.begin() + overhead - 1),
               "the data is too short to be protected data"},
          Case{"cut", Bytes(blob.begin(), blob.end() - 1), altered}, Case{"extended", longer, altered},
          Case{"unknown version", other_version, "the data has an unknown format version (2)"}}) {
        SCOPED_TRACE(c.name);
        auto back = protection->unprotect(c.blob);
        ASSERT_FALSE(back.has_value());
        EXPECT_EQ(back.error(), c.error);
    }
}

// Changing only the key, only the user id or only the application name makes the same blob fail
// authentication. A fresh instance with all three unchanged still reads it.
TEST_F(AeadProtectionTest, BlobIsBoundToKeyUserAndApplication) {
    const Bytes blob = protect(bytes_of("session"));
    auto other_key_home = std::make_shared<qv::test::MemoryKeyHome>();
    // The second key home must hold a key of its own. Otherwise that reader would fail with the
    // no-key error instead of the altered-data one.
    ASSERT_TRUE(other_key_home->find_or_create_key().has_value());
    struct Reader {
        const char* name;
        std::unique_ptr<qv::runtime::DataProtection> protection;
    };
    Reader readers[] = {
        {"another key", make_aead_protection(other_key_home, {application, ::geteuid()})},
        {"another user", make_aead_protection(key_home, {application, ::geteuid() + 1})},
        {"another application", make_aead_protection(key_home, {"com.quorvane.other", ::geteuid()})},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        auto back = reader.protection->unprotect(blob);
        ASSERT_FALSE(back.has_value());
        EXPECT_EQ(back.error(), altered);
    }
    auto same_scope = make_aead_protection(key_home, {application, ::geteuid()});
    EXPECT_TRUE(same_scope->unprotect(blob).has_value());  // a new instance, as after a restart
}

TEST_F(AeadProtectionTest, UnprotectNeverCreatesAKey) {
    // A well-formed 46-byte version-1 blob, given while the key home is still empty because this
    // test has protected nothing yet.
    Bytes foreign(overhead + 5, 0);
    foreign[0] = 1;
    auto back = protection->unprotect(foreign);
    ASSERT_FALSE(back.has_value());
    EXPECT_EQ(back.error(), "no data-protection key is stored for this user");
    EXPECT_FALSE(key_home->has_key());
}

// The blob is made first, so a key exists. The later key-home failure must still be what both
// directions report, and is not hidden by the key obtained earlier.
TEST_F(AeadProtectionTest, KeyHomeFailureIsTheErrorOfBothDirections) {
    const Bytes blob = protect(bytes_of("session"));
    key_home->fail_with("the Secret Service could not look up the key: locked");
    auto protected_now = protection->protect(bytes_of("x"));
    ASSERT_FALSE(protected_now.has_value());
    EXPECT_EQ(protected_now.error(), "the Secret Service could not look up the key: locked");
    auto back = protection->unprotect(blob);
    ASSERT_FALSE(back.has_value());
    EXPECT_EQ(back.error(), "the Secret Service could not look up the key: locked");
}

}  // namespace
