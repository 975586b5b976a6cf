// Host parsing and serialisation: IPv6 in brackets, domains (through IDNA) that may turn out to
// be IPv4 addresses in any of the shorthand forms browsers accept, and opaque hosts.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "url_parts.hpp"

namespace qv::runtime::url {

namespace {

// The length is given explicitly because the list starts with a NUL, which a view built from the
// bare literal would stop at. The 17 code points are every character of the list.
bool is_forbidden_host_code_point(char32_t c) {
    return std::u32string_view(U"\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::u32string_view::npos;
}

bool is_forbidden_domain_code_point(char32_t c) {
    // Domains refuse every C0 control, '%' and DEL on top of the host list. parse_host calls this
    // on bytes of the ASCII form, widened through unsigned char so that no byte turns negative.
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Always returns at least one part: "" gives {""} and "a.b." gives {"a", "b", ""}, so callers may
// take back() without checking.
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', start)) {
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal. Values saturate above
// 2^32, which is enough to refuse them later.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    // An empty part is not a number, but a bare "0x" is: its prefix is removed, the digit loop
    // never runs, and the result is 0.
    if (text.empty()) return std::nullopt;
    unsigned radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16, text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = 8, text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (radix == 16 && is_ascii_hex_digit(c)) {
            digit = is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        } else if (c >= '0' && c < static_cast<char>('0' + std::min(radix, 10U))) {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        // Clamping to 2^40 keeps value * 16 below 2^44, so long digit strings never overflow. Any
        // clamped value still fails every range check in parse_ipv4.
        value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
    }
    return value;
}

// One trailing dot is ignored, so "1.2.3.4." ends in "4". An empty domain, whose only part is
// empty, does not end in a number.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_on_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // All-decimal parts count even when parse_ipv4_number would refuse them. So "example.09" is
    // sent to parse_ipv4 and fails there, instead of passing as a domain.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain) {
    auto parts = split_on_dots(domain);
    // Uses the same trailing-dot rule as ends_in_a_number. An empty part anywhere else, as in
    // "1..2", fails below as not a number.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail("IPv4 address with more than four parts");
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return fail("IPv4 address with a part that is not a number");
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return fail("IPv4 address part out of range");
    }
    // The last number fills every byte the earlier parts left. With n parts it must be below
    // 2^(8*(5-n)), so a single part may reach 2^32-1 and each of four parts only 255.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
        return fail("IPv4 address out of range");
    }
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
    return out;
}

using Ipv6 = std::array<std::uint16_t, 8>;

