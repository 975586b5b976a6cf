#pragma once
// Reading JSON that comes from outside the program (a page's call message, the update feed).
// nlohmann-json parses without recursion, but copying, printing and comparing a value recurse once
// per level: a value nested tens of thousands deep would overflow a thread's stack later, far from
// where it came in. So outside text is measured first and a text that nests too deep is never built.

#include <cstddef>
#include <string_view>

#include "runtime/result.hpp"

namespace qv::runtime {

/// How deep outside JSON may nest: arrays and objects, the outermost one counting as 1. Far above
/// anything the program receives, far below what recursion over the value could not stand.
inline constexpr std::size_t kMaxJsonDepth = 64;

/// Whether the arrays and objects of `text` nest deeper than `limit` (brackets inside strings do
/// not count). Reads the text once, without recursion.
bool nests_deeper_than(std::string_view text, std::size_t limit);

/// Parses outside JSON text. Errors: "is not JSON" or "nests deeper than <limit> levels", each
/// preceded by `what` (for instance "The release manifest").
Result<Json> parse_untrusted_json(std::string_view text, std::string_view what, std::size_t limit = kMaxJsonDepth);

}  // namespace qv::runtime
