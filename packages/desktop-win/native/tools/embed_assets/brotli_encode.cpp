#include "embed_assets/brotli_encode.hpp"

#include <cstdint>

#include <brotli/encode.h>

namespace qv::tools {
namespace {

/// The smallest window that holds the whole file (up to Brotli's largest): every match stays in
/// reach, and the decoder's ring buffer is no bigger than the file needs.
int window_bits(std::size_t size) {
    int bits = BROTLI_MIN_WINDOW_BITS;
    while (bits < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << bits) - 16 < size) ++bits;
    return bits;
}

}  // namespace

std::expected<std::string, std::string> brotli_compress(std::string_view bytes) {
    std::string stream(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t stream_size = stream.size();
    const bool done = BrotliEncoderCompress(BROTLI_MAX_QUALITY, window_bits(bytes.size()), BROTLI_MODE_GENERIC,
                                            bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            &stream_size, reinterpret_cast<std::uint8_t*>(stream.data()));
    if (!done || stream.empty()) return std::unexpected("Brotli compression failed");
    stream.resize(stream_size);
    return stream;
}

}  // namespace qv::tools
