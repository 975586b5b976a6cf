#pragma once
// Encrypts data so that only the same user of the same application can read it back.

#include <cstdint>
#include <expected>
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

}  // namespace qv::runtime
