#pragma once
// URLs parsed by the WHATWG URL Standard, the rules browsers apply: a decision taken on a parsed
// host (an allow-list, a scheme check) sees the same host the web view and the browser will use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace qv::runtime::url {

/// A parsed URL. Every text is already in its serialised, percent-encoded form (ASCII only).
struct Url {
    std::string scheme;  // lower case, without the ':'
    std::string username;
    std::string password;
    std::optional<std::string> host;    // serialised: domain, "1.2.3.4", "[::1]", opaque or empty
    std::optional<std::uint16_t> port;  // never the scheme's default port
    bool opaque_path = false;           // "mailto:x": the path is one text, not segments
    std::vector<std::string> path;      // segments; an opaque path is the single element
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    /// The whole URL serialised, as a browser's `href`.
    std::string href() const;
    /// The ASCII serialisation of the origin: "https://host:port", or "null" when opaque.
    std::string origin() const;
    /// The path as one text: "/a/b", or the opaque path.
    std::string pathname() const;
    /// The host followed by ":port" when there is a port; empty without a host.
    std::string host_and_port() const;
    /// True for ftp, file, http, https, ws and wss, which the standard parses more strictly.
    bool is_special() const;
};

/// Parses `input` (UTF-8; malformed sequences read as U+FFFD), relative to `base` when given.
/// The error text names what made the input unparsable.
Result<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace qv::runtime::url
