// Runs against a real Secret Service only inside a private D-Bus session with its own throwaway
// keyring (scripts/with-secret-service.sh), never against the keyring of the user running it.

#include "runtime/data_protection/secret_service_home.hpp"

#include "runtime/user_data_protection.hpp"
#include "runtime/data_protection/key_file_home.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <libsecret/secret.h>
#include <thread>

namespace {

using qv::runtime::Bytes;

// Copies the key's bytes into a plain byte vector so two keys can be compared with EXPECT_EQ.
Bytes bytes_of_key(const qv::runtime::SecretKey& key) { return Bytes(key.bytes().begin(), key.bytes().end()); }

class SecretServiceHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* marker = std::getenv("QUORVANE_PRIVATE_SECRET_SERVICE");
        // Anything but exactly "1", including an unset variable, skips the test, so running the
        // suite outside the private session wrapper never reaches a real keyring.
        if (marker == nullptr || std::strcmp(marker, "1") != 0)
            GTEST_SKIP() << "needs a private Secret Service: run under scripts/with-secret-service.sh";
        if (!qv::runtime::secret_service_answers())
            GTEST_SKIP() << "the private Secret Service did not answer with a default keyring";
    }

    // Each test keeps its key under its own schema, so tests never see each other's keys.
    static std::string application() {
        // The schema is the fixed prefix plus the running test's name, so for the first test below
        // it ends in ".CreatesTheKeyOnceAndFindsItAgain".
        return std::string("com.quorvane.app.test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
};

TEST_F(SecretServiceHomeTest, CreatesTheKeyOnceAndFindsItAgain) {
    auto home = qv::runtime::make_secret_service_home(application());
    auto before = home->find_key();
    // find_key has two layers: the outer result says whether the lookup worked, and the inner
    // optional says whether a key exists. Success with no key means the schema starts empty.
    ASSERT_TRUE(before.has_value()) << before.error();
    EXPECT_FALSE(before->has_value());

    auto created = home->find_or_create_key();
    ASSERT_TRUE(created.has_value()) << created.error();
    auto found = qv::runtime::make_secret_service_home(application())->find_key();  // as after a restart
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_TRUE(found->has_value());
    // Both layers are checked: the lookup worked, a key exists, and its bytes equal the ones just
    // created.
    EXPECT_EQ(bytes_of_key(**found), bytes_of_key(*created));
    // A second find_or_create_key on the same home returns the stored key instead of making a new
    // one.
    auto again = home->find_or_create_key();
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(bytes_of_key(*again), bytes_of_key(*created));
}

TEST_F(SecretServiceHomeTest, KeysOfOtherApplicationsAreSeparate) {
    auto ours = qv::runtime::make_secret_service_home(application())->find_or_create_key();
    ASSERT_TRUE(ours.has_value()) << ours.error();
    // The ".other" suffix gives a different schema, which must see nothing of the key just stored.
    auto other = qv::runtime::make_secret_service_home(application() + ".other")->find_key();
    ASSERT_TRUE(other.has_value()) << other.error();
    EXPECT_FALSE(other->has_value());
}

TEST_F(SecretServiceHomeTest, ThreadsOfOneProcessAgreeOnOneKey) {
    auto home = qv::runtime::make_secret_service_home(application());
    // Six threads race find_or_create_key on one home. If any of them made a key of its own, its
    // bytes would differ from keys[0].
    constexpr int callers = 6;
    std::vector<Bytes> keys(callers);
    {
        // Leaving the enclosing block joins every jthread, so keys is complete before the checks
        // run.
        std::vector<std::jthread> threads;
        threads.reserve(callers);
        for (int i = 0; i < callers; ++i)
            threads.emplace_back([&, i] {
                // A failed call leaves keys[i] empty, and the size check below then fails for it.
                if (auto key = home->find_or_create_key()) keys[i] = bytes_of_key(*key);
            });
    }
    for (const Bytes& key : keys) {
        EXPECT_EQ(key.size(), qv::runtime::SecretKey::size);
        EXPECT_EQ(key, keys[0]);
    }
}

TEST_F(SecretServiceHomeTest, UserDataProtectionPrefersTheSecretServiceAndMakesNoKeyFile) {
    // A fresh data home, so an earlier key file cannot satisfy or spoil the absence check at the
    // end.
    qv::test::TempFolder data_home;
    ::setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
    auto user = qv::runtime::make_user_data_protection(application());
    EXPECT_EQ(user.key_home, qv::runtime::KeyHomeKind::secret_service);

    ::testing::internal::CaptureStderr();
    qv::runtime::warn_if_weak_key_home(user.key_home);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Includes two bytes above 0x7F, so the round trip is also checked on non-ASCII data.
    const Bytes plain = {'s', 'e', 's', 's', 'i', 'o', 'n', ' ', 0xC3, 0xA9};
    auto blob = user.protection->protect(plain);
    ASSERT_TRUE(blob.has_value()) << blob.error();
    // Unprotected by a newly made protection object, so the blob must be readable with the key
    // stored in the service.
    auto back = qv::runtime::make_user_data_protection(application()).protection->unprotect(*blob);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, plain);
    EXPECT_FALSE(std::filesystem::exists(qv::runtime::key_file_path(data_home.path(), application())));
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// Deleter that releases GObject-based pointers with g_object_unref when an ObjectPtr goes out of
// scope.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// What this process asks the Secret Service that could show the user something: an unlock
// request or the start of a prompt. Seen on the process's own session-bus connection.
class PromptWatch {
public:
    // Takes the process's session connection and installs a filter that sees its messages. The
    // filter gets this watch's address as its user data.
    PromptWatch()
        : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)),
          filter_(g_dbus_connection_add_filter(bus_.get(), &PromptWatch::filter, this, nullptr)) {}
    // Copy and move are deleted because the installed filter holds this object's address.
    PromptWatch(const PromptWatch&) = delete;
    PromptWatch& operator=(const PromptWatch&) = delete;
    PromptWatch(PromptWatch&&) = delete;
    PromptWatch& operator=(PromptWatch&&) = delete;
    // The body runs before bus_ is destroyed, so the filter is removed while the connection is
    // still held.
    ~PromptWatch() { g_dbus_connection_remove_filter(bus_.get(), filter_); }

    // asked_ is atomic because the filter can run on a different thread from the test.
    int asked() const { return asked_.load(); }