// Fills eight 16-bit pieces from the text between the brackets. compress records the piece index
// just past where "::" stood, so that the pieces written after it can be moved to the end.
Result<Ipv6> parse_ipv6(std::u32string_view input) {
    Ipv6 address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t at = 0;
    // Reading past the end yields eof, so lookahead such as c(1) needs no bounds check.
    auto c = [&](std::size_t offset = 0) -> char32_t {
        return at + offset < input.size() ? input[at + offset] : char32_t{0xFFFFFFFF};
    };
    constexpr char32_t eof = 0xFFFFFFFF;
    if (c() == ':') {
        if (c(1) != ':') return fail("IPv6 address starts with a single ':'");
        at += 2;
        // Here, as for "::" later in the loop, piece advances before compress is recorded, so "::"
        // always stands for at least one zero piece.
        compress = ++piece;
    }
    while (c() != eof) {
        if (piece == 8) return fail("IPv6 address with too many pieces");
        // A colon at this point is the second of a "::", because a single ':' that follows a piece
        // is consumed at the end of the loop body.
        if (c() == ':') {
            if (compress) return fail("IPv6 address with more than one '::'");
            ++at;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Reads at most four hex digits. A fifth leaves c() on a hex digit, which the
        // invalid-character check below refuses.
        while (length < 4 && is_ascii_hex_digit(c())) {
            const char32_t digit = c();
            value = value * 16 + (is_ascii_digit(digit) ? digit - '0' : (digit | 0x20) - 'a' + 10);
            ++at, ++length;
        }
        if (c() == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) return fail("IPv6 address with an empty IPv4 part");
            // Steps back over the hex digits just read so they are parsed again as a decimal IPv4
            // number.
            at -= length;
            // The four IPv4 numbers need two free pieces, so they must begin at piece 6 or
            // earlier.
            if (piece > 6) return fail("IPv6 address with an IPv4 part too late");
            int numbers_seen = 0;
            while (c() != eof) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (c() != '.' || numbers_seen >= 4) return fail("IPv6 address with a malformed IPv4 part");
                    ++at;
                }
                if (!is_ascii_digit(c())) return fail("IPv6 address with a malformed IPv4 part");
                while (is_ascii_digit(c())) {
                    const unsigned number = c() - '0';
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return fail("IPv6 address with a leading zero in its IPv4 part");
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) return fail("IPv6 address with an IPv4 part out of range");
                    ++at;
                }
                // Two numbers form one piece, high byte first: "1.2" gives 0x0102.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return fail("IPv6 address with a short IPv4 part");
            // The IPv4 part must end the address; by now piece has moved two past where that part
            // began.
            break;
        }
        // Consumes one separating colon. An address ending in that colon fails; a second colon is
        // handled at the top of the loop as "::".
        if (c() == ':') {
            ++at;
            if (c() == eof) return fail("IPv6 address ends in ':'");
        } else if (c() != eof) {
            return fail("IPv6 address with an invalid character");
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces written after "::" to the end. Example "1::2": compress is 2 and piece
        // is 3, so one swap moves 2 from index 2 to index 7, giving 1:0:0:0:0:0:0:2.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece, --swaps;
        }
    } else if (piece != 8) {
        // Without "::" all eight pieces must have been written.
        return fail("IPv6 address with too few pieces");
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The longest run of two or more zero pieces (the first of equals) is written "::".
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t start = 0; start < 8;) {
        std::size_t end = start;
        while (end < 8 && address[end] == 0) ++end;
        if (end - start > longest) compress = start, longest = end - start;
        // A non-zero piece advances by one, while a zero run jumps to its end, so each run is
        // measured once.
        start = end == start ? start + 1 : end;
    }
    std::string out = "[";
    bool ignore_zero = false;
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t piece = 0; piece < 8; ++piece) {
        // Skips the rest of the compressed run; the first non-zero piece clears the flag.
        if (ignore_zero && address[piece] == 0) continue;
        ignore_zero = false;
        if (compress == piece) {
            // At piece 0 both colons are written here; elsewhere the previous piece already wrote
            // its trailing ':'. Example: [0,0,0,0,0,0,0,1] gives "[::1]".
            out += piece == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string hex;
        // The body runs at least once, so a zero piece prints "0", and no leading zeros are
        // written: 0x00ab prints "ab".
        for (unsigned value = address[piece]; hex.empty() || value != 0; value >>= 4) {
            hex.insert(hex.begin(), digits[value & 0xF]);
        }
        out += hex;
        if (piece != 7) out += ':';
    }
    return out + "]";
}

// '%' is not in the forbidden host list, so percent escapes in opaque hosts are passed on as
// written. Code points in the c0_control set are percent-encoded.
Result<std::string> parse_opaque_host(std::u32string_view input) {
    std::string out;
    for (const char32_t c : input) {
        if (is_forbidden_host_code_point(c)) return fail("host with a forbidden character");
        percent_encode_append(out, c, EncodeSet::c0_control);
    }
    return out;
}

}  // namespace

Result<std::string> parse_host(std::u32string_view input, bool opaque) {
    // Bracketed hosts are parsed as IPv6 for special and opaque URLs alike, and the result is the
    // serialised form. "[]" fails as an address with too few pieces.
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') return fail("IPv6 address without its closing ']'");
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return fail(address.error());
        return serialize_ipv6(*address);
    }
    // Opaque hosts skip percent-decoding, IDNA and the IPv4 check.
    if (opaque) return parse_opaque_host(input);
    // Percent escapes are decoded on the UTF-8 bytes, which are then decoded back to code points
    // before domain_to_ascii.
    const std::u32string domain = utf8_decode(percent_decode(utf8_encode(input)));
    auto ascii = domain_to_ascii(utf8_encode(domain));
    if (!ascii) return ascii;
    for (const char c : *ascii) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return fail("host with a forbidden character");
        }
    }
    // Runs on the ASCII form. A domain whose last label is a number must parse as IPv4, or the
    // whole host fails.
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace qv::runtime::url
