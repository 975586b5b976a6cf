#include "app/oauth_url.hpp"

#include <algorithm>

#include "config/app_config.hpp"

namespace qv::app {

namespace {

// Each party's published sign-in or authorisation host; no Microsoft host and no Linear host,
// so those sign-ins always go to the system browser.
constexpr std::string_view fixed_hosts[] = {
    "app.quorvane.com",     // the web portal
    "accounts.google.com",  // Google sign-in
    "auth.atlassian.com",   // Jira
    "trello.com",           // Trello
    "todoist.com",          // Todoist
    "app.asana.com",        // Asana
    "api.notion.com",       // Notion
    "app.clickup.com",      // ClickUp
    "auth.monday.com",      // Monday
    "login.wrike.com",      // Wrike
};

}  // namespace

std::vector<std::string> oauth_hosts_for_backend(std::string_view backend_origin) {
    std::vector<std::string> hosts(std::begin(fixed_hosts), std::end(fixed_hosts));
    // The backend host as the parser gives it: lower case, without port, "[...]" for IPv6.
    if (auto backend = runtime::url::parse(backend_origin); backend && backend->host && !backend->host->empty()) {
        hosts.insert(hosts.begin() + 1, *backend->host);
    }
    return hosts;
}

const std::vector<std::string>& allowed_oauth_hosts() {
    static const std::vector<std::string> hosts = oauth_hosts_for_backend(config::backend_origin());
    return hosts;
}

runtime::Result<runtime::url::Url> validate_oauth_url(std::string_view text) {
    return validate_oauth_url(text, allowed_oauth_hosts());
}

runtime::Result<runtime::url::Url> validate_oauth_url(std::string_view text, const std::vector<std::string>& allowed) {
    auto parsed = runtime::url::parse(text);
    if (!parsed) return runtime::fail(std::string(invalid_oauth_url_text));
    if (parsed->scheme != "https") return runtime::fail(std::string(oauth_url_not_https_text));
    // The parser has lower-cased the host already; exact equality, so neither a sub-domain nor a
    // trailing dot passes.
    const std::string host = parsed->host.value_or("");
    if (std::ranges::find(allowed, host) == allowed.end()) {
        return runtime::fail(std::string(oauth_host_not_allowed_text));
    }
    return parsed;
}

}  // namespace qv::app
