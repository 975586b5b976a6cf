#pragma once
// What the shell's own origin answers for one request path.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::runtime {

struct AssetResponse {
    std::string content_type;
    std::vector<std::uint8_t> body;
    /// The policy to send as the Content-Security-Policy header (HTML pages carry their nonces in it).
    std::optional<std::string> content_security_policy;
};

/// Answers a request path of the shell's own origin (e.g. "/", "/assets/x.js"). Never fails:
/// unknown paths fall back to the entry page.
using AssetServer = std::function<AssetResponse(std::string_view request_path)>;

}  // namespace qv::runtime
