#pragma once
// What the user made on the capture road (the state the page keeps of it, and the held take's
// audio), kept by the shell so that no end of a web view's process can take it: two private files
// beside the session, written whole or not at all, gone once the page clears them.
// The texts are the page's own; here they are only bounded and kept.

#include "runtime/user_data_home.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qv::app {

enum class KeptPart { state, audio };

struct KeptCaptureStore {
    /// The user's data folder; the files are in its <application> folder, beside the session.
    runtime::FolderResolver data_home;
    std::string application;
    /// The longest texts kept, in characters: above any review the page keeps, and above the
    /// longest take's audio as base64 (60 s is about 1.3 million characters).
    std::size_t state_limit = 1'000'000;
    std::size_t audio_limit = 4'000'000;
};

struct KeptTexts {
    std::optional<std::string> state;
    std::optional<std::string> audio;
};

/// The store the commands use for the life of the process, its temporaries of an earlier run removed.
KeptCaptureStore make_kept_capture_store(std::string application,
                                         runtime::FolderResolver data_home = runtime::user_data_home);

/// Replaces the part with `text` (a valid UTF-8 text). A text over the part's limit is refused and
/// changes nothing; a failed save leaves the previous text as it was.
std::expected<void, std::string> save_kept_capture(const KeptCaptureStore& store, KeptPart part, std::string_view text);

/// Both parts; a part not kept is nullopt. A part that cannot be what a save wrote (not a regular
/// file, over its limit, not UTF-8) is left out and logged, never read whole.
std::expected<KeptTexts, std::string> load_kept_capture(const KeptCaptureStore& store);

/// Removes the part's file, or both when no part is given; no file is no error.
std::expected<void, std::string> clear_kept_capture(const KeptCaptureStore& store, std::optional<KeptPart> part);

}  // namespace qv::app
