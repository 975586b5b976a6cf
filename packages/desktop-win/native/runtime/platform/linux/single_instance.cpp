// Single instance over a Unix socket (see runtime/single_instance.hpp).

#include "runtime/single_instance.hpp"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "runtime/file_io.hpp"
#include "runtime/log.hpp"
#include "runtime/os_error.hpp"
#include "runtime/user_data_home.hpp"

namespace qv::runtime {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

/// How long one peer may take to send its whole message: a stalled or dripping peer holds up the
/// next launches at most this long.
constexpr auto kPeerBound = std::chrono::seconds(1);
// The instance's answer once it has read a handover and has room for it, and the launch's commit
// that follows.
constexpr char kReady = 'r';
constexpr char kCommit = 'c';

std::string failed(std::string_view what, const fs::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + os_error_text(error);
}

bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

Result<sockaddr_un> address_of(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path)
        return fail("the socket path " + path.string() + " is too long");
    path.native().copy(address.sun_path, path.native().size());
    return address;
}

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

/// Waits for `events` on `fd` until the deadline; false when it passed (or the wait failed).
bool wait_for(int fd, short events, Clock::time_point deadline) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, remaining_ms(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

/// Reads exactly `size` bytes before the deadline.
bool read_exactly(int fd, char* into, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        if (!wait_for(fd, POLLIN, deadline)) return false;
        const ssize_t got = ::recv(fd, into, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (!wait_for(fd, POLLOUT, deadline)) return false;
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

/// The lock file, opened (made when missing) without following a link; refused unless it is a
/// plain file of this user.
Result<UniqueFd> open_lock(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail(failed("cannot open the instance lock", path, errno));
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return fail(failed("cannot read the instance lock", path, errno));
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        return fail("the instance lock " + path.string() + " is not this user's file");
    return fd;
}

/// Whether the socket path may be touched: nothing there, or something of this user's.
Result<bool> socket_present(const fs::path& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return false;
        return fail(failed("cannot read", path, errno));
    }
    if (info.st_uid != ::getuid() || S_ISDIR(info.st_mode))
        return fail("the instance socket " + path.string() + " is not this user's socket");
    return true;
}

Result<UniqueFd> listen_at(const fs::path& path) {
    auto address = address_of(path);
    if (!address) return fail(address.error());
    // Holding the lock, this is the first instance: whatever is at the path was left by one that
    // ended without cleaning up.
    auto present = socket_present(path);
    if (!present) return fail(present.error());
    if (*present && ::unlink(path.c_str()) != 0) return fail(failed("cannot replace the stale socket", path, errno));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail(std::string("cannot make a socket: ") + os_error_text(errno));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return fail(failed("cannot listen at", path, errno));
    // The folder is private already; the socket is made private as well.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 64) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return fail(failed("cannot listen at", path, error));
    }
    return fd;
}

/// One attempt to give the running instance our handover. `trusted` is false when what answers
/// (or sits at the path) is not this user's: that is never retried.
struct Attempt {
    bool delivered = false;
    bool untrusted = false;
    std::string problem;
};

Attempt hand_over(const fs::path& path, std::string_view message, Clock::time_point deadline) {
    auto present = socket_present(path);
    if (!present) return {.untrusted = true, .problem = present.error()};
    if (!*present) return {.problem = "the running instance has no socket yet"};
    auto address = address_of(path);
    if (!address) return {.untrusted = true, .problem = address.error()};
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return {.problem = std::string("cannot make a socket: ") + os_error_text(errno)};
    // A Unix socket connects at once or not at all (EAGAIN: its queue is full); either way a
    // failure is tried again until the deadline.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return {.problem = failed("cannot reach", path, errno)};
    if (!peer_is_this_user(fd.get()))
        return {.untrusted = true, .problem = "the instance socket " + path.string() + " belongs to another user"};
    if (!write_all(fd.get(), message, deadline)) return {.problem = "the running instance did not take the handover"};
    // Past the deadline the launch gives up (the connection closes) and the instance, should it
    // go on, drops the handover: it takes only one the launch committed to.
    char answer = 0;
    if (!read_exactly(fd.get(), &answer, 1, deadline) || answer != kReady)
        return {.problem = "the running instance did not confirm the handover"};
    // The instance has just answered: the commit gets a bound of its own, not what is left of ours.
    if (!write_all(fd.get(), std::string_view(&kCommit, 1), Clock::now() + kPeerBound))
        return {.problem = "the running instance did not take the commit of the handover"};
    return {.delivered = true, .problem = {}};
}

}  // namespace

