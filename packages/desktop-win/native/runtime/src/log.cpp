/*
 * Writes log lines to a replaceable sink or, when none is set, to standard error, and shows debug
 * lines only when an environment variable asks for them.
 */
#include "runtime/log.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace qv::runtime::log {

namespace {

std::atomic<Sink>& sink() {
    static std::atomic<Sink> current{nullptr};
    return current;
}

}  // namespace

void set_sink(Sink replacement) { sink() = replacement; }

void line(std::string_view text) {
    // The sink is read atomically, so set_sink may run on another thread while lines are being
    // written.
    if (const Sink redirected = sink().load()) {
        redirected(text);
        return;
    }
    std::string whole(text);
    whole.push_back('\n');
    // One write per line so lines of concurrent writers never interleave; errors are dropped.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, whole.data(), whole.size());
}

bool debug_enabled() {
    // Read once on first use; later changes to the environment are not seen.
    static const bool enabled = [] {
        const char* level = std::getenv("QUORVANE_LOG");
        return level != nullptr && std::strcmp(level, "debug") == 0;
    }();
    return enabled;
}

void debug(std::string_view text) {
    if (debug_enabled()) line(text);
}

}  // namespace qv::runtime::log
