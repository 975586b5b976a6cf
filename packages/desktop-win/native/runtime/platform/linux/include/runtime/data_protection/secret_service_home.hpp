#pragma once
// The preferred key home: the desktop's Secret Service keyring, reached over the session bus.

#include "runtime/data_protection/key_home.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace qv::runtime {

/// True when the Secret Service answers within `bound` and has a default keyring to keep a new key in.
bool secret_service_answers(std::chrono::milliseconds bound = std::chrono::seconds(5));

/// Keeps the key in the default keyring under a schema named `application`. Never shows anything
/// to the user: a key in a locked keyring, or a locked default keyring when a key is to be made,
/// is an error, not an unlock prompt. Each call answers within `bound`, waiting for other calls
/// of this home included; a Secret Service that does not answer by then is an error.
std::unique_ptr<KeyHome> make_secret_service_home(const std::string& application,
                                                  std::chrono::milliseconds bound = std::chrono::seconds(2));

}  // namespace qv::runtime
