#pragma once
// Building the application context on a thread of its own with an 8 MiB stack.

#include <cstddef>
#include <functional>
#include <string>

#include "runtime/app.hpp"

namespace qv::runtime {

inline constexpr std::size_t kContextThreadStack = std::size_t{8} * 1024 * 1024;

struct ContextThreadFailure {
    enum class Kind {
        thread_not_started,  // message: the system's error
        panicked,            // message: what the builder threw
    } kind;
    std::string message;
};

/// Runs `make` on a new thread named "qv-context" with a stack of kContextThreadStack bytes and
/// waits for it.
std::expected<Context, ContextThreadFailure> create_context_on_thread(std::function<Context()> make);

}  // namespace qv::runtime
