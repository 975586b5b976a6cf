#pragma once
// Reading a capability file into the record the program compiles in.

#include <filesystem>

#include "config/permissions.hpp"

namespace qv::permissions {

/// Reads and checks one capability file; throws InputError on any fault.
config::Capability read_capability(const std::filesystem::path& path);

}  // namespace qv::permissions
