/*
 * Reads a release manifest: a JSON object with a version, optional notes and pub_date, and a
 * "platforms" object whose entry for the requested platform gives a download url and a Base64
 * signature. parse_manifest checks each field in turn and stops at the first problem, with a
 * message naming it. parse_version turns the version into three numbers that can be compared with
 * the running version. release_comment builds the text that a release signature's trusted comment
 * is expected to carry.
 */
#include "runtime/updater/manifest.hpp"

#include <charconv>
#include <limits>

#include "runtime/untrusted_json.hpp"
#include "runtime/updater/minisign.hpp"

namespace qv::runtime::updater {

namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
    // Rejects empty text and leading zeros such as "07", while "0" alone passes; from_chars then
    // rejects signs, other characters and values above 2^64-1.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Result<std::string> text_field(const Json& object, std::string_view key, bool required, std::string_view where) {
    const auto field = object.find(key);
    // A null field counts as absent, and an absent optional field yields empty text, which callers
    // treat as not given.
    if (field == object.end() || field->is_null()) {
        if (required) return fail("The release manifest has no \"" + std::string(key) + "\"" + std::string(where));
        return std::string();
    }
    if (!field->is_string())
        return fail("The release manifest's \"" + std::string(key) + "\"" + std::string(where) + " is not text");
    return field->get<std::string>();
}

}  // namespace

std::string release_comment(std::string_view version_text, std::string_view platform) {
    return "quorvane " + std::string(version_text) + " " + std::string(platform);
}

std::optional<SemanticVersion> parse_version(std::string_view text) {
    SemanticVersion version;
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = i < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const auto number = parse_number(text.substr(0, dot));
        if (!number) return std::nullopt;
        *parts[i] = *number;
        text.remove_prefix(i < 2 ? dot + 1 : dot);
    }
    return version;
}

Result<Release> parse_manifest(std::string_view body, std::string_view platform) {
    auto read = parse_untrusted_json(body, "The release manifest");
    if (!read) return fail(read.error());
    const Json& manifest = *read;
    if (!manifest.is_object()) return fail("The release manifest is not a JSON object");

    Release release;
    auto version = text_field(manifest, "version", true, "");
    if (!version) return fail(version.error());
    const auto parsed = parse_version(*version);
    if (!parsed)
        return fail("The release manifest's version \"" + version->substr(0, 64) +
                    "\" is not of the form major.minor.patch");
    release.version_text = std::move(*version);
    release.version = *parsed;
    auto notes = text_field(manifest, "notes", false, "");
    auto date = text_field(manifest, "pub_date", false, "");
    if (!notes) return fail(notes.error());
    if (!date) return fail(date.error());
    release.notes = std::move(*notes);
    release.pub_date = std::move(*date);

    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object())
        return fail("The release manifest has no \"platforms\" object");
    const auto entry = platforms->find(platform);
    if (entry == platforms->end() || !entry->is_object())
        return fail("The release manifest offers nothing for " + std::string(platform));
    // Appended to field messages so they name the platform entry the field was missing from.
    const std::string where = " of " + std::string(platform);
    auto url = text_field(*entry, "url", true, where);
    auto signature = text_field(*entry, "signature", true, where);
    if (!url) return fail(url.error());
    if (!signature) return fail(signature.error());
    // The signature is stored decoded, as the bytes of a signature file, and is checked later
    // against the download.
    auto signature_file = decode_base64(*signature);
    if (!signature_file) return fail("The release manifest's \"signature\"" + where + " is not Base64");
    release.url = std::move(*url);
    release.signature = std::move(*signature_file);
    // The whole parsed manifest is kept so it can be handed to the page unchanged.
    release.raw = std::move(*read);
    return release;
}

}  // namespace qv::runtime::updater
