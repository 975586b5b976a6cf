/*
 * Builds the Content-Security-Policy for one page and fills the page's nonce placeholders.
 * apply_page_policy parses the base policy into directives, replaces each script placeholder with
 * a fresh nonce and admits those nonces and the given hashes into script-src. It then does the
 * same for style placeholders into style-src, and writes the policy back as text. Each placeholder
 * occurrence gets its own nonce.
 */
#include "config/page_policy.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include <sodium.h>

#include "ascii.hpp"

namespace qv::config {
namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

// Ranges of different lengths compare unequal, so a prefix never matches.
bool iequals(std::string_view a, std::string_view b) { return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower); }

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> found;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) found.emplace_back(text.substr(start, i - start));
    }
    return found;
}

// Splits on ";" and then on HTML whitespace, and the first word names the directive. Empty
// segments, as in "a;;b" or after a trailing ";", are dropped, and duplicate directives are kept
// in order. "default-src 'self'; img-src *" gives default-src ['self'] and img-src ['*'].
std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> directives;
    while (!policy.empty()) {
        // For the last segment find returns npos, and min turns it into the end of the text.
        const std::size_t end = std::min(policy.find(';'), policy.size());
        auto tokens = words(policy.substr(0, end));
        if (!tokens.empty()) {
            directives.push_back({tokens.front(), {tokens.begin() + 1, tokens.end()}});
        }
        // On the last segment end + 1 is past the size; min keeps remove_prefix in range.
        policy.remove_prefix(std::min(end + 1, policy.size()));
    }
    return directives;
}

// Always joins with "; " and single spaces, so the base policy's own spacing is not kept.
std::string to_text(const std::vector<Directive>& directives) {
    std::string text;
    for (const Directive& directive : directives) {
        if (!text.empty()) text += "; ";
        text += directive.name;
        for (const std::string& source : directive.sources) text += " " + source;
    }
    return text;
}

/// Replaces every occurrence of `placeholder` with its own fresh nonce and returns the nonces.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder, const NonceSource& next_nonce) {
    std::vector<std::string> nonces;
    for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
        nonces.push_back(next_nonce());
        page.replace(at, placeholder.size(), nonces.back());
        // The search resumes after the inserted nonce, so text in a nonce that looks like the
        // placeholder is never replaced again.
        at += nonces.back().size();
    }
    return nonces;
}

void admit(std::vector<Directive>& policy, std::string_view name, const std::vector<std::string>& nonces,
           std::span<const std::string> hashes) {
    // With nothing to admit, the directive list stays as parsed: no directive and no 'self' is
    // added.
    if (nonces.empty() && hashes.empty()) return;
    auto directive =
        std::ranges::find_if(policy, [name](const Directive& candidate) { return iequals(candidate.name, name); });
    if (directive == policy.end()) {
        policy.push_back({std::string(name), {}});
        directive = std::prev(policy.end());
    }
    auto& sources = directive->sources;
    // 'self' is added when missing, so a newly appended script-src or style-src still admits the
    // origin's own files.
    if (std::ranges::none_of(sources, [](const auto& s) { return iequals(s, "'self'"); })) {
        sources.emplace_back("'self'");
    }
    for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
    sources.insert(sources.end(), hashes.begin(), hashes.end());
}

}  // namespace

std::string random_nonce() {
    // Without a working random source a nonce would be guessable: better no page than that.
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // 16 bytes encode to 24 base64 characters with "==" padding; the buffer also holds the nul.
    std::array<char, sodium_base64_ENCODED_LEN(16, sodium_base64_VARIANT_ORIGINAL)> text{};
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    return text.data();
}

PagePolicy apply_page_policy(std::string page, std::string_view base_policy, std::span<const std::string> script_hashes,
                             const NonceSource& next_nonce) {
    std::vector<Directive> policy = parse_policy(base_policy);
    // Script placeholders are filled before style placeholders, and each draws on next_nonce once
    // per occurrence.
    const auto script_nonces = fill_nonces(page, script_nonce_placeholder, next_nonce);
    admit(policy, "script-src", script_nonces, script_hashes);
    const auto style_nonces = fill_nonces(page, style_nonce_placeholder, next_nonce);
    // style-src is given nonces only, never hashes.
    admit(policy, "style-src", style_nonces, {});
    return {std::move(page), to_text(policy)};
}

}  // namespace qv::config
