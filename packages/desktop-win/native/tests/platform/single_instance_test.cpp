// One instance per user session: the first claim listens, later ones hand over and end; a stale
// socket is replaced; files of another user are never used; peers that misbehave cost the running
// instance nothing but a bounded wait.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "runtime/single_instance.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using qv::runtime::HandedOver;
using qv::runtime::Handover;
using qv::runtime::InstanceListener;
using qv::test::ScopedEnv;

// The socket and lock files are this id plus ".sock" and ".lock" inside the test folder.
constexpr std::string_view kId = "com.quorvane.test";

// Collects the handovers a listener takes. take runs on the listener's thread, so the list is
// guarded by mutex and waiters are woken through changed.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Handover> handovers;

    InstanceListener::Receiver receiver() {
        // has_room always returns true, so this receiver never refuses a handover.
        return {.has_room = [] { return true; },
                .take =
                    [this](Handover handover) {
                        std::lock_guard lock(mutex);
                        handovers.push_back(std::move(handover));
                        changed.notify_all();
                    }};
    }
    bool wait_for_count(std::size_t count) {
        std::unique_lock lock(mutex);
        // Waits up to 10 s for at least count handovers and returns false on timeout.
        return changed.wait_for(lock, 10s, [&] { return handovers.size() >= count; });
    }
};

class SingleInstance : public testing::Test {
protected:
    std::unique_ptr<InstanceListener> become_first() {
        // Claims with working directory "/" and one argument. It records a failure and returns
        // null when the claim errors, and returns null too when it hands over instead of
        // listening.
        auto claimed = qv::runtime::claim_single_instance(folder.path(), kId, {"/", {"/first"}}, received.receiver());
        EXPECT_TRUE(claimed) << claimed.error();
        if (!claimed || !std::holds_alternative<std::unique_ptr<InstanceListener>>(*claimed)) return nullptr;
        return std::move(std::get<std::unique_ptr<InstanceListener>>(*claimed));
    }

    // Claims as a later launch. The result is true when it handed over, false when it became the
    // listener itself, and an error when the claim failed.
    qv::runtime::Result<bool> launch_again(const Handover& handover, std::chrono::milliseconds patience = 5s) {
        Received unused;
        auto claimed = qv::runtime::claim_single_instance(folder.path(), kId, handover, unused.receiver(), patience);
        if (!claimed) return qv::runtime::fail(claimed.error());
        return std::holds_alternative<HandedOver>(*claimed);
    }

