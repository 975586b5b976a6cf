#include "runtime/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <ranges>
#include <string>
#include <vector>

namespace qv::runtime::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;  // 64

/// The file's lines without their line ends ("\n" or "\r\n"); a last line without an end counts.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string hex(std::span<const std::uint8_t> bytes) {
    // minisign prints key ids as one little-endian 64-bit number.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes | std::views::reverse) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    if (sodium_init() < 0) return fail("the signature library could not be initialised");
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return fail("not Base64");
    bytes.resize(length);
    return bytes;
}

Result<MinisignPublicKey> parse_public_key_file(std::string_view file) {
    const auto lines = lines_of(file);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        return fail("The update key is not a minisign public key: it must be a comment line and a key line");
    auto decoded = decode_base64(lines[1]);
    if (!decoded || decoded->size() != 2 + 8 + 32 || !decoded->starts_with("Ed"))
        return fail("The update key is not a minisign public key: its key line is not an Ed25519 key");
    MinisignPublicKey key;
    std::copy_n(decoded->begin() + 2, 8, key.key_id.begin());
    std::copy_n(decoded->begin() + 10, 32, key.key.begin());
    return key;
}

Result<MinisignPublicKey> parse_public_key_base64(std::string_view base64) {
    auto file = decode_base64(base64);
    if (!file) return fail("The update key is not a minisign public key: it is not Base64");
    return parse_public_key_file(*file);
}

Result<std::string> verify_signature(std::span<const std::uint8_t> data, std::string_view signature_file,
                                     const MinisignPublicKey& key) {
    const auto lines = lines_of(signature_file);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return fail("The release's signature is not a minisign signature file");
    auto signature = decode_base64(lines[1]);
    auto global = decode_base64(lines[3]);
    if (!signature || signature->size() != 2 + 8 + kSignatureBytes || !global || global->size() != kSignatureBytes)
        return fail("The release's signature is not a minisign signature file");
    const auto* sig = reinterpret_cast<const std::uint8_t*>(signature->data());

    if (signature->starts_with("Ed"))
        return fail("The release is signed without prehashing (legacy minisign), which is not accepted");
    if (!signature->starts_with("ED")) return fail("The release's signature uses an unknown algorithm");
    const std::span<const std::uint8_t> key_id(sig + 2, 8);
    if (!std::equal(key_id.begin(), key_id.end(), key.key_id.begin()))
        return fail("The release is signed by another key (" + hex(key_id) + ") than the program trusts (" +
                    hex(key.key_id) + ")");

    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    const std::uint8_t* ed25519 = sig + 10;
    if (crypto_sign_verify_detached(ed25519, digest.data(), digest.size(), key.key.data()) != 0)
        return fail("The release's signature does not match the downloaded file");

    // The trusted comment is signed together with the file's signature.
    const std::string_view comment = lines[2].substr(kTrusted.size());
    std::vector<std::uint8_t> signed_comment(ed25519, ed25519 + kSignatureBytes);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(reinterpret_cast<const std::uint8_t*>(global->data()), signed_comment.data(),
                                    signed_comment.size(), key.key.data()) != 0)
        return fail("The release's trusted comment does not match its signature");
    return std::string(comment);
}

}  // namespace qv::runtime::updater
