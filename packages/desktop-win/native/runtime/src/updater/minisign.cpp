#include "runtime/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

namespace qv::runtime::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;  // 64

/// minisign reads its files line by line into buffers of fixed sizes (C's fgets): a line longer
/// than its buffer is cut there, and the rest is read as the next line. These are its sizes (those
/// of Debian's minisign 0.11, which signs the releases).
constexpr std::size_t kCommentBuffer = 1024;
constexpr std::size_t kTrustedCommentBuffer = 4096;
/// Base64 of `bytes` bytes, its line end and the terminating NUL, as minisign sizes the buffer.
constexpr std::size_t base64_buffer(std::size_t bytes) { return (bytes + 2) / 3 * 4 + 1 + 2; }

/// Reads a text as fgets does, one buffer of `size` bytes at a time.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    /// The next piece: up to and including a line feed, at most `size` - 1 bytes; none at the end.
    std::optional<std::string_view> next(std::size_t size) {
        if (text_.empty()) return std::nullopt;
        const std::size_t feed = text_.find('\n');
        const std::size_t length = std::min(feed == std::string_view::npos ? text_.size() : feed + 1, size - 1);
        const std::string_view piece = text_.substr(0, length);
        text_.remove_prefix(length);
        return piece;
    }
    bool at_end() const { return text_.empty(); }

private:
    std::string_view text_;
};

/// The piece as minisign then reads it: up to its first NUL, carriage return or line feed.
std::string_view as_read(std::string_view piece) {
    return piece.substr(0, piece.find_first_of(std::string_view("\0\r\n", 3)));
}

/// Whether the piece is a whole line: its text, then a line feed (after a carriage return, or
/// not), or the end of the file; no NUL or carriage return inside.
bool whole_line(std::string_view piece, bool last) {
    if (piece.ends_with('\n')) piece.remove_suffix(1);
    else if (!last) return false;
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    return piece.find_first_of(std::string_view("\0\r", 2)) == std::string_view::npos;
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
    // As `minisign -V -p` reads it: a first line of anything (its comment), the key line, and
    // whatever follows ignored; the key is the key line up to its first NUL or line end.
    LineReader reader(file);
    const auto comment = reader.next(kCommentBuffer);
    const auto line = reader.next(base64_buffer(2 + 8 + 32));
    if (!comment || !line)
        return fail("The update key is not a minisign public key: it must be a comment line and a key line");
    auto decoded = decode_base64(as_read(*line));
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
    Prehash hash;
    hash.update(data);
    return verify_prehashed(hash.finish(), signature_file, key);
}

Prehash::Prehash() {
    // Hashing works whether or not the library starts; a failed start is reported where the
    // signature is checked.
    [[maybe_unused]] const int started = sodium_init();
    crypto_generichash_init(&state_, nullptr, 0, kPrehashBytes);
}

void Prehash::update(std::span<const std::uint8_t> bytes) {
    crypto_generichash_update(&state_, bytes.data(), bytes.size());
}

std::array<std::uint8_t, kPrehashBytes> Prehash::finish() {
    std::array<std::uint8_t, kPrehashBytes> digest{};
    crypto_generichash_final(&state_, digest.data(), digest.size());
    return digest;
}

Result<std::string> verify_prehashed(std::span<const std::uint8_t, kPrehashBytes> digest,
                                     std::string_view signature_file, const MinisignPublicKey& key) {
    // Read as `minisign -V` reads it, refusing also what it lets pass but no signer writes: a
    // signature line cut short by its buffer, a NUL or carriage return inside one, lines after the
    // fourth (an untrusted comment is only read, not checked).
    LineReader reader(signature_file);
    const auto untrusted = reader.next(kCommentBuffer);
    const auto signature_line = reader.next(base64_buffer(2 + 8 + kSignatureBytes));
    const auto trusted = reader.next(kTrustedCommentBuffer);
    const auto global_line = reader.next(base64_buffer(kSignatureBytes));
    const std::string malformed = "The release's signature is not a minisign signature file";
    if (!untrusted || !signature_line || !trusted || !global_line || !reader.at_end()) return fail(malformed);
    if (!untrusted->ends_with('\n') || !whole_line(*signature_line, false) || !whole_line(*trusted, false) ||
        !whole_line(*global_line, true) || !untrusted->starts_with(kUntrusted) || !trusted->starts_with(kTrusted))
        return fail(malformed);
    auto signature = decode_base64(as_read(*signature_line));
    auto global = decode_base64(as_read(*global_line));
    if (!signature || signature->size() != 2 + 8 + kSignatureBytes || !global || global->size() != kSignatureBytes)
        return fail(malformed);
    const auto* sig = reinterpret_cast<const std::uint8_t*>(signature->data());

    if (signature->starts_with("Ed"))
        return fail("The release is signed without prehashing (legacy minisign), which is not accepted");
    if (!signature->starts_with("ED")) return fail("The release's signature uses an unknown algorithm");
    const std::span<const std::uint8_t> key_id(sig + 2, 8);
    if (!std::equal(key_id.begin(), key_id.end(), key.key_id.begin()))
        return fail("The release is signed by another key (" + hex(key_id) + ") than the program trusts (" +
                    hex(key.key_id) + ")");

    const std::uint8_t* ed25519 = sig + 10;
    if (crypto_sign_verify_detached(ed25519, digest.data(), digest.size(), key.key.data()) != 0)
        return fail("The release's signature does not match the downloaded file");

    // The trusted comment is signed together with the file's signature.
    const std::string_view comment = as_read(trusted->substr(kTrusted.size()));
    std::vector<std::uint8_t> signed_comment(ed25519, ed25519 + kSignatureBytes);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(reinterpret_cast<const std::uint8_t*>(global->data()), signed_comment.data(),
                                    signed_comment.size(), key.key.data()) != 0)
        return fail("The release's trusted comment does not match its signature");
    return std::string(comment);
}

}  // namespace qv::runtime::updater
