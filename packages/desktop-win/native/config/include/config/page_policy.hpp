#pragma once
// Per-response nonces for an HTML page and the content security policy that admits them.

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace qv::config {

inline constexpr std::string_view script_nonce_placeholder = "__QUORVANE_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__QUORVANE_STYLE_NONCE__";

struct PagePolicy {
    std::string page;    ///< the page with every placeholder replaced by its own nonce
    std::string policy;  ///< the base policy with `script-src` / `style-src` extended
};

/// Gives a fresh nonce value each call.
using NonceSource = std::function<std::string()>;

/// 16 random bytes, Base64: a value for "'nonce-<value>'" and a `nonce` attribute.
std::string random_nonce();

/// Replaces each placeholder occurrence with a fresh nonce. When a directive has nonces (or, for
/// scripts, hashes) to admit, it gains 'self' if missing, one "'nonce-<v>'" per value and then
/// the hashes; it is created at the end of the policy when the base lacks it.
PagePolicy apply_page_policy(std::string page, std::string_view base_policy, std::span<const std::string> script_hashes,
                             const NonceSource& next_nonce);

}  // namespace qv::config
