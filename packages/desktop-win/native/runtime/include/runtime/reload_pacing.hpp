#pragma once
// When to load a page again after its web process ended: after a pause that doubles with each end
// in a row, and not at all after several ends within a minute (a page that ends its process every
// time it loads would otherwise reload for ever, and a web process ended within moments of its start
// takes WebKitGTK's launcher, and the whole program, down with it).

#include <chrono>
#include <deque>
#include <optional>

namespace qv::runtime {

struct ReloadPacing {
    using Clock = std::chrono::steady_clock;
    /// Ends within this long of the latest count as in a row; a page that ran this long is well again.
    static constexpr Clock::duration window = std::chrono::minutes(1);
    /// The end that stops the reloading.
    static constexpr std::size_t most_ends = 4;
    static constexpr std::chrono::milliseconds first_pause{250};

    std::deque<Clock::time_point> ends;
};

/// Records an end at `now`: the pause before the reload (250 ms, 500 ms, 1 s for the first three
/// ends in a row), or nullopt for the fourth within a minute, after which the page is not reloaded
/// (and the ends are forgotten, so a later try starts afresh).
std::optional<std::chrono::milliseconds> pause_after_end(ReloadPacing& pacing, ReloadPacing::Clock::time_point now);

}  // namespace qv::runtime
