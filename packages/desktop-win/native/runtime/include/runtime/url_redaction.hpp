#pragma once
// Addresses as the log shows them. Links carry one-time secrets (reset and verification tokens,
// OAuth codes) in their path, query, fragment or user information; the log keeps an address's shape and
// parameter names but never those values.

#include <string>
#include <string_view>

namespace qv::runtime {

inline constexpr std::string_view kRedacted = "<redacted>";

/// `text` (any bytes, a URL or not) with the value of every query and fragment parameter, a bare
/// parameter, a password in the user information, and the path piece after a "reset-password" or
/// "verify-email" piece (where those links carry their token) replaced by "<redacted>"; control bytes
/// (and, in text that is not UTF-8, every byte above 0x7f) written as \xNN so one line stays one line.
std::string redact_url_for_log(std::string_view text);

}  // namespace qv::runtime
