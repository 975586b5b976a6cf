#pragma once
// The updater plugin. Its feed and public key are the configuration's `updater` settings
// (`endpoints`[0], `pubkey`), the running version the package information's.
//
//   check                      -> null, or the offered update {rid, currentVersion, version, date,
//                                 body, rawJson} when the feed's release is newer than the running one
//   download_and_install {rid} -> downloads the offered release, checks its signature (whose trusted
//                                 comment must be release_comment() of the offered version) and
//                                 puts it in place of the program file (the process restart runs it)
//   download {rid}             -> the first half: downloads and checks, keeps the verified file
//   install {rid}              -> the second half: installs the file `download` kept
//
// While a download runs, the calling window gets the event `updater://download` with
// {rid, event: "Started", data: {contentLength}} (null when unknown), then {rid, event: "Progress",
// data: {chunkLength}} (at most about ten a second), then {rid, event: "Finished"}.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/app.hpp"
#include "runtime/updater/download.hpp"
#include "runtime/updater/manifest.hpp"

namespace qv::runtime::updater {

inline constexpr std::string_view kDownloadEvent = "updater://download";

struct UpdaterOptions {
    /// The file a release replaces (read at start-up: the running program's).
    Result<std::filesystem::path> program_file = fail("no program file given");
    std::string platform = std::string(kLinuxPlatform);
    TransferLimits feed{.max_bytes = 1 << 20,
                        .timeout = std::chrono::seconds(30),
                        .stall_timeout = std::chrono::seconds(15),
                        .allow_loopback_http = false};
    TransferLimits release{.max_bytes = 512u << 20,
                           .timeout = std::chrono::minutes(15),
                           .stall_timeout = std::chrono::seconds(30),
                           .allow_loopback_http = false};
};

std::unique_ptr<Plugin> updater_plugin(UpdaterOptions options);

}  // namespace qv::runtime::updater
