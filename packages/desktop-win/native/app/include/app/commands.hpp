#pragma once
// The program's own commands: the eight names pages reach without "plugin:".

#include <vector>

#include "runtime/command_table.hpp"

namespace qv::app {

/// The eight commands, as rows of the application's command table. Each runs on a worker thread
/// once its arguments have been decoded; a name that is none of them is "Command <name> not found".
std::vector<runtime::CommandRow> commands();

}  // namespace qv::app