namespace {

struct DirCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

/// Removes from `folder` (this user's, already closed to others) every entry another user made
/// while it was open: their lock file, a link or a socket of theirs at the instance's names would
/// otherwise be taken for the instance's own. Their folder that cannot be emptied fails the folder.
Result<void> remove_foreign_entries(int folder_fd, const fs::path& folder) {
    const int listing_fd = ::dup(folder_fd);
    if (listing_fd < 0) return fail(failed("cannot list the folder", folder, errno));
    const std::unique_ptr<DIR, DirCloser> listing(::fdopendir(listing_fd));
    if (!listing) {
        const int error = errno;
        ::close(listing_fd);
        return fail(failed("cannot list the folder", folder, error));
    }
    const uid_t uid = ::getuid();
    // Their names are theirs to choose (any bytes): counted, never written to the log.
    int removed = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat info{};
        if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid == uid) continue;
        if (::unlinkat(folder_fd, entry->d_name, S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
            return fail(failed("cannot remove what another user left in the folder", folder, errno));
        ++removed;
    }
    if (removed > 0)
        log::line("[single-instance] removed what another user left in " + folder.string() + " (" +
                  std::to_string(removed) + (removed == 1 ? " entry)" : " entries)"));
    return {};
}

/// `folder` made (0700) when missing and kept to this user: refused when it is a link, not a
/// folder, or another user's; a folder of this user open to others is closed again, and what
/// others left in it is removed.
Result<void> private_folder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(failed("cannot make the folder", folder, errno));
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail(failed("cannot open the folder", folder, errno));
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return fail(failed("cannot read the folder", folder, errno));
    if (info.st_uid != ::getuid()) return fail("the folder " + folder.string() + " belongs to another user");
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        return fail(failed("cannot close to others the folder", folder, errno));
    return remove_foreign_entries(fd.get(), folder);
}

/// Whether the lock and the socket of `identifier` fit in `folder` (a socket path has a fixed
/// room of 107 bytes).
Result<void> socket_fits(const fs::path& folder, std::string_view identifier) {
    auto address = address_of(folder / (std::string(identifier) + ".sock"));
    if (!address) return fail(address.error());
    return {};
}

}  // namespace

Result<fs::path> single_instance_folder(std::string_view identifier) {
    const uid_t uid = ::getuid();
    std::string problems;
    const auto note = [&](const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; };
    // The session's own runtime folder, as the system made it; it is not ours to change.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat info{};
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0) {
            if (auto fits = socket_fits(runtime, identifier)) return fs::path(runtime);
            else note(fits.error());
        } else {
            note(std::string("XDG_RUNTIME_DIR ") + runtime + " is not a private folder of this user");
        }
    }
    // Without it: a predictable folder under $TMPDIR (else /tmp), which another user may have taken
    // first, then a folder among the user's own data, which no one else can take.
    const char* tmp = std::getenv("TMPDIR");
    const fs::path tmp_folder = tmp != nullptr && tmp[0] == '/' ? fs::path(tmp) : fs::path("/tmp");
    std::vector<fs::path> candidates{tmp_folder / ("quorvane-runtime-" + std::to_string(uid))};
    if (auto data_home = user_data_home()) candidates.push_back(*data_home / identifier / "instance");
    else note(data_home.error());
    for (const fs::path& folder : candidates) {
        if (folder.parent_path() != tmp_folder) {
            if (auto made = make_private_folders(folder.parent_path()); !made) {
                note(failed("cannot make the folder", folder.parent_path(), made.error().value()));
                continue;
            }
        }
        if (auto fits = socket_fits(folder, identifier); !fits) {
            note(fits.error());
            continue;
        }
        if (auto kept = private_folder(folder); !kept) {
            note(kept.error());
            continue;
        }
        return folder;
    }
    return fail(problems);
}

InstanceListener::InstanceListener(UniqueFd lock, UniqueFd socket, fs::path socket_path, Receiver receiver)
    : lock_(std::move(lock)),
      socket_(std::move(socket)),
      socket_path_(std::move(socket_path)),
      receiver_(std::move(receiver)) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe: " + os_error_text(errno));
    wake_read_.reset(pipe_fds[0]);
    wake_write_.reset(pipe_fds[1]);
    thread_ = std::thread([this] { serve(); });
}

InstanceListener::~InstanceListener() {
    [[maybe_unused]] auto written = ::write(wake_write_.get(), "x", 1);
    if (thread_.joinable()) thread_.join();
    // Still holding the lock, so the path is still ours to remove.
    ::unlink(socket_path_.c_str());
}

void InstanceListener::serve() {
    pollfd watched[2] = {{socket_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log::line("[single-instance] stopped listening: " + os_error_text(errno));
            return;
        }
        if (watched[1].revents != 0) return;
        if (watched[0].revents == 0) continue;
        UniqueFd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection) receive_one(connection.get());
    }
}

void InstanceListener::receive_one(int connection) {
    // Anything not a whole, well-formed message from this user in time is dropped without a word.
    if (!peer_is_this_user(connection)) return;
    const auto deadline = Clock::now() + kPeerBound;
    std::string header(kHandoverHeaderBytes, '\0');
    if (!read_exactly(connection, header.data(), header.size(), deadline)) return;
    auto length = handover_body_length(header);
    if (!length) return;
    std::string body(*length, '\0');
    if (!read_exactly(connection, body.data(), body.size(), deadline)) return;
    auto handover = decode_handover_body(body);
    if (!handover) return;
    // Without room the launch is not answered and tries again. Taken only once the launch has
    // committed: one that gave up meanwhile (its connection closed) is told nothing and gets
    // nothing delivered.
    if (!receiver_.has_room()) return;
    if (!write_all(connection, std::string_view(&kReady, 1), Clock::now() + kPeerBound)) return;
    char commit = 0;
    if (!read_exactly(connection, &commit, 1, Clock::now() + kPeerBound) || commit != kCommit) return;
    receiver_.take(std::move(*handover));
}

