#pragma once
// The compiled application configuration: one immutable value, fixed at build time.

#include <string>
#include <string_view>

#include "runtime/config.hpp"

namespace qv::config {

/// The backend origin this build talks to (CMake QUORVANE_BACKEND_ORIGIN).
std::string_view backend_origin();
/// The crash-reporting origin admitted by the policy, empty when off (CMake QUORVANE_CRASH_REPORT_ORIGIN).
std::string_view crash_report_origin();

/// The six-directive content security policy for a backend origin and an optional crash-report
/// origin (appended to connect-src when not empty).
std::string content_security_policy(std::string_view backend_origin, std::string_view crash_report_origin);

/// The shell plugin's open validation: what `open` accepts.
inline constexpr std::string_view shell_open_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

/// The updater's public key: Base64 of the two-line minisign public-key file.
inline constexpr std::string_view updater_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjkxMDg0QkI1NEIzMEFDQQpSV1RLQ3JOVXU0UVFhVHpXS1Jm"
    "b0V3YjNMSi9QRThVaVBKYWU3dFhHRHFpemx3VnYxcEJSMm0yYQo=";

/// The configuration of this build. Built on first use; never changes.
const runtime::AppConfig& app_config();

}  // namespace qv::config
