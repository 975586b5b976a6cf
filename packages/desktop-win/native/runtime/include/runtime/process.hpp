#pragma once
// The process plugin (`exit` {code}, `restart`) and the restart it asks of the program's entry.

#include <filesystem>
#include <memory>
#include <span>

#include "runtime/app.hpp"

namespace qv::runtime {

/// `exit` ends the event loop with the code; `restart` ends it and marks the restart, which the
/// program's entry carries out once the application is gone (see restart_requested).
std::unique_ptr<Plugin> process_plugin();

/// True once a page asked for a restart.
bool restart_requested(AppHandle& app);

/// The file this process runs, read at start-up: an update may later replace the file at that
/// path, and a restart must run the new one.
Result<std::filesystem::path> running_program_file();

/// Replaces this process with a new run of `program`, given `argv` (its first entry the program's
/// name) unchanged. Returns only when that fails.
Result<void> exec_program(const std::filesystem::path& program, std::span<char* const> argv);

}  // namespace qv::runtime
