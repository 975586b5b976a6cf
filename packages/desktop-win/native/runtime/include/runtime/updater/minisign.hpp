#pragma once
// Minisign signatures of releases: the public key the program carries and the check of a
// downloaded file against a signature file made by `minisign -S`.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace qv::runtime::updater {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

/// The key from the text of a minisign public-key file (an untrusted comment line, then the Base64
/// of "Ed", the key id and the Ed25519 key).
Result<MinisignPublicKey> parse_public_key_file(std::string_view file);

/// The key from Base64 of that file's text, the form the configuration holds.
Result<MinisignPublicKey> parse_public_key_base64(std::string_view base64);

/// Checks `data` against the text of a minisign signature file: a prehashed (`ED`, BLAKE2b-512)
/// signature by `key`, and the global signature over it and the trusted comment. Legacy signatures
/// of the whole file (`Ed`) are refused: every release is signed prehashed. Answers the trusted
/// comment, which the signer vouches for together with the file.
Result<std::string> verify_signature(std::span<const std::uint8_t> data, std::string_view signature_file,
                                     const MinisignPublicKey& key);

/// Base64 (standard alphabet, padded) to bytes; an error for anything else.
Result<std::string> decode_base64(std::string_view text);

}  // namespace qv::runtime::updater
