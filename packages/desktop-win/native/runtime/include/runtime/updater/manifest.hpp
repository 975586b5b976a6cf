#pragma once
// The release feed's manifest (`latest.json`):
//
//   {"version": "1.0.4", "notes": "...", "pub_date": "2026-12-14T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../quorvane", "signature": "<Base64 of the .minisig file>"}}}
//
// `notes` and `pub_date` may be absent; the running platform's entry must be there.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/package.hpp"
#include "runtime/result.hpp"

namespace qv::runtime::updater {

/// The manifest's key of this platform's release.
inline constexpr std::string_view kLinuxPlatform = "linux-x86_64";

struct Release {
    std::string version_text;
    SemanticVersion version;
    std::string notes;
    std::string pub_date;
    std::string url;
    /// The signature file's text (decoded from the manifest's Base64).
    std::string signature;
    /// The whole manifest as parsed (handed to the page as it is; its depth is bounded).
    Json raw;
};

/// The trusted comment every release is signed with (scripts/release.sh): it binds the signed file
/// to its version, so a feed cannot offer an older signed file under a newer version's name.
std::string release_comment(std::string_view version_text, std::string_view platform);

/// "major.minor.patch", each a decimal number without leading zeros; nothing else.
std::optional<SemanticVersion> parse_version(std::string_view text);

/// The release of `platform` that the manifest describes, or a text saying what is wrong with it.
/// The manifest is outside input (only the release file is signed): one nested deeper than the
/// bridge's own limit is refused before it is parsed.
Result<Release> parse_manifest(std::string_view body, std::string_view platform);

}  // namespace qv::runtime::updater
