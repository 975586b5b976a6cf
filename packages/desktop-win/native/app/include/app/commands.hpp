#pragma once
// The program's own commands and their dispatcher `invoke_handler`.

#include <functional>
#include <string_view>
#include <vector>

#include "runtime/command.hpp"

namespace qv::app {

/// A command's body: runs on a worker thread once the arguments have been checked, and returns the
/// success value or the error text for the page.
using CommandBody = std::function<runtime::Result<runtime::Json>(const runtime::CommandCall&)>;

struct Command {
    std::string_view name;
    /// Arguments from the caller; a missing or mistyped one refuses the call before the body runs.
    std::vector<runtime::ArgSpec> args;
    /// Empty until the command is implemented: the call is then refused with
    /// "<name> is not available yet".
    CommandBody body;
};

/// The eight commands, by exact name.
const std::vector<Command>& commands();

/// Starts the command of `table` whose name equals the call's (exactly, case-sensitively) on a
/// worker thread and returns true; false when none does.
bool dispatch(const std::vector<Command>& table, const runtime::CommandCall& call);

/// Starts the command whose name equals the call's (exactly, case-sensitively) on a worker thread
/// and returns true; returns false for any other name (the shell answers "Command <name> not found").
bool invoke_handler(const runtime::CommandCall& call);

}  // namespace qv::app
