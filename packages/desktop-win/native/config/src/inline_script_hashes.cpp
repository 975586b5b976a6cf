/*
 * Finds inline script elements in HTML and gives a policy hash source for each body.
 * inline_script_hashes searches for "<script" without regard to case and skips longer element
 * names. It then reads the start tag with read_start_tag to learn where the tag ends and whether
 * it has a src attribute, and hashes the text up to the next "</script". The scan stops at the
 * first tag or body that never closes, so no script after it is hashed.
 */
#include "config/inline_script_hashes.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <sodium.h>

#include "ascii.hpp"

namespace qv::config {
namespace {

/// Position of `needle` (lower case) in `text` from `from`, ignoring ASCII case.
std::size_t find_nocase(std::string_view text, std::string_view needle, std::size_t from) {
    const auto rest = text.substr(std::min(from, text.size()));
    const auto found = std::ranges::search(rest, needle, {}, ascii_lower);
    // Maps the match back to an index in the whole text: for "ab<SCRIPT" from 1, rest is
    // "b<SCRIPT", the match is at offset 1, and 9 - 8 + 1 gives 2. Only the text side is lowered,
    // so the needle must already be lower case.
    return found.empty() ? std::string_view::npos : text.size() - rest.size() + (found.begin() - rest.begin());
}

struct StartTag {
    std::size_t end;  ///< just after the closing ">"
    bool has_src;
};

/// Reads the attributes of a start tag whose name ends at `at`; nothing when the tag never closes.
std::optional<StartTag> read_start_tag(std::string_view html, std::size_t at) {
    bool has_src = false;
    while (at < html.size()) {
        while (at < html.size() && (is_space(html[at]) || html[at] == '/')) ++at;
        if (at >= html.size()) break;
        if (html[at] == '>') return StartTag{at + 1, has_src};
        const std::size_t name_start = at;
        while (at < html.size() && !is_space(html[at]) && html[at] != '=' && html[at] != '>' && html[at] != '/') {
            ++at;
        }
        const auto name = html.substr(name_start, at - name_start);
        // The src name counts whatever its case, and its value is never looked at, so an empty src
        // still marks the script as external.
        has_src = has_src || std::ranges::equal(name, std::string_view("src"), {}, ascii_lower);
        while (at < html.size() && is_space(html[at])) ++at;
        // An attribute without "=" has no value; the loop moves on to the next name.
        if (at >= html.size() || html[at] != '=') continue;
        ++at;
        while (at < html.size() && is_space(html[at])) ++at;
        if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
            const std::size_t close = html.find(html[at], at + 1);
            // A quoted value that never closes means the tag never closes either.
            if (close == std::string_view::npos) return std::nullopt;
            at = close + 1;
        } else {
            while (at < html.size() && !is_space(html[at]) && html[at] != '>') ++at;
        }
    }
    // Reached only when the text ends before the closing ">".
    return std::nullopt;
}

}  // namespace

// The digest covers the body's bytes exactly as they stand between the tags, with no trimming or
// decoding. The result is in the quoted 'sha256-<base64>' form that a source list takes.
std::string script_hash_source(std::string_view script) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(script.data()), script.size());
    // The buffer is sized by the library's macro, which leaves room for the terminating nul that
    // std::string(text.data()) stops at.
    std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)> text{};
    sodium_bin2base64(text.data(), text.size(), digest.data(), digest.size(), sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(text.data()) + "'";
}

std::vector<std::string> inline_script_hashes(std::string_view html) {
    constexpr std::string_view open = "<script";
    constexpr std::string_view close = "</script";
    std::vector<std::string> hashes;
    std::size_t at = find_nocase(html, open, 0);
    while (at != std::string_view::npos) {
        const std::size_t name_end = at + open.size();
        // "<scripts>" or "<script-x>" is another element.
        if (name_end < html.size() && !is_space(html[name_end]) && html[name_end] != '>' && html[name_end] != '/') {
            at = find_nocase(html, open, name_end);
            continue;
        }
        const auto tag = read_start_tag(html, name_end);
        if (!tag) break;
        const std::size_t body_end = find_nocase(html, close, tag->end);
        if (body_end == std::string_view::npos) break;
        // A script with src gets no hash, because its body is not inline code.
        if (!tag->has_src) hashes.push_back(script_hash_source(html.substr(tag->end, body_end - tag->end)));
        // The search resumes after "</script", and the body ended at the first "</script", so a
        // "<script" inside a body is never taken as a new element.
        at = find_nocase(html, open, body_end + close.size());
    }
    return hashes;
}

}  // namespace qv::config
