#pragma once
// One bounded HTTP GET for the updater: the feed and the release file.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace qv::runtime::updater {

struct TransferLimits {
    std::size_t max_bytes = 0;
    /// The whole transfer, connection included.
    std::chrono::milliseconds timeout{0};
    /// A transfer that receives nothing for this long is given up.
    std::chrono::milliseconds stall_timeout{0};
    /// Test builds only: plain http is allowed to 127.0.0.1 (the local stand-in backend).
    bool allow_loopback_http = false;
};

struct TransferProgress {
    /// Once, when the answer's head has arrived: the announced length, if any.
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    /// For each piece of the body received.
    std::function<void(std::size_t bytes)> received;
    /// Asked now and then during the transfer; true ends it (the program is ending).
    std::function<bool()> cancelled;
};

/// Refuses an address the updater must not fetch: anything but https (and, when allowed, plain
/// http to 127.0.0.1). `what` names it in the error ("The update feed").
Result<void> check_transport(std::string_view url, std::string_view what, bool allow_loopback_http);

/// Takes each piece of an answer's body as it arrives; an error ends the transfer with that error.
/// Pieces of an answer that turns out not to be a 200 are given too: the caller drops them then.
using BodySink = std::function<Result<void>(std::span<const std::uint8_t> bytes)>;

/// GET `url` within `limits`, its body handed to `sink` piece by piece. As fetch otherwise.
Result<void> fetch_to(std::string_view url, std::string_view what, const TransferLimits& limits, const BodySink& sink,
                      const TransferProgress& progress = {});

/// The body of a 200 answer to GET `url`, within `limits`. Redirects are followed to https only;
/// certificates and host names are verified. The error names `what`.
Result<std::string> fetch(std::string_view url, std::string_view what, const TransferLimits& limits,
                          const TransferProgress& progress = {});

}  // namespace qv::runtime::updater
