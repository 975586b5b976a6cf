#pragma once
// The program's own commands: the eleven names pages reach without "plugin:".

#include <vector>

#include "runtime/command_table.hpp"

namespace qv::app {

/// The eleven commands, as rows of the application's command table. Each runs on a worker thread
/// once its arguments have been decoded (the kept capture's one at a time, in the order of the
/// calls); a name that is none of them is "Command <name> not found".
std::vector<runtime::CommandRow> commands();

}  // namespace qv::app
