#pragma once
// Minisign signatures of releases: the public key the program carries and the check of a
// downloaded file against a signature file made by `minisign -S`.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sodium/crypto_generichash_blake2b.h>

#include "runtime/result.hpp"

namespace qv::runtime::updater {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

/// The key from the text of a minisign public-key file (a comment line, then the Base64 of "Ed",
/// the key id and the Ed25519 key), read as `minisign -V -p` reads it: lines after the key line
/// are ignored.
Result<MinisignPublicKey> parse_public_key_file(std::string_view file);

/// The key from Base64 of that file's text, the form the configuration holds.
Result<MinisignPublicKey> parse_public_key_base64(std::string_view base64);

/// Checks `data` against the text of a minisign signature file: a prehashed (`ED`, BLAKE2b-512)
/// signature by `key`, and the global signature over it and the trusted comment. Legacy signatures
/// of the whole file (`Ed`) are refused: every release is signed prehashed. Answers the trusted
/// comment, which the signer vouches for together with the file.
Result<std::string> verify_signature(std::span<const std::uint8_t> data, std::string_view signature_file,
                                     const MinisignPublicKey& key);

/// The prehash a signature covers (BLAKE2b-512 of the file), taken piece by piece as the file
/// arrives, so a release is never held in memory whole.
inline constexpr std::size_t kPrehashBytes = 64;
class Prehash {
public:
    Prehash();
    void update(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kPrehashBytes> finish();

private:
    crypto_generichash_blake2b_state state_{};
};

/// verify_signature for a file known by its prehash. The signature file is read as `minisign -V`
/// reads it, except that it refuses what no signer writes and minisign lets pass: a line its
/// buffer cuts short, a NUL or carriage return inside a line (the trusted comment included),
/// anything after the fourth line.
Result<std::string> verify_prehashed(std::span<const std::uint8_t, kPrehashBytes> digest,
                                     std::string_view signature_file, const MinisignPublicKey& key);

/// Base64 (standard alphabet, padded) to bytes; an error for anything else.
Result<std::string> decode_base64(std::string_view text);

}  // namespace qv::runtime::updater
