/*
 * Reads entries of the embedded table for the asset server: get returns one entry's decompressed
 * bytes, and policy_hashes returns the script hashes the entry's page policy must admit.
 */
#include "config/embedded_assets.hpp"

#include "embedded_file.hpp"
#include "runtime/log.hpp"

namespace qv::config {

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
    const EmbeddedFile* file = find_file(table, key);
    if (file == nullptr) return std::nullopt;
    auto bytes = decompress(*file);
    if (!bytes) {
        // A corrupt entry is logged here and then returned as nullopt, the same as a missing key.
        runtime::log::line("Asset `" + std::string(key) + "` cannot be decompressed: " + bytes.error());
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::vector<std::string> EmbeddedAssets::policy_hashes(std::string_view key) const {
    // The global hashes come first, then the entry's own; an unknown key still gets the global
    // ones.
    std::vector<std::string> hashes = global_script_hashes;
    if (const EmbeddedFile* file = find_file(table, key)) {
        hashes.insert(hashes.end(), file->script_hashes.begin(), file->script_hashes.end());
    }
    return hashes;
}

}  // namespace qv::config
