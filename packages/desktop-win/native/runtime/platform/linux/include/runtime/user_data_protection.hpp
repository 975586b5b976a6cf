#pragma once
// The current user's data protection on this platform: which key home holds the key.

#include "runtime/data_protection.hpp"

#include <memory>
#include <string>

namespace qv::runtime {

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
