#pragma once
// Reading a capability file into the record the program compiles in.

#include <filesystem>

#include "config/permissions.hpp"

namespace qv::permissions {

/// A capability and the file it was read from (which every refusal about it names).
struct CapabilityFile {
    std::filesystem::path source;
    config::Capability capability;
};

/// Reads and checks one capability file; throws InputError on any fault.
CapabilityFile read_capability(const std::filesystem::path& path);

}  // namespace qv::permissions
