/*
 * Provides the command-side helpers: a Responder that hands a call's outcome to its sink at most
 * once, error texts for bad arguments, task spawning through the app handle, and the name-keyed
 * table of command rows.
 */
#include "runtime/command.hpp"

#include "runtime/app.hpp"
#include "runtime/command_args.hpp"
#include "runtime/command_table.hpp"

namespace qv::runtime {

Responder::~Responder() {
    // A call nobody answered still settles the page's promise.
    if (sink_) sink_(fail("the command ended without an answer"));
}

void Responder::answer(Result<Json> outcome) {
    // The sink is taken out under the lock and called outside it. A second answer then finds it
    // empty and is ignored, and the sink may take locks of its own.
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        sink = std::move(sink_);
        sink_ = nullptr;
    }
    if (sink) sink(std::move(outcome));
}

bool Responder::answered() const {
    std::lock_guard lock(mutex_);
    // Returns true once the sink has been taken, whether by an answer or by being empty from the
    // start.
    return !sink_;
}

namespace {

std::string_view json_type_text(const Json& value) {
    if (value.is_string()) return "text";
    if (value.is_boolean()) return "a boolean";
    // Integers are tested before numbers in general: 3 reports "an integer", while 3.5 reports "a
    // number".
    if (value.is_number_integer()) return "an integer";
    if (value.is_number()) return "a number";
    if (value.is_object()) return "an object";
    if (value.is_array()) return "an array";
    if (value.is_null()) return "null";
    return "an unknown value";
}

}  // namespace

std::string argument_error(const CommandCall& call, std::string_view key, std::string_view problem) {
    return "invalid argument `" + std::string(key) + "` of command `" + call.name + "`: " + std::string(problem);
}

std::string expected_found(std::string_view what, const Json& value) {
    return "expected " + std::string(what) + ", found " + std::string(json_type_text(value));
}

void detail::spawn_task(AppHandle& app, std::function<void()> task) { app.spawn(std::move(task)); }
void detail::spawn_task_in_order(AppHandle& app, std::function<void()> task) { app.spawn_in_order(std::move(task)); }

Result<void> CommandTable::add(CommandRow row) {
    // The name is copied before the row is moved. On a duplicate, the first row stays and the new
    // one is discarded.
    std::string name = row.name;
    if (!rows_.emplace(name, std::move(row)).second) return fail("command " + name + " is registered twice");
    return {};
}

const CommandRow* CommandTable::find(std::string_view name) const {
    auto row = rows_.find(name);
    return row == rows_.end() ? nullptr : &row->second;
}

}  // namespace qv::runtime
