/*
 * Maps a file name to a MIME type by its extension. It takes the text after the last "/", then the
 * text after the last "." of that, lower-cases it in ASCII and looks it up in the fixed table. A
 * name without a dot, or an extension the table lacks, yields "application/octet-stream".
 */
#include "config/content_type.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace qv::config {
namespace {

// Types without parameters: the webview takes the MIME type as given.
constexpr std::array<std::pair<std::string_view, std::string_view>, 35> types{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"cjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain"},
    {"md", "text/markdown"},
    {"csv", "text/csv"},
    {"xml", "application/xml"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"svg", "image/svg+xml"},
    {"ico", "image/vnd.microsoft.icon"},
    {"bmp", "image/bmp"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"webm", "video/webm"},
    {"mp4", "video/mp4"},
    {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},
    {"ogg", "audio/ogg"},
    {"opus", "audio/ogg"},
    {"wav", "audio/wav"},
}};

}  // namespace

std::string_view content_type_for(std::string_view file_name) {
    constexpr std::string_view unknown = "application/octet-stream";
    // With no "/" at all, rfind gives npos and npos + 1 wraps to 0, so the whole name is the base.
    // A dot in a folder name is never taken: "dir.v2/file" has the base "file" and so gets the
    // unknown type.
    const std::string_view base = file_name.substr(file_name.rfind('/') + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return unknown;
    // A name ending in "." gives an empty extension, which matches no entry. The copy is what gets
    // lowered, so "b.PNG" becomes "png" and then "image/png".
    std::string extension(base.substr(dot + 1));
    std::ranges::transform(extension, extension.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const auto found = std::ranges::find(types, extension, &std::pair<std::string_view, std::string_view>::first);
    // No two keys in the table are equal, so the linear search finds at most one entry.
    return found == types.end() ? unknown : found->second;
}

}  // namespace qv::config
