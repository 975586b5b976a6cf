#include "embedded_file.hpp"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace qv::config {

const EmbeddedFile* find_file(EmbeddedTable table, std::string_view key) {
    const auto found = std::ranges::find(table, key, &EmbeddedFile::key);
    return found == table.end() ? nullptr : &*found;
}

std::expected<std::vector<std::uint8_t>, std::string> decompress(const EmbeddedFile& file) {
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::unexpected("no memory for a Brotli decoder");
    // The generator sizes each stream's window to its file, so one ring buffer of that size is
    // cheaper than the decoder's default of growing (and copying) it as output arrives.
    BrotliDecoderSetParameter(decoder.get(), BROTLI_DECODER_PARAM_DISABLE_RING_BUFFER_REALLOCATION, 1);

    std::vector<std::uint8_t> bytes(file.size);
    auto in = reinterpret_cast<const std::uint8_t*>(file.brotli.data());
    std::size_t in_left = file.brotli.size();
    std::uint8_t* out = bytes.data();
    std::size_t out_left = bytes.size();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &in_left, &in, &out_left, &out, nullptr);
    if (result == BROTLI_DECODER_RESULT_ERROR) {
        return std::unexpected(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
    // Exactly one whole stream of exactly the recorded size: no truncation, no trailing bytes.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_left != 0 || in_left != 0) {
        return std::unexpected("the stream does not hold exactly " + std::to_string(file.size) + " bytes");
    }
    return bytes;
}

}  // namespace qv::config
