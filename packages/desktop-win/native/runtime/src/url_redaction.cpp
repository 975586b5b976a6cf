#include "runtime/url_redaction.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "runtime/url.hpp"
#include "runtime/utf8.hpp"

namespace qv::runtime {

namespace {

/// "a=1&b&c=" -> "a=<redacted>&<redacted>&c=": names stay, values go.
std::string redact_parameters(std::string_view parameters) {
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(parameters.find('&', start), parameters.size());
        const std::string_view piece = parameters.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) out += piece.empty() ? "" : kRedacted;
        else {
            out += piece.substr(0, equals + 1);
            if (equals + 1 < piece.size()) out += kRedacted;
        }
        if (end == parameters.size()) return out;
        out += '&';
        start = end + 1;
    }
}

/// "/verify-email/abc/x" -> "/verify-email/<redacted>/x": a reset or verification link may carry
/// its one-time token as the path piece after its kind (empty pieces between do not count).
std::string redact_path_tokens(std::string_view path) {
    std::string out;
    bool token_next = false;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view piece = path.substr(start, end - start);
        if (token_next && !piece.empty()) {
            out += kRedacted;
            token_next = false;
        } else {
            out += piece;
            if (piece == "reset-password" || piece == "verify-email") token_next = true;
        }
        if (end == path.size()) return out;
        out += '/';
        start = end + 1;
    }
}

std::string escape_bytes(std::string_view text) {
    const bool utf8 = is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || (!utf8 && byte >= 0x80)) {
            constexpr char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

/// `text` as written, for text the URL parser refuses (no page reads a link from it): the same
/// pieces redacted where the raw text shows them.
std::string redact_unparsed(std::string_view text) {
    const std::size_t hash = text.find('#');
    const std::string_view before_fragment = text.substr(0, hash);
    const std::size_t question = before_fragment.find('?');
    std::string_view head = before_fragment.substr(0, question);

    std::string out;
    // A password in the user information: scheme://user:password@host...
    const std::size_t authority = head.find("://");
    const std::size_t authority_start = authority == std::string_view::npos ? 0 : authority + 3;
    const std::size_t authority_end = std::min(head.find('/', authority_start), head.size());
    const std::size_t at = authority == std::string_view::npos ? std::string_view::npos
                                                               : head.substr(0, authority_end).rfind('@');
    const std::size_t colon = at == std::string_view::npos ? std::string_view::npos
                                                           : head.substr(0, at).find(':', authority_start);
    if (colon != std::string_view::npos && colon + 1 < at) {
        out += head.substr(0, colon + 1);
        out += kRedacted;
        out += head.substr(at, authority_end - at);
    } else {
        out += head.substr(0, authority_end);
    }
    out += redact_path_tokens(head.substr(authority_end));
    if (question != std::string_view::npos) {
        out += '?';
        out += redact_parameters(before_fragment.substr(question + 1));
    }
    if (hash != std::string_view::npos) {
        out += '#';
        out += redact_parameters(text.substr(hash + 1));
    }
    return out;
}

/// The parsed URL serialised as its href is, with the secret pieces redacted. The pieces are the
/// ones a reader of the link sees after parsing (dot segments resolved, tabs and newlines gone,
/// an opaque path split at its slashes), so no spelling of a token the page would take shows.
std::string redact_parsed(const url::Url& link) {
    std::string out = link.scheme + ':';
    if (link.host) {
        out += "//";
        if (!link.username.empty() || !link.password.empty()) {
            out += link.username;
            if (!link.password.empty()) out += ':' + std::string(kRedacted);
            out += '@';
        }
        out += link.host_and_port();
    } else if (!link.opaque_path && link.path.size() > 1 && link.path[0].empty()) {
        out += "/.";
    }
    out += redact_path_tokens(link.pathname());
    if (link.query) out += '?' + redact_parameters(*link.query);
    if (link.fragment) out += '#' + redact_parameters(*link.fragment);
    return out;
}

}  // namespace

std::string redact_url_for_log(std::string_view text) {
    const auto parsed = url::parse(text);
    return escape_bytes(parsed ? redact_parsed(*parsed) : redact_unparsed(text));
}

}  // namespace qv::runtime
