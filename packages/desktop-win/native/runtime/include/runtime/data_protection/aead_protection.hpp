#pragma once
// Data protection by XChaCha20-Poly1305 with a key from a key home.
//
// Blob: one format-version byte, a random 24-byte nonce, then ciphertext with its 16-byte tag.
// The associated data binds each blob to the version, the application and the user id, so a
// blob of another application or another user fails even under the same key.

#include "runtime/data_protection.hpp"
#include "runtime/data_protection/key_home.hpp"

#include <memory>
#include <string>
#include <sys/types.h>

namespace qv::runtime {

struct ProtectionScope {
    std::string application;
    uid_t user;
};

std::unique_ptr<DataProtection> make_aead_protection(std::shared_ptr<KeyHome> key_home, const ProtectionScope& scope);

}  // namespace qv::runtime
