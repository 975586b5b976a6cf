#include <array>
#include <cstdio>

#include "config/content_type.hpp"
#include "config/embedded_assets.hpp"
#include "config/page_policy.hpp"
#include "embedded_file.hpp"
#include "runtime/log.hpp"

namespace qv::config {
namespace {

constexpr std::string_view entry_page = "index.html";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// "%" and two hex digits become that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view path) {
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2])));
            i += 2;
        } else {
            decoded.push_back(path[i]);
        }
    }
    return decoded;
}

/// The file name a request path asks for, without its leading "/".
std::string requested_name(std::string_view request_path) {
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = percent_decode(request_path);
    if (path.empty() || path == "/") return std::string(entry_page);
    return path.starts_with('/') ? path.substr(1) : path;
}

/// Request paths are outside input: control bytes are shown escaped so a path cannot forge lines.
std::string printable(std::string_view name) {
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", byte);
            shown += escaped.data();
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

/// The name itself, then name.html, name/index.html and last the entry page: the first found.
const EmbeddedFile* resolve(EmbeddedTable table, std::string_view request_path) {
    const std::string name = requested_name(request_path);
    const std::array candidates{name, name + ".html", name + "/index.html", std::string(entry_page)};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (const EmbeddedFile* file = find_file(table, "/" + candidates[i])) return file;
        if (i + 1 < candidates.size()) {
            runtime::log::debug("Asset `" + printable(candidates[i]) + "` not found; fallback to " +
                                printable(candidates[i + 1]));
        }
    }
    return nullptr;
}

runtime::AssetResponse serve(const EmbeddedAssets& assets, const std::string& base_policy,
                             std::string_view request_path) {
    const EmbeddedFile* file = resolve(assets.table, request_path);
    // Only a table without its entry page gets here; the generator refuses to build one.
    if (file == nullptr) return {"text/plain", {}, base_policy};

    auto bytes = assets.get(file->key);
    if (!bytes) return {"text/plain", {}, base_policy};  // a corrupt entry; get() has logged why

    // Every response carries the policy, not only pages: a worker script or an SVG opened on its
    // own is held to it as well.
    runtime::AssetResponse response{std::string(content_type_for(file->key)), std::move(*bytes), base_policy};
    if (response.content_type == "text/html") {
        const std::vector<std::string> hashes = assets.policy_hashes(file->key);
        auto page = apply_page_policy(std::string(response.body.begin(), response.body.end()), base_policy, hashes,
                                      random_nonce);
        response.body.assign(page.page.begin(), page.page.end());
        response.content_security_policy = std::move(page.policy);
    }
    return response;
}

}  // namespace

runtime::AssetServer make_asset_server(EmbeddedAssets assets, std::string base_policy) {
    return [assets = std::move(assets), base_policy = std::move(base_policy)](std::string_view request_path) {
        return serve(assets, base_policy, request_path);
    };
}

runtime::AssetServer make_asset_server(std::string base_policy, std::vector<std::string> global_script_hashes) {
    return make_asset_server(EmbeddedAssets{embedded_table(), std::move(global_script_hashes)}, std::move(base_policy));
}

}  // namespace qv::config
