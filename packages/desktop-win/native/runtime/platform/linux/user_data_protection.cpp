/*
 * Picks where the per-user data protection keeps its key on Linux: in the Secret Service when one
 * answers, otherwise in a key file under the user's data folder. The kind chosen is returned with
 * the protection so that warn_if_weak_key_home logs its notice only in the key-file case.
 */
#include "runtime/user_data_protection.hpp"

#include "runtime/data_protection/aead_protection.hpp"
#include "runtime/data_protection/key_file_home.hpp"
#include "runtime/data_protection/secret_service_home.hpp"
#include "runtime/log.hpp"

#include <unistd.h>

namespace qv::runtime {

UserDataProtection make_user_data_protection(const std::string& application) {
    // The scope ties the protection to both the application name and the effective user id of the
    // process.
    const ProtectionScope scope{application, ::geteuid()};
    if (secret_service_answers())
        return {make_aead_protection(make_secret_service_home(application), scope), KeyHomeKind::secret_service};
    return {make_aead_protection(make_key_file_home(user_data_home, application), scope), KeyHomeKind::key_file};
}

void warn_if_weak_key_home(KeyHomeKind key_home) {
    if (key_home != KeyHomeKind::key_file) return;
    log::line(
        "[session] No Secret Service keyring is available; the session key is kept in a key file "
        "readable only by this user in the user's data folder, which protects the session less");
}

}  // namespace qv::runtime
