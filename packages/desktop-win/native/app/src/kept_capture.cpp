/*
 * Keeps two texts, a state part and an audio part, each in its own file inside the private app
 * folder, with a character limit per part taken from the store. Saving counts characters against
 * that limit and writes the file atomically; loading reads each part through load_kept_part, which
 * logs and leaves out a file that is not a regular file, is too large or is not UTF-8, while other
 * OS failures become errors. Clearing unlinks one part or both. Each public call resolves the
 * folder again through private_app_folder, and making the store first removes temporaries left by
 * an earlier run.
 */
#include "app/kept_capture.hpp"

#include "app/session_store.hpp"
#include "runtime/file_io.hpp"
#include "runtime/log.hpp"
#include "runtime/os_error.hpp"
#include "runtime/unique_fd.hpp"
#include "runtime/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::app {
namespace {

// The order here, state then audio, is the order in which the temporaries are removed and the
// files are cleared.
constexpr KeptPart kept_parts[] = {KeptPart::state, KeptPart::audio};

// Any part other than state maps to the audio file, and the same holds for kept_part_name and
// kept_limit.
std::string_view kept_file_name(KeptPart part) {
    return part == KeptPart::state ? "kept-capture.state" : "kept-capture.audio";
}

std::string_view kept_part_name(KeptPart part) { return part == KeptPart::state ? "state" : "audio"; }

std::size_t kept_limit(const KeptCaptureStore& store, KeptPart part) {
    return part == KeptPart::state ? store.state_limit : store.audio_limit;
}

/// Characters (code points) of a valid UTF-8 text: its bytes that begin one.
std::size_t character_count(std::string_view text) {
    // A byte is counted unless its top two bits are 10, the mark of a continuation byte; for
    // example "aé" is 61 C3 A9, of which 61 and C3 are counted, giving 2.
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U; }));
}

// Real failures get the OS error text appended to the prefix, unlike left_out, which only logs and
// yields no text.
std::unexpected<std::string> kept_failure(std::string_view what, int errno_value) {
    return std::unexpected(std::string(what) + runtime::os_error_text(errno_value));
}

/// A part that no save of ours wrote is left out of the answer, so the page starts without it.
std::optional<std::string> left_out(KeptPart part, std::string_view why) {
    runtime::log::line("[kept capture] left out the kept " + std::string(kept_part_name(part)) + ": " +
                       std::string(why));
    return std::nullopt;
}

// Yields nullopt for a missing or left-out file, an error for any other failure, and the text
// otherwise.
std::expected<std::optional<std::string>, std::string> load_kept_part(const KeptCaptureStore& store,
                                                                      const std::filesystem::path& folder,
                                                                      KeptPart part) {
    const auto path = folder / kept_file_name(part);
    // Only a regular file is read: no link is followed, and O_NONBLOCK keeps a pipe put in the
    // file's place from hanging the open.
    runtime::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) {
        // A missing file is the normal "nothing kept" case and is not logged.
        if (errno == ENOENT) return std::nullopt;
        // A link (not followed) or a socket: nothing a save puts there.
        if (errno == ELOOP || errno == ENXIO) return left_out(part, "not a regular file");
        return kept_failure("Failed to read the kept capture: ", errno);
    }
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return kept_failure("Failed to read the kept capture: ", errno);
    // The check is made on the open descriptor, so it describes the same file that is then read; a
    // FIFO opened without blocking is caught here.
    if (!S_ISREG(info.st_mode)) return left_out(part, "not a regular file");
    // A character takes at most four bytes of UTF-8.
    const std::uint64_t max_bytes = std::uint64_t{4} * kept_limit(store, part);
    // This size check is cheap and comes before any read; the exact limit in characters is checked
    // after decoding.
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return left_out(part, "larger than any text kept");
    auto bytes = runtime::read_to_end(fd.get(), max_bytes);
    if (!bytes) {
        // read_to_end reports file_too_large when the file holds more than max_bytes at read time,
        // for example after growing since the fstat; this is treated like the size check.
        if (bytes.error() == std::errc::file_too_large) return left_out(part, "larger than any text kept");
        return kept_failure("Failed to read the kept capture: ", bytes.error().value());
    }
    // Validity comes first because character_count gives the true count only for valid UTF-8.
    if (!runtime::is_valid_utf8(*bytes)) return left_out(part, "not UTF-8");
    std::string text(bytes->begin(), bytes->end());
    // The byte bound lets through text that is over the limit. With a limit of 10, 30 bytes of
    // ASCII pass the 40-byte bound but are 30 characters, so the part is left out, just as
    // save_kept_capture would have refused it.
    if (character_count(text) > kept_limit(store, part)) return left_out(part, "larger than any text kept");
    return text;
}

}  // namespace

