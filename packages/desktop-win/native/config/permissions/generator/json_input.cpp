/*
 * Reads the permission JSON files strictly and gives typed access to their fields, turning every
 * fault into an InputError whose message starts with the file or object it concerns.
 * read_json_file parses with a callback that keeps one key set per open object, so a repeated key
 * or too deep a nesting stops the parse. Fields then wraps one parsed object with its location
 * text, and each typed accessor goes through value(), which checks that the key is present and has
 * exactly the expected type before converting. in_quotes keeps long names in messages short.
 */
#include "json_input.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace qv::permissions {

namespace {

constexpr int kMaxDepth = 64;

}  // namespace

// Texts of up to 80 characters are quoted whole; a 200-character key shows its first 80
// characters, then ...", then "(200 characters)".
std::string in_quotes(std::string_view text) {
    // A message stays readable however long the name it quotes.
    constexpr std::size_t kShown = 80;
    if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(text.substr(0, kShown)) + "...\" (" + std::to_string(text.size()) + " characters)";
}

nlohmann::json read_json_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw InputError(path.string() + ": cannot be read");
    std::stringstream text;
    text << file.rdbuf();

    // nlohmann keeps the last of two equal keys silently; a repeated permission would vanish.
    std::vector<std::set<std::string>> keys_per_object;
    // The parser calls this once per event with the current depth. The stack holds one key set per
    // object still open: pushed at object_start, popped at object_end. Equal keys in sibling or
    // nested objects therefore pass, and only a repeat within one object throws. Returning true
    // keeps every parsed value.
    const auto reject_repeated_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        // Code that walks a value recurses once per level: a value nested 100,000 deep overflowed
        // the stack. No permission file needs more than a few levels.
        if (depth > kMaxDepth)
            throw InputError(path.string() + ": nests deeper than " + std::to_string(kMaxDepth) + " levels");
        if (event == Event::object_start) keys_per_object.emplace_back();
        if (event == Event::object_end) keys_per_object.pop_back();
        // At a key event `parsed` holds the key text, and insert reports false when the set
        // already has it.
        if (event == Event::key && !keys_per_object.back().insert(parsed.get<std::string>()).second)
            throw InputError(path.string() + ": key " + in_quotes(parsed.get<std::string>()) +
                             " appears twice in one object");
        return true;
    };
    try {
        return nlohmann::json::parse(text.str(), reject_repeated_keys);
    } catch (const nlohmann::json::exception& error) {
        // Parse errors, and numbers too large to hold (an out-of-range error of the parser).
        throw InputError(path.string() + ": not valid JSON: " + error.what());
    }
}

// The first character must be a-z, so "" and "1ab" fail. With joiner '-', "core-x2" passes, while
// "Core" and "a_b" fail.
bool is_name(std::string_view text, char joiner) {
    if (text.empty() || text.front() < 'a' || text.front() > 'z') return false;
    return std::ranges::all_of(
        text, [joiner](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == joiner; });
}

Fields::Fields(const nlohmann::json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) throw InputError(where_ + ": must be a JSON object");
}

// Only refuses extra keys. A required key that is missing is caught later by the typed accessor
// that asks for it.
void Fields::only(std::initializer_list<std::string_view> allowed) const {
    for (const auto& [key, unused] : object_.items()) {
        if (std::ranges::find(allowed, std::string_view(key)) == allowed.end())
            throw InputError(where_ + ": unknown key " + in_quotes(key));
    }
}

bool Fields::has(std::string_view key) const { return object_.contains(key); }

// The type must match exactly: null, or a number where a string is expected, fails with the key
// named.
const nlohmann::json& Fields::value(std::string_view key, nlohmann::json::value_t type,
                                    std::string_view type_name) const {
    const auto found = object_.find(key);
    if (found == object_.end()) throw InputError(where_ + ": missing key " + in_quotes(key));
    if (found->type() != type) throw InputError(where_ + ": " + in_quotes(key) + " must be " + std::string(type_name));
    return *found;
}

const nlohmann::json& Fields::object(std::string_view key) const {
    return value(key, nlohmann::json::value_t::object, "an object");
}

std::string Fields::string(std::string_view key) const {
    return value(key, nlohmann::json::value_t::string, "a string").get<std::string>();
}

bool Fields::boolean(std::string_view key) const {
    return value(key, nlohmann::json::value_t::boolean, "true or false").get<bool>();
}

// An empty array gives an empty vector; each caller decides whether that is allowed.
std::vector<std::string> Fields::strings(std::string_view key) const {
    const auto& array = value(key, nlohmann::json::value_t::array, "an array of strings");
    std::vector<std::string> result;
    for (const auto& item : array) {
        if (!item.is_string()) throw InputError(where_ + ": " + in_quotes(key) + " must hold strings only");
        result.push_back(item.get<std::string>());
    }
    return result;
}

std::vector<nlohmann::json> Fields::objects(std::string_view key) const {
    const auto& array = value(key, nlohmann::json::value_t::array, "an array of objects");
    for (const auto& item : array) {
        if (!item.is_object()) throw InputError(where_ + ": " + in_quotes(key) + " must hold objects only");
    }
    return {array.begin(), array.end()};
}

}  // namespace qv::permissions
