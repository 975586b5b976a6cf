#pragma once
// Strict UTF-8 validation.

#include <cstdint>
#include <span>

namespace qv::runtime {

/// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
/// U+10FFFF and no sequence cut short.
bool is_valid_utf8(std::span<const std::uint8_t> bytes);

}  // namespace qv::runtime
