/*
 * Turns bytes into C++ string-literal text and moves files in and out for the generators.
 * write_file writes a ".tmp" sibling and then renames it over the target, and read_file returns
 * the whole file as bytes.
 */
#include "generated_source.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace qv::tools {

std::string cpp_string_literal(std::string_view bytes) {
    constexpr std::size_t bytes_per_line = 64;
    constexpr std::string_view digits = "01234567";
    std::string text = "\"";
    bool after_octal = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Every 64 input bytes the literal is closed and a new one opens on the next line.
        // Adjacent literals join, and an escape cannot reach into the next literal, so the octal
        // flag resets.
        if (i > 0 && i % bytes_per_line == 0) {
            text += "\"\n    \"";
            after_octal = false;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool digit = byte >= '0' && byte <= '9';
        // Printable bytes stay readable, except those that end or start an escape; a digit right
        // after an octal escape would extend it, so it is escaped too.
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && !(digit && after_octal)) {
            text.push_back(static_cast<char>(byte));
            after_octal = false;
        } else {
            text += '\\';
            // There are always three octal digits: byte 0x0A gives \012. The fixed length means
            // the escape never takes in more digits than intended.
            text += digits[byte >> 6];
            text += digits[(byte >> 3) & 7];
            text += digits[byte & 7];
            after_octal = true;
        }
    }
    return text + "\"";
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    // A failure here is not reported on its own; it shows up as a failed write or rename below.
    std::filesystem::create_directories(path.parent_path(), error);
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out.flush()) return std::unexpected("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path, error);
    if (error) return std::unexpected("cannot replace " + path.string() + ": " + error.message());
    return {};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + path.string());
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected("cannot read " + path.string());
    return bytes;
}

}  // namespace qv::tools