private:
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) {
        // Only outgoing method calls are counted: any call on the Prompt interface, or any call
        // whose member is Unlock. A missing interface or member is compared as an empty string.
        if (!incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            const std::string_view interface =
                g_dbus_message_get_interface(message) ? g_dbus_message_get_interface(message) : "";
            const std::string_view member = g_dbus_message_get_member(message) ? g_dbus_message_get_member(message)
                                                                               : "";
            if (interface == "org.freedesktop.Secret.Prompt" || member == "Unlock")
                static_cast<PromptWatch*>(self)->asked_ += 1;
        }
        // The message is returned unchanged, so watching never blocks or alters what is sent.
        return message;
    }

    ObjectPtr<GDBusConnection> bus_;
    guint filter_ = 0;
    std::atomic<int> asked_{0};
};

// Each of these changes the private keyring for good (locks it, or stops its daemon for a while),
// so each runs in a private Secret Service of its own (see tests/CMakeLists.txt).
class SecretServiceTrouble : public SecretServiceHomeTest {
protected:
    // All tests in this fixture share one fixed id; each runs in its own private Secret Service,
    // so they never meet.
    static std::string application() { return "com.quorvane.app.test.trouble"; }

    // A failing ASSERT in this void helper ends only the helper; the calling test carries on.
    static void lock_default_keyring() {
        ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr));
        ASSERT_TRUE(service);
        ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr));
        ASSERT_TRUE(collection);
        // A one-element GList built on the stack, so there is nothing to free afterwards.
        GList only{collection.get(), nullptr, nullptr};
        // The lock call returns how many objects it locked, and exactly one is expected here.
        ASSERT_EQ(secret_service_lock_sync(service.get(), &only, nullptr, nullptr, nullptr), 1);
        ASSERT_TRUE(secret_collection_get_locked(collection.get()));
    }

    // Asks the bus daemon which process owns the Secret Service's well-known name. It returns 0
    // when the call fails, and the caller asserts it is above 0.
    static pid_t secret_service_pid() {
        ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        GVariant* reply = g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply == nullptr) return 0;
        guint32 pid = 0;
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
        return static_cast<pid_t>(pid);
    }
};

