#pragma once
// Diagnostic lines on standard error. Each line is written whole; a missing stderr is ignored.
// Debug lines appear only when QUORVANE_LOG=debug is set in the environment.

#include <string_view>

namespace qv::runtime::log {

void line(std::string_view text);
void debug(std::string_view text);
bool debug_enabled();

/// Receives each line (without its newline) in place of standard error; null gives standard error
/// back. For the fuzz targets, which check what the program would have logged.
using Sink = void (*)(std::string_view line);
void set_sink(Sink sink);

}  // namespace qv::runtime::log
