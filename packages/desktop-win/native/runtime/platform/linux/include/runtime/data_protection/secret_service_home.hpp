#pragma once
// The preferred key home: the desktop's Secret Service keyring, reached over the session bus.

#include "runtime/data_protection/key_home.hpp"

#include <memory>
#include <string>

namespace qv::runtime {

/// True when the Secret Service answers and has a default keyring to keep a new key in.
bool secret_service_answers();

/// Keeps the key in the default keyring under a schema named `application`. A locked keyring may
/// ask the user to unlock it; calls wait for the answer.
std::unique_ptr<KeyHome> make_secret_service_home(const std::string& application);

}  // namespace qv::runtime
