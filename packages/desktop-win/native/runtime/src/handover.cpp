/*
 * Packs a working directory and an argument list into one length-prefixed message and unpacks it
 * again. The message is the four-byte magic, the body length, then the body. The body holds the
 * directory as length and bytes, the argument count, and each argument as length and bytes, with
 * every integer written as four little-endian bytes. A reader first checks the fixed header with
 * handover_body_length to learn how many bytes to read. It then passes exactly those bytes to
 * decode_handover_body.
 */
#include "runtime/handover.hpp"

#include <cstdint>

namespace qv::runtime {

namespace {

constexpr std::string_view kMagic = "QVH1";

void put_u32(std::string& out, std::uint32_t value) {
    // Least significant byte first, so 0x01020304 is written as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

std::uint32_t get_u32(std::string_view bytes) {
    std::uint32_t value = 0;
    // Reads the four bytes back in the order put_u32 wrote them; the caller must supply at least
    // four.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return value;
}

}  // namespace

Result<std::string> encode_handover(const Handover& handover) {
    if (handover.args.size() > kMaxHandoverArgs) return fail("too many arguments to hand over");
    // Directory "/tmp" and arguments {"a", "bc"} give 4 + 4 + 4 + (4 + 1) + (4 + 2) = 23 body
    // bytes.
    std::size_t body = 4 + 4 + handover.working_directory.size();
    for (const std::string& arg : handover.args) body += 4 + arg.size();
    if (body > kMaxHandoverBytes) return fail("the arguments are too long to hand over");
    std::string out;
    out.reserve(kHandoverHeaderBytes + body);
    out.append(kMagic);
    put_u32(out, static_cast<std::uint32_t>(body));
    put_u32(out, static_cast<std::uint32_t>(handover.working_directory.size()));
    out.append(handover.working_directory);
    put_u32(out, static_cast<std::uint32_t>(handover.args.size()));
    for (const std::string& arg : handover.args) {
        put_u32(out, static_cast<std::uint32_t>(arg.size()));
        out.append(arg);
    }
    return out;
}

Result<std::size_t> handover_body_length(std::string_view header) {
    if (header.size() != kHandoverHeaderBytes || header.substr(0, 4) != kMagic) return fail("not a handover message");
    const std::size_t length = get_u32(header.substr(4));
    if (length > kMaxHandoverBytes) return fail("the handover message is too long");
    return length;
}

Result<Handover> decode_handover_body(std::string_view body) {
    std::size_t at = 0;
    const auto take_u32 = [&]() -> Result<std::uint32_t> {
        // at never passes body.size(), so this subtraction cannot wrap.
        if (body.size() - at < 4) return fail("the handover message is cut short");
        const std::uint32_t value = get_u32(body.substr(at, 4));
        at += 4;
        return value;
    };
    const auto take_text = [&]() -> Result<std::string> {
        auto length = take_u32();
        if (!length) return fail(length.error());
        if (body.size() - at < *length) return fail("the handover message is cut short");
        std::string text(body.substr(at, *length));
        at += *length;
        return text;
    };

    Handover handover;
    auto directory = take_text();
    if (!directory) return fail(directory.error());
    handover.working_directory = std::move(*directory);
    auto count = take_u32();
    if (!count) return fail(count.error());
    if (*count > kMaxHandoverArgs) return fail("too many arguments in the handover message");
    // Each argument takes at least its 4-byte length: a count the body cannot hold is refused
    // before anything is reserved for it.
    if (*count > (body.size() - at) / 4) return fail("the handover message is cut short");
    handover.args.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto arg = take_text();
        if (!arg) return fail(arg.error());
        handover.args.push_back(std::move(*arg));
    }
    // Trailing bytes are refused, so the stated body length and the content must agree exactly.
    if (at != body.size()) return fail("the handover message has bytes after its end");
    return handover;
}

}  // namespace qv::runtime
