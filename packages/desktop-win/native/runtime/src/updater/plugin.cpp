/*
 * Gives the page an updater with commands to check for a release, download it, install it, or do
 * both at once, all run on worker threads. A check fetches and parses the release manifest and, if
 * the release is newer than the running version, records it as the offer under a request id;
 * download and install then name that id. Downloading streams the file into a staged copy beside
 * the program while hashing it, and keeps the copy only when the minisign signature and its
 * trusted comment match. Installing renames that copy over the program. The commands share one
 * UpdaterState through a shared pointer, guarded by its mutex, and a busy flag lets only one
 * download or installation run at a time.
 */
#include "runtime/updater/plugin.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/updater/install.hpp"
#include "runtime/updater/minisign.hpp"

namespace qv::runtime::updater {

namespace {

std::string version_text(const SemanticVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

/// What the plugin keeps between calls. Thread-safe.
struct UpdaterState {
    UpdaterOptions options;
    std::string endpoint;
    // Starts as an error so that a missing or unparsable key is reported when a download is
    // attempted, not at startup.
    Result<MinisignPublicKey> key = fail("The update key is missing from the configuration");
    SemanticVersion running;

    std::mutex mutex;
    std::int64_t last_rid = 0;
    /// The latest check's offer; an older check that answers later does not replace it.
    std::optional<std::pair<std::int64_t, Release>> offer;
    /// A verified release file that `download` kept (staged beside the program) for `install`.
    std::optional<std::pair<std::int64_t, StagedProgram>> verified;
    /// One download or installation at a time.
    std::atomic<bool> busy{false};

    // Returns a copy taken under the lock, so the caller keeps a consistent release even if a
    // later check replaces the offer.
    std::optional<Release> offered(std::int64_t rid) {
        std::lock_guard lock(mutex);
        if (!offer || offer->first != rid) return std::nullopt;
        return offer->second;
    }
};

struct RidArgs {
    std::int64_t rid = 0;
    static constexpr auto fields() { return std::tuple{arg_field("rid", &RidArgs::rid)}; }
};

constexpr std::string_view kNotOffered = "This update is no longer offered: check for updates again";
constexpr std::string_view kBusy = "An update is already being downloaded or installed";

/// Holds the one-at-a-time flag for a download or installation.
class BusyTurn {
public:
    // exchange sets the flag and returns its old value; the turn is held only if the flag was
    // clear before.
    explicit BusyTurn(std::atomic<bool>& busy) : busy_(busy), held_(!busy.exchange(true)) {}
    ~BusyTurn() {
        // Only the holder clears the flag, so a refused turn does not release another call's turn.
        if (held_) busy_ = false;
    }
    BusyTurn(const BusyTurn&) = delete;
    BusyTurn& operator=(const BusyTurn&) = delete;
    bool held() const { return held_; }

private:
    std::atomic<bool>& busy_;
    bool held_;
};

/// Sends the download's events to the calling window, progress at most every 100 ms.
class DownloadEvents {
public:
    DownloadEvents(const CommandCall& call, std::int64_t rid) : call_(call), rid_(rid) {}

    TransferProgress progress() {
        return {.started =
                    [this](std::optional<std::uint64_t> length) {
                        send("Started", Json{{"contentLength", length ? Json(*length) : Json(nullptr)}});
                    },
                .received =
                    [this](std::size_t bytes) {
                        // Bytes add up between sends, so none are lost to the 100 ms limit;
                        // finished sends whatever remains.
                        pending_ += bytes;
                        const auto now = std::chrono::steady_clock::now();
                        if (now - last_sent_ < std::chrono::milliseconds(100)) return;
                        flush();
                        last_sent_ = now;
                    },
                .cancelled =
                    [this] {
                        // The loop refuses tasks once it has ended: the program is on its way out.
                        const auto now = std::chrono::steady_clock::now();
                        // Asks at most every 250 ms; last_asked_ starts at construction, so the
                        // first ask comes 250 ms in.
                        if (now - last_asked_ < std::chrono::milliseconds(250)) return false;
                        last_asked_ = now;
                        // Posting an empty task only tests whether the loop still accepts work; a
                        // refusal means the download is cancelled.
                        return !call_.app->run_on_loop([] {});
                    }};
    }

    void finished() {
        // The remaining counted bytes go out before "Finished", so the page's chunk lengths add up
        // to the whole download.
        flush();
        send("Finished", std::nullopt);
    }

private:
    void flush() {
        if (pending_ == 0) return;
        send("Progress", Json{{"chunkLength", pending_}});
        pending_ = 0;
    }
    void send(std::string_view kind, std::optional<Json> data) {
        Json payload{{"rid", rid_}, {"event", kind}};
        if (data) payload["data"] = std::move(*data);
        // Progress is a courtesy: a window that went away (or a page without a listener) does not
        // stop the download.
        if (auto sent = call_.app->emit_to(call_.window_label, kDownloadEvent, payload); !sent) return;
    }

    const CommandCall& call_;
    std::int64_t rid_;
    std::size_t pending_ = 0;
    std::chrono::steady_clock::time_point last_sent_{};
    std::chrono::steady_clock::time_point last_asked_ = std::chrono::steady_clock::now();
};

Result<Json> check(UpdaterState& state) {
    std::int64_t rid = 0;
    {
        std::lock_guard lock(state.mutex);
        // The id is taken before anything can fail, so every check uses up a number, even a failed
        // one.
        rid = ++state.last_rid;
    }
    if (state.endpoint.empty()) return fail("No update feed is configured");
    auto body = fetch(state.endpoint, "The update feed", state.options.feed);
    if (!body) return fail(body.error());
    auto release = parse_manifest(*body, state.options.platform);
    if (!release) return fail(release.error());
    // A release that is not newer gives null, and any earlier offer stays as it was.
    if (release->version <= state.running) return Json(nullptr);

    Json update{{"rid", rid},
                {"currentVersion", version_text(state.running)},
                {"version", release->version_text},
                {"date", release->pub_date.empty() ? Json(nullptr) : Json(release->pub_date)},
                {"body", release->notes.empty() ? Json(nullptr) : Json(release->notes)},
                {"rawJson", release->raw}};
    std::lock_guard lock(state.mutex);
    // Keeps only the newest check's result: if check 2 stores its offer before check 1 answers,
    // check 1 finds 1 < 2 and stores nothing, so id 1 is no longer offered.
    if (!state.offer || state.offer->first < rid) state.offer.emplace(rid, std::move(*release));
    return update;
}

/// Downloads the offered release beside the program file, hashing it as it arrives, and checks its
/// signature; the staged file when it verifies. A folder that cannot take the file is found before
/// anything is downloaded.
Result<StagedProgram> download_verified(UpdaterState& state, const CommandCall& call, std::int64_t rid) {
    if (!state.key) return fail(state.key.error());
    // The release is copied out, so a check during the download cannot change the url or signature
    // in use.
    const auto release = state.offered(rid);
    if (!release) return fail(std::string(kNotOffered));
    if (!state.options.program_file)
        return fail("The update cannot be installed: " + state.options.program_file.error());
    auto staged = StagedProgram::begin(*state.options.program_file);
    if (!staged) return fail(staged.error());
    DownloadEvents events(call, rid);
    Prehash hash;
    // Each chunk is hashed and written in the order it arrives, so the digest covers exactly the
    // staged bytes.
    const BodySink sink = [&](std::span<const std::uint8_t> bytes) -> Result<void> {
        hash.update(bytes);
        return staged->write(bytes);
    };
    if (auto fetched = fetch_to(release->url, "The update", state.options.release, sink, events.progress()); !fetched)
        return fail(fetched.error());
    events.finished();
    // The hash is finished only after the whole body has arrived; on any failure from here, the
    // staged object is destroyed and its file deleted.
    auto comment = verify_prehashed(hash.finish(), release->signature, *state.key);
    if (!comment) return fail(comment.error() + "; the update was not installed");
    // A valid signature is not enough: its trusted comment must name this exact version and
    // platform, so a genuine file signed for another release is refused.
    if (*comment != release_comment(release->version_text, state.options.platform))
        return fail("The release's signature vouches for \"" + comment->substr(0, 100) + "\", not for \"" +
                    release_comment(release->version_text, state.options.platform) +
                    "\"; the update was not installed");
    return std::move(*staged);
}

class UpdaterPlugin final : public Plugin {
public:
    explicit UpdaterPlugin(UpdaterOptions options) { state_->options = std::move(options); }

    std::string_view name() const override { return "updater"; }

    Result<void> initialize(AppHandle& app) override {
        // Missing settings fall back to an empty object or array, which leaves the endpoint empty
        // and the key at its initial error.
        const Json settings = app.context().config.plugins.value("updater", Json::object());
        const Json endpoints = settings.value("endpoints", Json::array());
        // Exactly one string endpoint is accepted; any other shape leaves the feed unconfigured,
        // and check then fails.
        if (endpoints.is_array() && endpoints.size() == 1 && endpoints[0].is_string())
            state_->endpoint = endpoints[0].get<std::string>();
        const Json key = settings.value("pubkey", Json());
        if (key.is_string()) state_->key = parse_public_key_base64(key.get<std::string>());
        state_->running = app.context().package.version;
        // What an update cut short (the process killed mid-download) left beside the program; no
        // update runs before the plugin is ready.
        if (state_->options.program_file) remove_stale_updates(*state_->options.program_file);
        return {};
    }

    std::vector<CommandRow> commands() override {
        // Each command copies the shared pointer, so the state lives as long as any command does.
        auto state = state_;
        return {
            command(
                "check", [state](const CommandCall&, NoArgs) { return check(*state); }, RunOn::worker),
            command(
                "download_and_install",
                [state](const CommandCall& call, RidArgs args) -> Result<Json> {
                    BusyTurn turn(state->busy);
                    if (!turn.held()) return fail(std::string(kBusy));
                    auto staged = download_verified(*state, call, args.rid);
                    if (!staged) return fail(staged.error());
                    if (auto installed = staged->commit(); !installed) return fail(installed.error());
                    return Json(nullptr);
                },
                RunOn::worker),
            command(
                "download",
                [state](const CommandCall& call, RidArgs args) -> Result<Json> {
                    BusyTurn turn(state->busy);
                    if (!turn.held()) return fail(std::string(kBusy));
                    auto staged = download_verified(*state, call, args.rid);
                    if (!staged) return fail(staged.error());
                    std::lock_guard lock(state->mutex);
                    // Resetting destroys the earlier staged object, which deletes its file.
                    state->verified.reset();  // an earlier download's file goes first
                    state->verified.emplace(args.rid, std::move(*staged));
                    return Json(nullptr);
                },
                RunOn::worker),
            command(
                "install",
                [state](const CommandCall&, RidArgs args) -> Result<Json> {
                    BusyTurn turn(state->busy);
                    if (!turn.held()) return fail(std::string(kBusy));
                    std::optional<StagedProgram> staged;
                    {
                        std::lock_guard lock(state->mutex);
                        // The download must be for the same id; otherwise the kept file stays in
                        // place for a matching install.
                        if (!state->verified || state->verified->first != args.rid)
                            return fail("This update has not been downloaded: download it first");
                        // The file is taken out under the lock and committed after the lock is
                        // released, so the slow fsync and rename do not hold the mutex; if commit
                        // fails, the file is deleted and must be downloaded again.
                        staged.emplace(std::move(state->verified->second));
                        state->verified.reset();
                    }
                    if (auto installed = staged->commit(); !installed) return fail(installed.error());
                    return Json(nullptr);
                },
                RunOn::worker),
        };
    }

private:
    std::shared_ptr<UpdaterState> state_ = std::make_shared<UpdaterState>();
};

}  // namespace

std::unique_ptr<Plugin> updater_plugin(UpdaterOptions options) {
    return std::make_unique<UpdaterPlugin>(std::move(options));
}

}  // namespace qv::runtime::updater
