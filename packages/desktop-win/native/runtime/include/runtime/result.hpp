#pragma once
// The one error convention of the platform layer: a value, or an error text for the caller.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::runtime {

using Json = nlohmann::json;

template <class T>
using Result = std::expected<T, std::string>;

/// Shorthand for a failed Result: `return fail("window main is closed");`
inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace qv::runtime
