#pragma once
// Encrypts data so that only the same user of the same application can read it back.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qv::runtime {

using Bytes = std::vector<std::uint8_t>;

/// Protect and unprotect are thread-safe. Errors are the cause in words, never key material.
class DataProtection {
public:
    virtual ~DataProtection() = default;
    virtual std::expected<Bytes, std::string> protect(std::span<const std::uint8_t> plain) = 0;
    virtual std::expected<Bytes, std::string> unprotect(std::span<const std::uint8_t> blob) = 0;
};

/// Where the user's data-protection key is kept.
enum class KeyHomeKind {
    secret_service,  ///< the desktop's Secret Service keyring
    key_file,        ///< a file only the user can read: the weaker fallback
};

struct UserDataProtection {
    std::unique_ptr<DataProtection> protection;
    KeyHomeKind key_home;
};

/// Data protection for the current user of `application`, choosing the key home once: the Secret
/// Service when it answers with a default keyring, otherwise the key file in the user's data
/// folder. Never fails; a key that cannot be had later is an error of protect or unprotect.
/// Asks the session bus, so call it once at start-up.
UserDataProtection make_user_data_protection(const std::string& application);

/// Writes the one start-up warning line when the weaker key home is in use; nothing otherwise.
void warn_if_weak_key_home(KeyHomeKind key_home);

}  // namespace qv::runtime