Result<std::variant<std::unique_ptr<InstanceListener>, HandedOver>> claim_single_instance(
    const fs::path& folder, std::string_view identifier, const Handover& handover, InstanceListener::Receiver receiver,
    std::chrono::milliseconds patience) {
    const fs::path lock_path = folder / (std::string(identifier) + ".lock");
    const fs::path socket_path = folder / (std::string(identifier) + ".sock");
    const auto deadline = Clock::now() + patience;
    std::string message;
    for (;;) {
        auto lock = open_lock(lock_path);
        if (!lock) return fail(lock.error());
        if (::flock(lock->get(), LOCK_EX | LOCK_NB) == 0) {
            auto listening = listen_at(socket_path);
            if (!listening) return fail(listening.error());
            try {
                return std::make_unique<InstanceListener>(std::move(*lock), std::move(*listening), socket_path,
                                                          std::move(receiver));
            } catch (const std::exception& error) {
                return fail(error.what());
            }
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return fail(failed("cannot lock", lock_path, errno));
        if (message.empty()) {
            auto encoded = encode_handover(handover);
            if (!encoded) return fail(encoded.error());
            message = std::move(*encoded);
        }
        // Another instance holds the lock: it runs, or is starting and about to listen.
        Attempt attempt = hand_over(socket_path, message, deadline);
        if (attempt.delivered) return HandedOver{};
        if (attempt.untrusted || Clock::now() >= deadline)
            return fail("another instance is running but the handover failed: " + attempt.problem);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

namespace {

/// Handovers go to the application once it is built; until then (at most a bounded number) wait.
class HandoverRelay {
public:
    /// False while too many wait: the launch then tries again. Room only grows (the waiting ones
    /// go to the application once it runs), so a true answer holds for the next deliver.
    bool has_room() {
        std::lock_guard lock(mutex_);
        return target_ || early_.size() < kMaxEarly;
    }
    void deliver(Handover handover) {
        std::lock_guard lock(mutex_);
        if (target_) target_(std::move(handover));
        else early_.push_back(std::move(handover));
    }
    void connect(std::function<void(Handover)> target) {
        std::lock_guard lock(mutex_);
        target_ = std::move(target);
        for (Handover& handover : early_) target_(std::move(handover));
        early_.clear();
    }

private:
    static constexpr std::size_t kMaxEarly = 64;
    std::mutex mutex_;
    std::function<void(Handover)> target_;
    std::vector<Handover> early_;
};

class SingleInstancePlugin final : public Plugin {
public:
    SingleInstancePlugin(std::shared_ptr<HandoverRelay> relay, std::unique_ptr<InstanceListener> listener,
                         SecondInstanceHandler handler)
        : relay_(std::move(relay)), listener_(std::move(listener)), handler_(std::move(handler)) {}

    std::string_view name() const override { return "single-instance"; }

    Result<void> initialize(AppHandle& app) override {
        relay_->connect([&app, handler = handler_](Handover received) {
            app.run_on_loop([&app, handler, received = std::move(received)]() mutable {
                handler(app, std::move(received.args), std::move(received.working_directory));
            });
        });
        return {};
    }

private:
    std::shared_ptr<HandoverRelay> relay_;
    std::unique_ptr<InstanceListener> listener_;  // destroyed (its thread joined) before the relay
    SecondInstanceHandler handler_;
};

}  // namespace

Result<std::unique_ptr<Plugin>> single_instance_plugin(std::string_view identifier,
                                                       std::vector<std::string> process_args,
                                                       SecondInstanceHandler handler) {
    auto relay = std::make_shared<HandoverRelay>();
    auto folder = single_instance_folder(identifier);
    if (!folder) {
        // No place for the socket that no one else can take: starting matters more than being the
        // only instance.
        log::line("[single-instance] running without single-instance: " + folder.error());
        return std::make_unique<SingleInstancePlugin>(std::move(relay), nullptr, std::move(handler));
    }
    std::error_code ignored;
    const Handover handover{fs::current_path(ignored).string(), std::move(process_args)};
    auto claimed = claim_single_instance(*folder, identifier, handover,
                                         {.has_room = [relay] { return relay->has_room(); },
                                          .take = [relay](Handover received) { relay->deliver(std::move(received)); }});
    if (!claimed) return fail(claimed.error());
    // This launch only carried its arguments to the running instance: nothing of it ran that
    // needs tearing down.
    if (std::holds_alternative<HandedOver>(*claimed)) std::_Exit(0);
    return std::make_unique<SingleInstancePlugin>(
        std::move(relay), std::move(std::get<std::unique_ptr<InstanceListener>>(*claimed)), std::move(handler));
}

}  // namespace qv::runtime