TEST_F(SecretServiceTrouble, ALockedKeyringIsReportedAtOnceWithoutAnUnlockPrompt) {
    auto home = qv::runtime::make_secret_service_home(application());
    auto original = home->find_or_create_key();
    ASSERT_TRUE(original.has_value()) << original.error();
    lock_default_keyring();

    PromptWatch prompts;
    // The same message is expected from a lookup, a create in this home, a create in a new home,
    // and protect.
    const std::string locked = "the keyring holding the key is locked; unlock it and try again";
    const auto started = Clock::now();
    auto found = home->find_key();
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), locked);
    // A save neither unlocks the keyring nor puts a second key beside the locked one.
    auto created = home->find_or_create_key();
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), locked);
    // A key home that has none in the locked keyring cannot make one there either.
    auto elsewhere = qv::runtime::make_secret_service_home(application() + ".new")->find_or_create_key();
    ASSERT_FALSE(elsewhere.has_value());
    EXPECT_EQ(elsewhere.error(), locked);
    // All three calls together must finish within two seconds, and the watch must see no prompt or
    // unlock call.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(prompts.asked(), 0);

    // Through the data protection, as the session commands meet it.
    auto user = qv::runtime::make_user_data_protection(application());
    EXPECT_EQ(user.key_home, qv::runtime::KeyHomeKind::secret_service);
    // protect fails with the locked message rather than falling back to a key file.
    EXPECT_EQ(user.protection->protect(Bytes{'t'}).error(), locked);
    EXPECT_EQ(prompts.asked(), 0);
}

TEST_F(SecretServiceTrouble, ASecretServiceThatDoesNotAnswerCostsAtMostTheBound) {
    // Passes a 700 ms bound to this home; the timing checks below are measured against it.
    auto home = qv::runtime::make_secret_service_home(application(), std::chrono::milliseconds(700));
    ASSERT_TRUE(home->find_or_create_key().has_value());
    const pid_t daemon = secret_service_pid();
    ASSERT_GT(daemon, 0);
    // SIGSTOP freezes the daemon without ending it, so calls to it hang until SIGCONT.
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);

    // Several callers at once, as the session commands on the worker threads: each answers within
    // the bound, the ones waiting behind another included.
    constexpr int callers = 6;
    std::vector<std::string> errors(callers);
    std::vector<Clock::duration> took(callers);
    {
        std::vector<std::jthread> threads;
        threads.reserve(callers);
        for (int i = 0; i < callers; ++i)
            threads.emplace_back([&, i] {
                const auto started = Clock::now();
                // Even-numbered threads only look up and odd-numbered ones create, so both paths
                // meet the frozen daemon.
                if (i % 2 == 0) {
                    if (auto found = home->find_key(); !found) errors[i] = found.error();
                } else if (auto created = home->find_or_create_key(); !created) {
                    errors[i] = created.error();
                }
                took[i] = Clock::now() - started;
            });
    }
    for (int i = 0; i < callers; ++i) {
        SCOPED_TRACE(i);
        // Each caller either times out itself or is turned away while another call is in flight.
        // The 1500 ms limit leaves room above the 700 ms bound.
        EXPECT_TRUE(errors[i] == "the Secret Service did not answer in time" ||
                    errors[i] == "the Secret Service is busy with an earlier request")
            << errors[i];
        EXPECT_LT(took[i], std::chrono::milliseconds(1500));
    }
    // Right after, a call does not wait it out again.
    const auto started = Clock::now();
    auto soon = home->find_key();
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(700));
    ASSERT_FALSE(soon.has_value());
    // This call gets the timeout error even though it did not wait out the bound itself.
    EXPECT_EQ(soon.error(), "the Secret Service did not answer in time");
    ::kill(daemon, SIGCONT);

    // Once it answers again, so does the key home.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // After SIGCONT and 800 ms, longer than the bound, lookups work again and find the key made at
    // the start.
    auto again = home->find_key();
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_TRUE(again->has_value());
}

}  // namespace
