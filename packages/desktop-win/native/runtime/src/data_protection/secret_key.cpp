/*
 * Keeps a key's bytes in a single live object: moves copy the bytes and then wipe the source with
 * sodium_memzero, the destructor wipes its own copy, and random fills a fresh key from libsodium's
 * generator.
 */
#include "runtime/data_protection/key_home.hpp"

#include <sodium.h>

namespace qv::runtime {

SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) { sodium_memzero(other.bytes_.data(), size); }

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
    // Without this guard a self-move would wipe the very key it keeps.
    if (this != &other) {
        bytes_ = other.bytes_;
        sodium_memzero(other.bytes_.data(), size);
    }
    return *this;
}

SecretKey::~SecretKey() { sodium_memzero(bytes_.data(), size); }

std::expected<SecretKey, std::string> SecretKey::random() {
    if (sodium_init() < 0) return std::unexpected("the encryption library could not be initialised");
    SecretKey key;
    randombytes_buf(key.bytes_.data(), size);
    return key;
}

}  // namespace qv::runtime
