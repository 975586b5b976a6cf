// qv_embed_assets <dist folder> <output.cpp>
// Compresses every file of the built web client into the program's embedded-file table and
// records each HTML page's own inline-script hashes for its content security policy.

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

#include "config/content_type.hpp"
#include "config/inline_script_hashes.hpp"
#include "embed_assets/brotli_encode.hpp"
#include "embed_assets/dist_files.hpp"
#include "embed_assets/table_source.hpp"
#include "generated_source.hpp"

namespace {

using qv::tools::DistFile;
using qv::tools::PackedFile;

// Reads and compresses one file, and for keys that map to text/html also takes the inline-script
// hashes from the uncompressed bytes. The recorded size is the uncompressed length.
std::expected<PackedFile, std::string> pack(const DistFile& file) {
    auto bytes = qv::tools::read_file(file.path);
    if (!bytes) return std::unexpected(bytes.error());
    auto brotli = qv::tools::brotli_compress(*bytes);
    if (!brotli) return std::unexpected(file.path.string() + ": " + brotli.error());
    std::vector<std::string> hashes;
    if (qv::config::content_type_for(file.key) == "text/html") hashes = qv::config::inline_script_hashes(*bytes);
    return PackedFile{file.key, std::move(*brotli), bytes->size(), std::move(hashes)};
}

/// Best-quality Brotli is slow on big files, so the files are packed on all cores.
std::expected<std::vector<PackedFile>, std::string> pack_all(const std::vector<DistFile>& files) {
    // Each slot starts as an error, so a slot that no worker fills would still fail the run.
    // Results land at the file's own index, which keeps the sorted order.
    std::vector<std::expected<PackedFile, std::string>> packed(files.size(), std::unexpected(""));
    std::atomic<std::size_t> next{0};
    {
        // The jthreads join when this block closes, so every slot is written before the results
        // below are read.
        std::vector<std::jthread> workers;
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
        workers.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            workers.emplace_back([&] {
                // next++ is atomic, so each index goes to exactly one worker, and a worker stops
                // once the counter passes the last file.
                for (std::size_t at = next++; at < files.size(); at = next++) packed[at] = pack(files[at]);
            });
        }
    }
    std::vector<PackedFile> result;
    for (auto& file : packed) {
        // The failure reported is the first in key order, not the first to happen in time.
        if (!file) return std::unexpected(file.error());
        result.push_back(std::move(*file));
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qv_embed_assets <web client dist folder> <output.cpp>\n";
        // Exit code 2 means wrong usage; 1 means a failure while listing, packing or writing.
        return 2;
    }
    const auto files = qv::tools::list_dist_files(argv[1]);
    if (!files) {
        std::cerr << "qv_embed_assets: " << files.error() << "\n";
        return 1;
    }
    const auto packed = pack_all(*files);
    if (!packed) {
        std::cerr << "qv_embed_assets: " << packed.error() << "\n";
        return 1;
    }
    if (auto written = qv::tools::write_file(argv[2], qv::tools::table_source(*packed)); !written) {
        std::cerr << "qv_embed_assets: " << written.error() << "\n";
        return 1;
    }
    return 0;
}
