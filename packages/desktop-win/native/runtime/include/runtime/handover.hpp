#pragma once
// What a second launch hands to the running instance: its working folder and its whole argument
// list, program path first. The encoding is ours; arguments are bytes (any value, NUL included),
// and every size is bounded so a peer cannot make the running instance hold more than one message.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace qv::runtime {

struct Handover {
    std::string working_directory;
    std::vector<std::string> args;
};

/// Bounds of one message: a Linux command line holds at most a few MiB in all.
inline constexpr std::size_t kMaxHandoverBytes = 8u << 20;
inline constexpr std::size_t kMaxHandoverArgs = 1u << 16;
/// Header: 4 magic bytes, then the body's length (32-bit little-endian).
inline constexpr std::size_t kHandoverHeaderBytes = 8;

/// The whole message (header and body); an error when it would exceed the bounds.
Result<std::string> encode_handover(const Handover& handover);

/// The body's length from a header, or an error for a foreign or oversized message.
Result<std::size_t> handover_body_length(std::string_view header);

/// Reads a body (after its header). Any malformed body is an error, never a partial handover.
Result<Handover> decode_handover_body(std::string_view body);

}  // namespace qv::runtime
