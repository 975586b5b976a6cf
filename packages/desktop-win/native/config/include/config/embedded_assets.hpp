#pragma once
// The built web client, compiled into the program: one Brotli stream per file, decompressed per
// request, and the server that answers the webview's requests to the program's own origin.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/asset.hpp"

namespace qv::config {

struct EmbeddedFile {
    std::string_view key;     ///< path inside the built client, with a leading "/"; case-sensitive
    std::string_view brotli;  ///< the file's bytes as one Brotli stream
    std::size_t size;         ///< bytes after decompression
    std::span<const std::string_view> script_hashes;  ///< an HTML page's own inline-script sources
};

using EmbeddedTable = std::span<const EmbeddedFile>;

/// The table generated from the web client's build output.
EmbeddedTable embedded_table();

/// The table together with the policy data that goes with it.
struct EmbeddedAssets {
    EmbeddedTable table;
    /// Script-hash sources ("'sha256-...'") every served page admits, e.g. the shell's own page script.
    std::vector<std::string> global_script_hashes;

    /// The decompressed bytes of the entry with exactly this key, or nothing.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
    /// The global hashes followed by the page's own; the global ones alone for any other key.
    std::vector<std::string> policy_hashes(std::string_view key) const;
};

/// Serves `assets` under `base_policy`, adding fresh nonces and the hashes to each HTML page's policy.
/// Every request path is answered from the table only; unknown paths get the entry page.
runtime::AssetServer make_asset_server(EmbeddedAssets assets, std::string base_policy);

/// The same over the generated table: what the program serves.
runtime::AssetServer make_asset_server(std::string base_policy, std::vector<std::string> global_script_hashes);

}  // namespace qv::config
