/*
 * Parses JSON from outside after a cheap scan rejects nesting beyond a limit, so the parser never
 * meets deeply nested input.
 */
#include "runtime/untrusted_json.hpp"

#include <string>

namespace qv::runtime {

// Counts open brackets outside strings and skips escaped characters. Closers at depth zero are
// ignored, and the text is not otherwise validated. With limit 2, "[[[" returns true at the third
// bracket.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

Result<Json> parse_untrusted_json(std::string_view text, std::string_view what, std::size_t limit) {
    if (nests_deeper_than(text, limit))
        return fail(std::string(what) + " nests deeper than " + std::to_string(limit) + " levels");
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail(std::string(what) + " is not JSON");
    return value;
}

}  // namespace qv::runtime
