// qv_embed_icon <32x32.png> <output.cpp>
// Decodes the window icon's PNG into the raw pixels the program hands to its windows and tray.

#include <expected>
#include <iostream>
#include <string>
#include <vector>

#include <png.h>

#include "generated_source.hpp"

namespace {

constexpr unsigned icon_side = 32;

std::expected<std::vector<unsigned char>, std::string> read_rgba(const char* path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return std::unexpected(std::string(image.message));
    if (image.width != icon_side || image.height != icon_side) {
        png_image_free(&image);
        return std::unexpected("the icon must be 32 x 32 pixels, not " + std::to_string(image.width) + " x " +
                               std::to_string(image.height));
    }
    // 8-bit sRGB, straight (not premultiplied) alpha, rows from top to bottom.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        return std::unexpected(std::string(image.message));
    }
    return pixels;
}

std::string icon_source(const std::vector<unsigned char>& pixels) {
    std::string values;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        values += (i % 16 == 0 ? "\n    " : " ") + std::to_string(pixels[i]) + ",";
    }
    return "// Generated from the window icon's PNG by qv_embed_icon. Do not edit.\n"
           "#include \"config/default_window_icon.hpp\"\n\n"
           "namespace qv::config {\nnamespace {\n\n"
           "constexpr std::uint8_t pixels[] = {" +
           values +
           "\n};\n\n"
           "}  // namespace\n\n"
           "WindowIcon default_window_icon() { return {pixels, " +
           std::to_string(icon_side) + ", " + std::to_string(icon_side) + "}; }\n\n}  // namespace qv::config\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qv_embed_icon <32x32.png> <output.cpp>\n";
        return 2;
    }
    const auto pixels = read_rgba(argv[1]);
    if (!pixels) {
        std::cerr << "qv_embed_icon: " << argv[1] << ": " << pixels.error() << "\n";
        return 1;
    }
    if (auto written = qv::tools::write_file(argv[2], icon_source(*pixels)); !written) {
        std::cerr << "qv_embed_icon: " << written.error() << "\n";
        return 1;
    }
    return 0;
}
