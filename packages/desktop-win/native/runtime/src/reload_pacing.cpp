/*
 * Doubles the pause for each recent reload end and forgets ends older than the window; too many
 * ends in a row return none.
 */
#include "runtime/reload_pacing.hpp"

namespace qv::runtime {

std::optional<std::chrono::milliseconds> pause_after_end(ReloadPacing& pacing, ReloadPacing::Clock::time_point now) {
    while (!pacing.ends.empty() && now - pacing.ends.front() > ReloadPacing::window) pacing.ends.pop_front();
    pacing.ends.push_back(now);
    const std::size_t in_a_row = pacing.ends.size();
    if (in_a_row >= ReloadPacing::most_ends) {
        pacing.ends.clear();
        return std::nullopt;
    }
    // For example, the third recent end gives first_pause times 4.
    return ReloadPacing::first_pause * (1U << (in_a_row - 1));
}

}  // namespace qv::runtime