    /// A raw connection to the socket, as a stray program could make.
    int connect_raw() {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socket_path();
        // copy writes no terminating NUL; the zeroed address supplies one when the path is shorter
        // than sun_path.
        path.copy(address.sun_path, path.size());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    std::string socket_path() const { return (folder.path() / (std::string(kId) + ".sock")).string(); }
    std::string lock_path() const { return (folder.path() / (std::string(kId) + ".lock")).string(); }

    qv::test::TempFolder folder;
    Received received;
};

TEST_F(SingleInstance, ALaterLaunchHandsOverItsFolderAndEveryArgumentByte) {
    auto first = become_first();
    ASSERT_TRUE(first);
    struct stat info{};
    ASSERT_EQ(::stat(socket_path().c_str(), &info), 0);
    // The socket must be readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The arguments include an embedded NUL and bytes that are not valid UTF-8, so every byte must
    // survive the trip unchanged.
    const Handover second{"/home/someone", {"/usr/bin/quorvane", std::string("a\0b", 3), "\xff\xfe", "quorvane://x"}};
    auto outcome = launch_again(second);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(*outcome);
    // Delivery is asynchronous, so the test waits before reading the handovers.
    ASSERT_TRUE(received.wait_for_count(1));
    EXPECT_EQ(received.handovers[0].working_directory, second.working_directory);
    EXPECT_EQ(received.handovers[0].args, second.args);
}

TEST_F(SingleInstance, AStaleSocketOfACrashedInstanceIsReplaced) {
    {
        // A socket file nobody listens on, and no one holds the lock: what a crash leaves behind.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket_path().copy(address.sun_path, socket_path().size());
        // Binding creates the socket file, and closing without unlinking leaves it on disk with no
        // listener.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    auto first = become_first();
    ASSERT_TRUE(first);
    auto outcome = launch_again({"/", {"/p"}});
    ASSERT_TRUE(outcome && *outcome);
}

TEST_F(SingleInstance, TheFirstInstanceEndingFreesTheSessionForTheNext) {
    // Destroying the first listener must release the lock and socket, so the next claim listens
    // again.
    become_first().reset();
    EXPECT_TRUE(become_first());
}

TEST_F(SingleInstance, FilesOfAnotherUserAreNeverUsed) {
    // Only root can chown a file to another uid.
    if (::getuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
    for (const std::string& path : {socket_path(), lock_path()}) {
        // Both files are removed at the start of each pass, so each pass leaves exactly one of
        // them, owned by another user.
        std::filesystem::remove(socket_path());
        std::filesystem::remove(lock_path());
        std::ofstream(path).put('x');
        ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
        auto claimed = qv::runtime::claim_single_instance(folder.path(), kId, {"/", {"/p"}}, received.receiver());
        ASSERT_FALSE(claimed) << path;
        EXPECT_NE(claimed.error().find("is not this user's"), std::string::npos) << claimed.error();
    }
}

TEST_F(SingleInstance, GarbageSilenceAndOversizedPeersAreDroppedAndLaterLaunchesStillGetThrough) {
    auto first = become_first();
    ASSERT_TRUE(first);
    // Three misbehaving peers connect before the real launch: one sends plain text, one sends the
    // bytes the test counts as oversized, and one stays silent.
    int garbage = connect_raw();
    ASSERT_EQ(::send(garbage, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL), 18);
    int oversized = connect_raw();
    ASSERT_EQ(::send(oversized, "QVH1\xff\xff\xff\x7f", 8, MSG_NOSIGNAL), 8);
    int silent = connect_raw();  // says nothing and never closes

    auto started = std::chrono::steady_clock::now();
    auto outcome = launch_again({"/", {"/p", "after the noise"}});
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(*outcome);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);  // the silent peer held it up at most its bound
    ASSERT_TRUE(received.wait_for_count(1));
    // Exactly one handover arrives, so none of the three peers produced one.
    EXPECT_EQ(received.handovers.size(), 1u);
    EXPECT_EQ(received.handovers[0].args.back(), "after the noise");
    for (int fd : {garbage, oversized, silent}) ::close(fd);
}

TEST_F(SingleInstance, AFloodOfLaterLaunchesIsServedOneByOneAndNoneBecomesASecondInstance) {
    auto first = become_first();
    ASSERT_TRUE(first);
    // Forty launches run at once with 20 s patience each. Every one must hand over, and all forty
    // handovers must arrive.
    constexpr int kLaunches = 40;
    std::vector<std::future<qv::runtime::Result<bool>>> launches;
    launches.reserve(kLaunches);
    for (int i = 0; i < kLaunches; ++i)
        launches.push_back(
            std::async(std::launch::async, [this, i] { return launch_again({"/", {"/p", std::to_string(i)}}, 20s); }));
    for (auto& launch : launches) {
        auto outcome = launch.get();
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_TRUE(*outcome);
    }
    ASSERT_TRUE(received.wait_for_count(kLaunches));
}

TEST_F(SingleInstance, TwoFirstLaunchesAtOnceMakeOneInstance) {
    std::atomic<int> firsts = 0, handed_over = 0;
    // No listener exists yet when the eight threads claim at once. Exactly one listens and seven
    // hand over to it.
    std::vector<std::unique_ptr<InstanceListener>> kept(8);
    std::vector<std::thread> launches;
    launches.reserve(8);
    std::mutex kept_mutex;
    for (int i = 0; i < 8; ++i)
        launches.emplace_back([&, i] {
            auto claimed = qv::runtime::claim_single_instance(folder.path(), kId, {"/", {"/p"}}, received.receiver());
            // A failing ASSERT inside the lambda returns from that thread's lambda only.
            ASSERT_TRUE(claimed) << claimed.error();
            if (std::holds_alternative<HandedOver>(*claimed)) {
                ++handed_over;
            } else {
                ++firsts;
                std::lock_guard lock(kept_mutex);
                // Each listener stays in kept until the test ends, so the one that listens keeps
                // taking the other threads' handovers.
                kept[static_cast<std::size_t>(i)] = std::move(std::get<std::unique_ptr<InstanceListener>>(*claimed));
            }
        });
    for (auto& launch : launches) launch.join();
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(handed_over, 7);
}

TEST_F(SingleInstance, AHandoverTheInstanceCannotTakeIsNeverAcknowledged) {
    // The instance takes nothing until `open` is set: a launch meanwhile is not told it was
    // delivered, keeps trying, and gets through once the instance takes handovers again.
    std::atomic<bool> open = false;
    std::atomic<int> taken = 0;
    auto claimed = qv::runtime::claim_single_instance(
        folder.path(), kId, {"/", {"/first"}},
        {.has_room = [&] { return open.load(); }, .take = [&](const Handover&) { ++taken; }});
    ASSERT_TRUE(claimed) << claimed.error();
    // While the instance has no room, a 300 ms patience ends in the confirmation error.
    auto refused = launch_again({"/", {"/p", "quorvane://lost"}}, 300ms);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "another instance is running but the handover failed: the running instance did not "
              "confirm the handover");
    // Started before open is set. With 20 s patience it keeps trying until has_room turns true
    // after about 100 ms.
    auto later = std::async(std::launch::async, [&] { return launch_again({"/", {"/p", "quorvane://kept"}}, 20s); });
    std::this_thread::sleep_for(100ms);
    open = true;
    auto outcome = later.get();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(*outcome);
    // Taken on the listener's thread once the commit arrives, which may be after the launch ends.
    for (int waited = 0; taken == 0 && waited < 1000; ++waited) std::this_thread::sleep_for(10ms);
    // Exactly one: the refused launch's handover was never taken later.
    EXPECT_EQ(taken, 1);
}

TEST_F(SingleInstance, AHandoverWhoseLaunchGaveUpIsNeverDeliveredLater) {
    // Two silent peers hold the instance up for their bound each; a launch meanwhile reports
    // failure after its patience, its message still waiting in the socket. When the instance gets
    // to it, the launch has gone: the handover is dropped, not delivered behind its back.
    auto first = become_first();
    ASSERT_TRUE(first);
    // Two silent connections, each holding the listener for its per-peer bound, outlast the 500 ms
    // patience below.
    const int silent[] = {connect_raw(), connect_raw()};
    auto gave_up = launch_again({"/", {"/p", "quorvane://reported-as-failed"}}, 500ms);
    ASSERT_FALSE(gave_up);
    EXPECT_EQ(gave_up.error(),
              "another instance is running but the handover failed: the running instance did not "
              "confirm the handover");
    for (int fd : silent) ::close(fd);
    // A later launch gets through, and is the only handover taken.
    auto outcome = launch_again({"/", {"/p", "quorvane://after"}});
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(*outcome);
    ASSERT_TRUE(received.wait_for_count(1));
    // A short pause gives a late delivery of the abandoned handover time to show before the count
    // is read under the lock.
    std::this_thread::sleep_for(200ms);
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.handovers.size(), 1u);
    EXPECT_EQ(received.handovers[0].args.back(), "quorvane://after");
}

