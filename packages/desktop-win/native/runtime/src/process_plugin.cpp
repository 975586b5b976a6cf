// The process plugin and the restart it hands to the program's entry.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "runtime/os_error.hpp"
#include "runtime/process.hpp"

namespace qv::runtime {

namespace {

// The flag the restart command sets and restart_requested reads after the app has been told to
// exit; it is atomic so the write and the read need no lock.
struct RestartRequest {
    std::atomic<bool> requested{false};
};

class ProcessPlugin final : public Plugin {
public:
    std::string_view name() const override { return "process"; }

    // Registers the shared flag as app state, which is how restart_requested finds it by its type;
    // the restart lambda keeps its own copy of the pointer.
    Result<void> initialize(AppHandle& app) override {
        app.manage(request_);
        return {};
    }

    std::vector<CommandRow> commands() override {
        return {
            command("exit", &exit),
            command("restart",
                    [request = request_](const CommandCall& call, NoArgs) {
                        // The flag is set before the reply and the exit, so whoever checks
                        // restart_requested once the app has stopped sees it.
                        request->requested = true;
                        call.resolve(nullptr);
                        call.app->exit(0);
                    }),
        };
    }

private:
    struct ExitArgs {
        std::int64_t code = 0;
        static constexpr auto fields() { return std::tuple{arg_field("code", &ExitArgs::code)}; }
    };

    static void exit(const CommandCall& call, ExitArgs args) {
        // The system keeps only the low byte of an exit code; anything else would arrive changed.
        if (args.code < 0 || args.code > 255)
            return call.reject(argument_error(call, "code", "expected an exit code from 0 to 255"));
        // The page gets its reply before the app starts to exit.
        call.resolve(nullptr);
        call.app->exit(static_cast<int>(args.code));
    }

    std::shared_ptr<RestartRequest> request_ = std::make_shared<RestartRequest>();
};

}  // namespace

std::unique_ptr<Plugin> process_plugin() { return std::make_unique<ProcessPlugin>(); }

// False when no RestartRequest was ever managed, as when the process plugin was not initialised.
bool restart_requested(AppHandle& app) {
    auto request = app.state<RestartRequest>();
    return request && request->requested;
}

// On Linux, /proc/self/exe is a link to the running program's file.
Result<std::filesystem::path> running_program_file() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail("cannot tell which program file runs: " + error.message());
    return path;
}

// execv replaces the process and returns only on failure, so reaching the fail line means it
// failed and set errno. Null entries are dropped and the list is closed with the nullptr execv
// needs. An empty argv gets the program path as argv[0]; name lives until execv because it is a
// local.
Result<void> exec_program(const std::filesystem::path& program, std::span<char* const> argv) {
    std::string name = program.string();
    std::vector<char*> arguments;
    for (char* argument : argv)
        if (argument != nullptr) arguments.push_back(argument);
    if (arguments.empty()) arguments.push_back(name.data());
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
    return fail("cannot run " + program.string() + " again: " + os_error_text(errno));
}

}  // namespace qv::runtime
