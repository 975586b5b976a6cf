#pragma once
// The one check every OAuth address passes before the shell shows it, in its own window or in the
// system browser: HTTPS, on one of a fixed list of hosts, decided on the host as a browser parses it.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"
#include "runtime/url.hpp"

namespace qv::app {

inline constexpr std::string_view invalid_oauth_url_text = "Invalid OAuth URL";
inline constexpr std::string_view oauth_url_not_https_text = "OAuth URL must use HTTPS";
inline constexpr std::string_view oauth_host_not_allowed_text = "OAuth URL host is not allowed";

/// The eleven hosts for a backend origin: the web portal, the backend's own host, Google's account
/// sign-in host and the authorisation hosts of the task tools. Lower case, matched exactly.
std::vector<std::string> oauth_hosts_for_backend(std::string_view backend_origin);

/// The hosts of this build (its backend origin is a build setting).
const std::vector<std::string>& allowed_oauth_hosts();

/// The parsed address when `text` is an absolute HTTPS URL whose host is exactly one of
/// `allowed_oauth_hosts()`; otherwise the first failing check's text. Callers go on with the
/// parsed URL, never with `text`.
runtime::Result<runtime::url::Url> validate_oauth_url(std::string_view text);
/// The same check against a given host list.
runtime::Result<runtime::url::Url> validate_oauth_url(std::string_view text,
                                                      const std::vector<std::string>& allowed_hosts);

}  // namespace qv::app
