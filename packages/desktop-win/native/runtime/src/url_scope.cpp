#include "runtime/url_scope.hpp"

#include <algorithm>

#include "runtime/glob_match.hpp"

namespace qv::runtime::acl {
namespace {

bool any_url_matches(const std::vector<nlohmann::json>& entries, std::string_view url) {
    return std::ranges::any_of(entries, [&](const nlohmann::json& entry) {
        if (!entry.is_object()) return false;
        const auto pattern = entry.find("url");
        return pattern != entry.end() && pattern->is_string() &&
               glob_match(pattern->get_ref<const std::string&>(), url);
    });
}

}  // namespace

bool has_blank_or_control(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

bool url_in_scope(const Scope& scope, std::string_view url) {
    // A `*` pattern would otherwise let a URL smuggle a second target after a line break or space,
    // which the system's URL handler may read differently from this check.
    if (url.empty() || has_blank_or_control(url)) return false;
    return any_url_matches(scope.allow, url) && !any_url_matches(scope.deny, url);
}

}  // namespace qv::runtime::acl
