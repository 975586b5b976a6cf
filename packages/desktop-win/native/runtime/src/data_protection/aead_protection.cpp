/*
 * Encrypts and decrypts small blobs with XChaCha20-Poly1305 from libsodium, using a key held by a
 * KeyHome and tying each blob to a scope. protect fetches or creates the key, draws a fresh random
 * nonce and writes version byte, nonce and sealed text into one buffer. unprotect reads that
 * layout back and only looks the key up, never creating one. The authentication tag rejects a blob
 * made for another scope or key, or changed since. The scope's associated data is built once at
 * construction and used in both directions.
 */
#include "runtime/data_protection/aead_protection.hpp"

#include <sodium.h>

namespace qv::runtime {
namespace {

constexpr std::uint8_t format_version = 1;
constexpr std::size_t nonce_size = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tag_size = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Blob layout is one version byte, the nonce, then ciphertext plus tag, so 5 plain bytes become 1
// + 24 + 5 + 16 = 46 bytes.
constexpr std::size_t header_size = 1 + nonce_size;
static_assert(SecretKey::size == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

class AeadProtection final : public DataProtection {
public:
    AeadProtection(std::shared_ptr<KeyHome> key_home, const ProtectionScope& scope)
        : key_home_(std::move(key_home)), associated_data_(associated_data_for(scope)) {}

    std::expected<Bytes, std::string> protect(std::span<const std::uint8_t> plain) override {
        if (sodium_init() < 0) return std::unexpected("the encryption library could not be initialised");
        auto key = key_home_->find_or_create_key();
        if (!key) return std::unexpected(key.error());

        Bytes blob(header_size + plain.size() + tag_size);
        blob[0] = format_version;
        randombytes_buf(blob.data() + 1, nonce_size);
        crypto_aead_xchacha20poly1305_ietf_encrypt(blob.data() + header_size, nullptr, plain.data(), plain.size(),
                                                   associated_data_.data(), associated_data_.size(), nullptr,
                                                   blob.data() + 1, key->bytes().data());
        return blob;
    }

    std::expected<Bytes, std::string> unprotect(std::span<const std::uint8_t> blob) override {
        if (sodium_init() < 0) return std::unexpected("the encryption library could not be initialised");
        // A blob shorter than header plus tag cannot hold even an empty plaintext, and this check
        // keeps the size subtraction below from wrapping.
        if (blob.size() < header_size + tag_size) return std::unexpected("the data is too short to be protected data");
        if (blob[0] != format_version)
            return std::unexpected("the data has an unknown format version (" + std::to_string(blob[0]) + ")");
        auto key = key_home_->find_key();
        if (!key) return std::unexpected(key.error());
        // find_key reports a failed lookup through the outer result and a missing key as an empty
        // inner value.
        if (!*key) return std::unexpected("no data-protection key is stored for this user");

        Bytes plain(blob.size() - header_size - tag_size);
        const auto sealed = blob.subspan(header_size);
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), nullptr, nullptr, sealed.data(), sealed.size(),
                                                       associated_data_.data(), associated_data_.size(),
                                                       blob.data() + 1, (*key)->bytes().data()) != 0)
            return std::unexpected("the data was protected for another user, application or key, or has been altered");
        return plain;
    }

private:
    // Built from the version byte, the application name, a NUL and the user number in decimal. The
    // NUL keeps application "x1" with user 23 apart from application "x" with user 123.
    static Bytes associated_data_for(const ProtectionScope& scope) {
        const std::string text = static_cast<char>(format_version) + scope.application + '\0' +
                                 std::to_string(scope.user);
        return Bytes(text.begin(), text.end());
    }

    std::shared_ptr<KeyHome> key_home_;
    const Bytes associated_data_;
};

}  // namespace

std::unique_ptr<DataProtection> make_aead_protection(std::shared_ptr<KeyHome> key_home, const ProtectionScope& scope) {
    return std::make_unique<AeadProtection>(std::move(key_home), scope);
}

}  // namespace qv::runtime
