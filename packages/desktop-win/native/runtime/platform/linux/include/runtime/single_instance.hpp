#pragma once
// One running instance per user session, keyed on the application identifier. The first instance
// holds a lock file and listens on a Unix socket beside it, in a folder only the user can enter
// (see single_instance_folder). A later launch finds the lock taken, hands
// its working folder and arguments over through the socket and ends. A crashed instance leaves its
// socket behind but not its lock, so the next launch knows the socket is stale and replaces it. A
// socket or lock file owned by another user is never used.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "runtime/app.hpp"
#include "runtime/handover.hpp"
#include "runtime/result.hpp"
#include "runtime/unique_fd.hpp"

namespace qv::runtime {

/// The private folder the lock and the socket of `identifier` live in: $XDG_RUNTIME_DIR, else
/// quorvane-runtime-<uid> in $TMPDIR (else /tmp), else a folder among the user's data (for when another user took
/// the one under /tmp first). Made (0700) when missing; a folder of this user open to others is
/// closed again, and what other users left in it is removed (a folder of theirs in it that cannot
/// be emptied passes the folder over). A folder whose socket path would not fit is passed over. An
/// error (naming each folder's problem) when none will do.
Result<std::filesystem::path> single_instance_folder(std::string_view identifier);

/// The first instance's side: receives handovers on a thread of its own until destroyed.
///
/// A handover is delivered exactly when its launch is told so. The instance reads the message and,
/// when it has room for it, says it is ready; the launch then commits (or, past its patience, has
/// closed the connection), and only a committed handover is taken. A launch that gave up before
/// the instance was ready (the instance stopped, or busy with silent peers) has its handover
/// dropped, never delivered later.
class InstanceListener {
public:
    struct Receiver {
        /// Whether a handover can be taken now; asked before its launch commits. Handovers are
        /// taken one at a time, so the answer holds until the launch's commit arrives.
        std::function<bool()> has_room;
        /// Takes a handover its launch committed to.
        std::function<void(Handover)> take;
    };
    InstanceListener(UniqueFd lock, UniqueFd socket, std::filesystem::path socket_path, Receiver receiver);
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

private:
    void serve();
    void receive_one(int connection);

    UniqueFd lock_;
    UniqueFd socket_;
    std::filesystem::path socket_path_;
    Receiver receiver_;
    UniqueFd wake_read_, wake_write_;
    std::thread thread_;
};

struct HandedOver {};

/// Becomes the first instance (listening, `receiver` called on the listener's thread for every
/// handover) or hands `handover` to the running one. An error when neither is possible: the
/// folder or a file in it is not the user's, or the running instance does not answer in time.
Result<std::variant<std::unique_ptr<InstanceListener>, HandedOver>> claim_single_instance(
    const std::filesystem::path& folder, std::string_view identifier, const Handover& handover,
    InstanceListener::Receiver receiver, std::chrono::milliseconds patience = std::chrono::seconds(5));

/// Called on the event loop of the running instance for each later launch.
using SecondInstanceHandler = std::function<void(AppHandle& app, std::vector<std::string> args, std::string cwd)>;

/// The single-instance plugin, made first thing at start-up. In a later launch, making it hands
/// over `process_args` (program path first) and the working folder and ends the process with exit
/// code 0 right there, before the launch touches the display or the user's files (the running
/// instance may be writing them). In the first launch it listens; handovers that arrive before
/// the application runs are kept until it does, then `handler` gets each on the event loop.
/// Without a private folder for the socket it runs without single-instance and says so on
/// standard error. An error when the running instance does not take the handover.
Result<std::unique_ptr<Plugin>> single_instance_plugin(std::string_view identifier,
                                                       std::vector<std::string> process_args,
                                                       SecondInstanceHandler handler);

}  // namespace qv::runtime
