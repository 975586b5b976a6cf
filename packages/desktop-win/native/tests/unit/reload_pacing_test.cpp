// The pace of reloads after a page's web process ended.

#include "runtime/reload_pacing.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qv::runtime::ReloadPacing;

// Pauses run 250, 500 and 1000 ms, and 1000 is the ceiling: in the third case the end at 75 s
// still gets 1000, not 2000. A fourth end within 60 s of the first returns no pause, which stops
// reloads. In the last case the end at 63 s comes 61 s after the one at 2 s and starts again at
// 250.
TEST(ReloadPacing, PausesDoubleUntilTheFourthEndInAMinuteStopsTheReloads) {
    struct Step {
        std::chrono::seconds at;  // since the first end
        std::optional<std::chrono::milliseconds> pause;
    };
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"ends in a row", {{0s, 250ms}, {1s, 500ms}, {2s, 1000ms}, {3s, std::nullopt}}},
        {"a try after the stop starts afresh",
         {{0s, 250ms}, {1s, 500ms}, {2s, 1000ms}, {3s, std::nullopt}, {10s, 250ms}, {11s, 500ms}}},
        {"four ends spread over more than a minute never stop the reloads",
         {{0s, 250ms}, {25s, 500ms}, {50s, 1000ms}, {75s, 1000ms}, {100s, 1000ms}}},
        {"a page that ran a minute is well again", {{0s, 250ms}, {1s, 500ms}, {2s, 1000ms}, {63s, 250ms}}},
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        ReloadPacing pacing;
        // Starting an hour after the clock's zero keeps every time point, and a minute before it,
        // later than that zero.
        const auto start = ReloadPacing::Clock::time_point{} + 1h;
        // `step.at.count()` names the failing step in seconds.
        for (const Step& step : steps)
            EXPECT_EQ(pause_after_end(pacing, start + step.at), step.pause) << step.at.count();
    }
}

}  // namespace