// The store is returned even when the folder cannot be prepared; that failure is only logged, and
// each later call tries the folder again.
KeptCaptureStore make_kept_capture_store(std::string application, runtime::FolderResolver data_home) {
    KeptCaptureStore store{std::move(data_home), std::move(application)};
    auto folder = private_app_folder(store.data_home, store.application);
    if (!folder) {
        runtime::log::line("[kept capture] could not prepare the data folder: " + folder.error());
        return store;
    }
    // Temporaries are removed per kept file name. A failure is logged and the next part is still
    // tried.
    for (const KeptPart part : kept_parts) {
        if (auto removed = runtime::remove_stale_temporaries(*folder, kept_file_name(part)); !removed)
            runtime::log::line("[kept capture] could not remove the temporary files of an earlier run: " +
                               runtime::os_error_text(removed.error().value()));
    }
    return store;
}

std::expected<void, std::string> save_kept_capture(const KeptCaptureStore& store, KeptPart part,
                                                   std::string_view text) {
    // The count is in characters, the same unit that load_kept_part checks, so any text this
    // accepts can be loaded back.
    const std::size_t length = character_count(text);
    if (length > kept_limit(store, part))
        return std::unexpected("The kept capture's " + std::string(kept_part_name(part)) +
                               " is too large: " + std::to_string(length) + " characters, at most " +
                               std::to_string(kept_limit(store, part)));
    // The folder is resolved only after the size check, so text over the limit fails without
    // touching the disk.
    auto folder = private_app_folder(store.data_home, store.application);
    if (!folder) return std::unexpected(folder.error());
    // The text's bytes are viewed in place as uint8_t for the writer.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // Written aside and renamed over the old file: a reader finds the old text or the whole new one.
    auto written =
        runtime::write_file_atomically(*folder, kept_file_name(part), bytes, runtime::Placement::replace_existing);
    if (!written) return kept_failure("Failed to keep the capture: ", written.error().value());
    return {};
}

// The state part is read first, then the audio part. An error in either fails the whole load, but
// a left-out part only arrives as nullopt in KeptTexts.
std::expected<KeptTexts, std::string> load_kept_capture(const KeptCaptureStore& store) {
    auto folder = private_app_folder(store.data_home, store.application);
    if (!folder) return std::unexpected(folder.error());
    auto state = load_kept_part(store, *folder, KeptPart::state);
    if (!state) return std::unexpected(state.error());
    auto audio = load_kept_part(store, *folder, KeptPart::audio);
    if (!audio) return std::unexpected(audio.error());
    return KeptTexts{std::move(*state), std::move(*audio)};
}

// With no part given, both files are removed; otherwise only the named one. A missing file counts
// as cleared, and the first real failure stops the loop before any later part.
std::expected<void, std::string> clear_kept_capture(const KeptCaptureStore& store, std::optional<KeptPart> part) {
    auto folder = private_app_folder(store.data_home, store.application);
    if (!folder) return std::unexpected(folder.error());
    for (const KeptPart each : kept_parts) {
        if (part && *part != each) continue;
        const auto path = *folder / kept_file_name(each);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return kept_failure("Failed to clear the kept capture: ", errno);
    }
    return {};
}

}  // namespace qv::app
