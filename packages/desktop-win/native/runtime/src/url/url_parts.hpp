#pragma once
// The pieces the URL parser is built from, each in its own file: UTF-8 and percent-encoding,
// host parsing (domains, IPv4, IPv6, opaque hosts) and IDNA.

#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace qv::runtime::url {

// --- encoding.cpp ---

/// Decodes UTF-8, each malformed sequence becoming one U+FFFD (the WHATWG decoder's rule).
std::u32string utf8_decode(std::string_view bytes);
void utf8_append(std::string& out, char32_t code_point);
std::string utf8_encode(std::u32string_view code_points);

/// The standard's percent-encode sets: which code points are written as %XX where.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

/// Appends the code point, percent-encoding its UTF-8 bytes when the set holds it.
void percent_encode_append(std::string& out, char32_t code_point, EncodeSet set);
/// Replaces every "%XX" with its byte; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// --- host.cpp ---

/// Parses and serialises a host: "[...]" as IPv6; for special schemes a domain (through IDNA),
/// turned into IPv4 when it ends in a number; otherwise an opaque host.
Result<std::string> parse_host(std::u32string_view input, bool opaque);

// --- idna.cpp ---

/// The standard's "domain to ASCII" (not strict): an ASCII domain is lower-cased; any other goes
/// through UTS #46 ToASCII, non-transitional, checking bidi and joiners but not hyphens, STD3
/// rules or DNS lengths.
Result<std::string> domain_to_ascii(std::string_view domain_utf8);

}  // namespace qv::runtime::url
