// UTF-8 in both directions and percent-encoding, as the URL Standard uses them.

#include <cstdint>

#include "url_parts.hpp"

namespace qv::runtime::url {

// Decodes with replacement, so each invalid or cut-short sequence becomes one U+FFFD; lower and
// upper bound only the first continuation byte, which is how overlong forms, surrogates and values
// above U+10FFFF are refused. For C3 A9, code_point starts at 3 and becomes (3 << 6) | 0x29 =
// 0xE9.
std::u32string utf8_decode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    char32_t code_point = 0;
    int needed = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (needed == 0) {
            if (byte < 0x80) {
                out.push_back(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1, code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                if (byte == 0xE0) lower = 0xA0;
                if (byte == 0xED) upper = 0x9F;  // no surrogates
                needed = 2, code_point = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                if (byte == 0xF0) lower = 0x90;
                if (byte == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
                needed = 3, code_point = byte & 0x07;
            } else {
                out.push_back(U'\uFFFD');
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            // The sequence so far is one replacement; this byte starts afresh.
            out.push_back(U'\uFFFD');
            needed = 0, lower = 0x80, upper = 0xBF;
            // The offending byte is read again as a possible lead byte: E0 80 gives two U+FFFD,
            // one for E0 (0x80 is below its 0xA0 bound) and one for 0x80 as a lone continuation
            // byte.
            --at;
            continue;
        }
        // Only the first continuation byte has narrowed bounds; later ones accept the whole 80 to
        // BF range.
        lower = 0x80, upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
        if (--needed == 0) out.push_back(code_point);
    }
    // Input that ends inside a sequence adds one U+FFFD for that sequence.
    if (needed != 0) out.push_back(U'\uFFFD');
    return out;
}

// Writes one, two, three or four bytes depending on the range; for U+20AC, 0x20AC >> 12 = 2 gives
// E2, followed by 0x82 and 0xAC.
void utf8_append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string utf8_encode(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t c : code_points) utf8_append(out, c);
    return out;
}

namespace {

bool in_set(char32_t c, EncodeSet set) {
    // Anything outside printable ASCII is encoded whatever the set, so c0_control adds nothing
    // beyond that.
    if (c < 0x20 || c > 0x7E) return true;
    auto any_of = [c](std::u32string_view chars) { return chars.find(c) != std::u32string_view::npos; };
    switch (set) {
        case EncodeSet::c0_control: return false;
        case EncodeSet::fragment: return any_of(U" \"<>`");
        case EncodeSet::query: return any_of(U" \"#<>");
        case EncodeSet::special_query: return any_of(U" \"#<>'");
        case EncodeSet::path: return any_of(U" \"#<>?^`{}");
        case EncodeSet::userinfo: return any_of(U" \"#<>?^`{}/:;=@[\\]|");
    }
    // Reached only for a value outside the named sets, which is then encoded.
    return true;
}

char hex_digit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

unsigned hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Callers pass only checked hex digits; OR with 0x20 lowercases A to F, so both cases give 10
    // to 15.
    return (c | 0x20) - 'a' + 10;
}

}  // namespace

void percent_encode_append(std::string& out, char32_t code_point, EncodeSet set) {
    if (!in_set(code_point, set)) {
        out.push_back(static_cast<char>(code_point));
        return;
    }
    std::string bytes;
    utf8_append(bytes, code_point);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // Each UTF-8 byte becomes %XX in upper case, so U+00E9 gives "%C3%A9".
        out += {'%', hex_digit(value >> 4), hex_digit(value)};
    }
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A percent sign without two hex digits after it is copied as is, so "%4G" stays "%4G"
        // while "%41" gives "A"; decoded bytes are not checked as UTF-8.
        if (text[at] == '%' && at + 2 < text.size() && is_ascii_hex_digit(text[at + 1]) &&
            is_ascii_hex_digit(text[at + 2])) {
            out.push_back(static_cast<char>(hex_value(text[at + 1]) << 4 | hex_value(text[at + 2])));
            at += 2;
        } else {
            out.push_back(text[at]);
        }
    }
    return out;
}

}  // namespace qv::runtime::url
