#pragma once
// Runs a step of a test in a forked child, for faults that must not touch the test process
// itself: resource limits, another user id, being killed.

#include <cerrno>
#include <functional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

struct ChildOutcome {
    bool exited_normally = false;
    std::string output;  ///< what the body returned
};

/// Forks, runs `body` in the child and hands back the text it returned.
inline ChildOutcome run_in_child(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::close(channel[0]);
        const std::string output = body();
        std::size_t sent = 0;
        while (sent < output.size()) {
            const ssize_t n = ::write(channel[1], output.data() + sent, output.size() - sent);
            if (n <= 0) ::_exit(2);
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0) outcome.output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    outcome.exited_normally = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

}  // namespace qv::test