class InstanceFolder : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(temp.path() / "tmp"); }
    std::filesystem::path shared() const {
        // The shared fallback is a folder under TMPDIR named with the user's uid.
        return temp.path() / "tmp" / ("quorvane-runtime-" + std::to_string(::getuid()));
    }
    // The user's own fallback lives under the data home: the id, then "instance".
    std::filesystem::path own() const { return temp.path() / "data" / std::string(kId) / "instance"; }

    qv::test::TempFolder temp;
    // XDG_RUNTIME_DIR is given no value, while TMPDIR and XDG_DATA_HOME point inside the temp
    // folder.
    ScopedEnv runtime_dir{"XDG_RUNTIME_DIR", std::nullopt};
    ScopedEnv tmp_dir{"TMPDIR", (temp.path() / "tmp").string()};
    ScopedEnv data_home{"XDG_DATA_HOME", (temp.path() / "data").string()};
};

TEST_F(InstanceFolder, WithoutARuntimeFolderTheSharedFolderIsMadePrivateAndLooseModesAreTightened) {
    auto chosen = qv::runtime::single_instance_folder(kId);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(*chosen, shared());
    // Loosening the mode to 0777 and choosing again checks that the chooser tightens it back to
    // 0700 rather than passing it over.
    ASSERT_EQ(::chmod(shared().c_str(), 0777), 0);
    chosen = qv::runtime::single_instance_folder(kId);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(*chosen, shared());
    struct stat info{};
    ASSERT_EQ(::stat(shared().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(InstanceFolder, ASquattedSharedFolderIsPassedOverForOneOfTheUsersOwn) {
    if (::getuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
    // Each case must pick the user's own folder and leave it at mode 0700, checked with lstat so a
    // link there would not pass.
    const auto expect_own = [&](std::string_view why) {
        auto chosen = qv::runtime::single_instance_folder(kId);
        ASSERT_TRUE(chosen) << why << ": " << chosen.error();
        EXPECT_EQ(*chosen, own()) << why;
        struct stat info{};
        ASSERT_EQ(::lstat(own().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    };
    // Another user's folder, and a link (to a folder of this user's) made by another user.
    std::filesystem::create_directory(shared());
    ASSERT_EQ(::chown(shared().c_str(), 4242, 4242), 0);
    expect_own("a folder of another user");
    std::filesystem::remove(shared());
    std::filesystem::create_directory(temp.path() / "elsewhere");
    // A symlink at the shared path must be passed over even though its target is a usable folder.
    std::filesystem::create_directory_symlink(temp.path() / "elsewhere", shared());
    expect_own("a link");
}

TEST_F(InstanceFolder, ARuntimeFolderTooLongForASocketIsPassedOver) {
    // The 100-character name, plus the 17-character id and ".sock", pushes the socket path past
    // the 108 bytes of sun_path, so the runtime folder is skipped for the shared one.
    const auto deep = temp.path() / std::string(100, 'r');
    std::filesystem::create_directories(deep);
    ASSERT_EQ(::chmod(deep.c_str(), 0700), 0);
    const ScopedEnv runtime_here("XDG_RUNTIME_DIR", deep.string());
    auto chosen = qv::runtime::single_instance_folder(kId);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(*chosen, shared());
}

TEST_F(InstanceFolder, WhenNoFolderWillDoEachProblemIsNamed) {
    if (::getuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
    std::filesystem::create_directory(shared());
    ASSERT_EQ(::chown(shared().c_str(), 4242, 4242), 0);
    // The shared folder is squatted and a 120-character data home makes the own folder's socket
    // path too long, so the error must name both problems.
    const ScopedEnv long_data_home("XDG_DATA_HOME", (temp.path() / std::string(120, 'd')).string());
    auto chosen = qv::runtime::single_instance_folder(kId);
    ASSERT_FALSE(chosen);
    EXPECT_NE(chosen.error().find("belongs to another user"), std::string::npos) << chosen.error();
    EXPECT_NE(chosen.error().find("is too long"), std::string::npos) << chosen.error();
}

}  // namespace
