// Links in the log against the sign-in card's token reader. Whatever token the card would read
// from a link (the query's `token`, else the path piece after a reset or verification kind, from
// the link as the URL Standard parses it), the card reads no token but the redaction mark from the
// line the log shows for it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/url.hpp"
#include "runtime/url_redaction.hpp"

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// application/x-www-form-urlencoded decoding of one name or value, as URLSearchParams does it.
std::string form_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') out += ' ';
        else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

/// The card's reader (services/authLinks.ts): the link must name the kind somewhere; then the
/// first `token` parameter when it is not empty, else the second non-empty path piece when the
/// first is the kind.
std::optional<std::string> card_token(std::string_view text, std::string_view kind) {
    if (text.find(kind) == std::string_view::npos) return std::nullopt;
    const auto link = qv::runtime::url::parse(text);
    if (!link) return std::nullopt;
    if (link->query) {
        const std::string_view query = *link->query;
        for (std::size_t start = 0; start <= query.size();) {
            const std::size_t end = std::min(query.find('&', start), query.size());
            const std::string_view pair = query.substr(start, end - start);
            start = end + 1;
            if (pair.empty()) continue;
            const std::size_t equals = std::min(pair.find('='), pair.size());
            if (form_decoded(pair.substr(0, equals)) != "token") continue;
            const std::string value = equals < pair.size() ? form_decoded(pair.substr(equals + 1)) : "";
            if (!value.empty()) return value;
            break;
        }
    }
    std::vector<std::string_view> pieces;
    const std::string path = link->pathname();
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) pieces.push_back(std::string_view(path).substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() >= 2 && pieces[0] == kind) return std::string(pieces[1]);
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string logged = qv::runtime::redact_url_for_log(text);
    for (const std::string_view kind : {"reset-password", "verify-email"}) {
        if (!card_token(text, kind)) continue;
        const auto shown = card_token(logged, kind);
        if (shown && *shown != qv::runtime::kRedacted && *shown != "%3Credacted%3E") {
            std::fprintf(stderr, "the log shows a token the card reads: %s\n", logged.c_str());
            std::abort();
        }
    }
    return 0;
}
