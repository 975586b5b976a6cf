// The URL Standard's basic URL parser: a state machine over the input's code points. The states
// and their order follow the standard so that each step can be checked against it; validation
// errors that do not stop parsing are not reported.

#include <algorithm>

#include "runtime/url.hpp"
#include "url_parts.hpp"

namespace qv::runtime::url {

namespace {

// The states follow the standard's basic URL parser. consume has one case for each state.
enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// Lies outside the Unicode range, so it cannot collide with any decoded input code point. It marks
// a read past the end of the input.
constexpr char32_t eof = 0xFFFFFFFF;

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" || scheme == "ws" ||
           scheme == "wss";
}

// Accepts '|' as well as ':' because it is used on raw input. Stored path segments have '|'
// already replaced by ':', so they use the normalized check below.
bool is_windows_drive_letter(std::u32string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// The drive letter must end the text or be followed by '/', '\\', '?' or '#': "C:" and "C:/x"
// qualify, while "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view text) {
    return text.size() >= 2 && is_windows_drive_letter(text.substr(0, 2)) &&
           (text.size() == 2 || std::u32string_view(U"/\\?#").find(text[2]) != std::u32string_view::npos);
}

// Only text is lowercased, so the second argument must already be lower case.
bool equals_ignoring_ascii_case(std::u32string_view text, std::u32string_view lower) {
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(),
                                                     [](char32_t a, char32_t b) { return ascii_lower(a) == b; });
}

bool is_single_dot(std::u32string_view segment) {
    // Percent-encoded dots count in either case, so "%2E" is a single dot and "%2e." is a double
    // one.
    return segment == U"." || equals_ignoring_ascii_case(segment, U"%2e");
}

bool is_double_dot(std::u32string_view segment) {
    return segment == U".." || equals_ignoring_ascii_case(segment, U".%2e") ||
           equals_ignoring_ascii_case(segment, U"%2e.") || equals_ignoring_ascii_case(segment, U"%2e%2e");
}

// A file URL whose path is only a drive letter keeps it, so ".." cannot climb above "C:".
void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
    if (!url.path.empty()) url.path.pop_back();
}

std::u32string prepare_input(std::string_view input) {
    std::u32string text = utf8_decode(input);
    // Trims every code point up to U+0020 from both ends, then removes tab, LF and CR anywhere.
    // The reverse search stops at first, so all-blank input yields an empty string.
    const auto is_c0_or_space = [](char32_t c) { return c <= 0x20; };
    const auto first = std::ranges::find_if_not(text, is_c0_or_space);
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), is_c0_or_space).base();
    std::u32string trimmed(first, last);
    std::erase_if(trimmed, [](char32_t c) { return c == '\t' || c == '\n' || c == '\r'; });
    return trimmed;
}

class Parser {
public:
    // base may be null. The parser only reads it and keeps no ownership.
    Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

    // Each pass feeds one code point, and feeds eof once at_ reaches the end. States move at_
    // themselves to skip ahead, to reread, or to restart.
    Result<Url> run() {
        for (;; ++at_) {
            // eof is fed exactly when at_ equals the size. at_ may also be set to size_t(-1),
            // which the increment wraps back to 0.
            const char32_t c = at_ < input_.size() ? input_[at_] : eof;
            if (auto step = consume(c); !step) return std::unexpected(std::move(step.error()));
            // A state that rereads the end hands it to the next state; otherwise the end ends it.
            if (at_ == input_.size()) break;
        }
        return std::move(url_);
    }

private:
    std::u32string input_;
    const Url* base_;
    Url url_;
    State state_ = State::scheme_start;
    // Holds what a state collects before acting on it: the scheme, credentials, host, port or the
    // current path segment. Each state clears it when it finishes with it.
    std::u32string buffer_;
    std::size_t at_ = 0;
    // Set by the first '@' of the authority. Each later '@' turns the earlier one into part of the
    // credentials.
    bool at_sign_seen_ = false;
    // Tracks '[' to ']' so that the colons of an IPv6 address do not start a port.
    bool inside_brackets_ = false;
    // Set by the first ':' of the credentials. Everything after it goes to the password, across
    // later '@' as well.
    bool password_token_seen_ = false;

    // Gives the code points after the current one, for lookahead; it is empty at the last code
    // point and at the end.
    std::u32string_view remaining() const {
        return at_ + 1 < input_.size() ? std::u32string_view(input_).substr(at_ + 1) : std::u32string_view();
    }
    // Starts at the current code point, so drive-letter checks include c itself.
    std::u32string_view from_here() const {
        return at_ < input_.size() ? std::u32string_view(input_).substr(at_) : std::u32string_view();
    }
    // Steps back so that the loop's increment reads the same code point again in the new state.
    void reread() { --at_; }
    // Reads url_.scheme, so it is only meaningful once a scheme is set. The relative state sets
    // the scheme from the base before its first is_slash call.
    bool special() const { return is_special_scheme(url_.scheme); }
    bool is_slash(char32_t c) const { return c == '/' || (special() && c == '\\'); }

    // Only reached with a non-null base_: the relative state needs a base to be entered, and
    // relative_slash is entered only from relative.
    void copy_authority_from_base() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
    }

    Result<void> consume(char32_t c) {
        switch (state_) {
            case State::scheme_start:
                if (is_ascii_alpha(c)) {
                    buffer_.push_back(ascii_lower(c));
                    state_ = State::scheme;
                } else {
                    state_ = State::no_scheme;
                    reread();
                }
                return {};

            case State::scheme:
                if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer_.push_back(ascii_lower(c));
                } else if (c == ':') {
                    url_.scheme = utf8_encode(buffer_);
                    buffer_.clear();
                    if (url_.scheme == "file") {
                        state_ = State::file;
                    } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
                        state_ = State::special_relative_or_authority;
                    } else if (special()) {
                        state_ = State::special_authority_slashes;
                    } else if (remaining().starts_with(U"/")) {
                        state_ = State::path_or_authority;
                        ++at_;
                    } else {
                        // Anything else after a non-special scheme is an opaque path, as in
                        // "mailto:a@b". Its single segment starts empty, and the opaque_path state
                        // appends to it.
                        url_.opaque_path = true;
                        url_.path = {""};
                        state_ = State::opaque_path;
                    }
                } else {
                    // Not a scheme after all: start over without one.
                    buffer_.clear();
                    state_ = State::no_scheme;
                    // The value wraps, so the loop's increment restarts reading at 0. Input
                    // without any ':' also reaches this at eof, so "a/b" is reparsed as relative.
                    at_ = static_cast<std::size_t>(-1);
                }
                return {};

            case State::no_scheme:
                // Against a base with an opaque path, only a fragment-only reference such as "#x"
                // resolves.
                if (base_ == nullptr || (base_->opaque_path && c != '#')) return fail("relative URL without a base");
                if (base_->opaque_path && c == '#') {
                    url_.scheme = base_->scheme;
                    url_.opaque_path = true;
                    url_.path = base_->path;
                    url_.query = base_->query;
                    url_.fragment = "";
                    state_ = State::fragment;
                } else {
                    state_ = base_->scheme != "file" ? State::relative : State::file;
                    reread();
                }
                return {};

            case State::special_relative_or_authority:
                if (c == '/' && remaining().starts_with(U"/")) {
                    state_ = State::special_authority_ignore_slashes;
                    ++at_;
                } else {
                    state_ = State::relative;
                    reread();
                }
                return {};

            case State::path_or_authority:
                if (c == '/') {
                    state_ = State::authority;
                } else {
                    state_ = State::path;
                    reread();
                }
                return {};

            case State::relative:
                url_.scheme = base_->scheme;
                if (is_slash(c)) {
                    state_ = State::relative_slash;
                } else {
                    // A reference without a leading slash inherits the base's authority, path and
                    // query. The query survives only when the input is empty or starts with '#'.
                    copy_authority_from_base();
                    url_.path = base_->path;
                    url_.query = base_->query;
                    if (c == '?') {
                        url_.query = "";
                        state_ = State::query;
                    } else if (c == '#') {
                        url_.fragment = "";
                        state_ = State::fragment;
                    } else if (c != eof) {
                        url_.query.reset();
                        // Drops the base's last segment before the new one is added: base path
                        // /a/b with input "c" gives /a/c.
                        shorten_path(url_);
                        state_ = State::path;
                        reread();
                    }
                }
                return {};

            case State::relative_slash:
                // Special URLs treat "\\" and "/\\" like "//".
                if (special() && (c == '/' || c == '\\')) {
                    state_ = State::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state_ = State::authority;
                } else {
                    // A single slash keeps the base's authority but starts the path empty, so "/x"
                    // replaces the whole base path.
                    copy_authority_from_base();
                    state_ = State::path;
                    reread();
                }
                return {};

            case State::special_authority_slashes:
                // Missing slashes are tolerated: in "http:example.com" the reread hands 'e' to the
                // authority.
                state_ = State::special_authority_ignore_slashes;
                if (c == '/' && remaining().starts_with(U"/")) {
                    ++at_;
                } else {
                    reread();
                }
                return {};

            case State::special_authority_ignore_slashes:
                // Skips any number of slashes and backslashes before the authority.
                if (c != '/' && c != '\\') {
                    state_ = State::authority;
                    reread();
                }
                return {};

            case State::authority:
                if (c == '@') {
                    // A second '@' means the earlier one belonged to the credentials, so it is
                    // kept as "%40" ahead of the text collected since.
                    if (at_sign_seen_) buffer_.insert(0, U"%40");
                    at_sign_seen_ = true;
                    for (const char32_t code_point : buffer_) {
                        if (code_point == ':' && !password_token_seen_) {
                            password_token_seen_ = true;
                            continue;
                        }
                        percent_encode_append(password_token_seen_ ? url_.password : url_.username, code_point,
                                              EncodeSet::userinfo);
                    }
                    buffer_.clear();
                } else if (c == eof || is_slash(c) || c == '?' || c == '#') {
                    if (at_sign_seen_ && buffer_.empty()) return fail("credentials without a host");
                    // Rewinds so that host rereads the code points after the last '@'. Example
                    // "u@h/": at '/', the buffer is "h", subtracting 2 lands on '@', and the
                    // increment reads 'h'.
                    at_ -= buffer_.size() + 1;
                    buffer_.clear();
                    state_ = State::host;
                } else {
                    buffer_.push_back(c);
                }
                return {};

            case State::host:
                if (c == ':' && !inside_brackets_) {
                    if (buffer_.empty()) return fail("missing host");
                    // Non-special schemes get opaque hosts.
                    auto host = parse_host(buffer_, !special());
                    if (!host) return std::unexpected(std::move(host.error()));
                    url_.host = std::move(*host);
                    buffer_.clear();
                    state_ = State::port;
                } else if (c == eof || is_slash(c) || c == '?' || c == '#') {
                    // Rereads so that path_start sees the delimiter. A failed host still returns
                    // first.
                    reread();
                    if (special() && buffer_.empty()) return fail("missing host");
                    auto host = parse_host(buffer_, !special());
                    if (!host) return std::unexpected(std::move(host.error()));
                    url_.host = std::move(*host);
                    buffer_.clear();
                    state_ = State::path_start;
                } else {
                    if (c == '[') inside_brackets_ = true;
                    if (c == ']') inside_brackets_ = false;
                    buffer_.push_back(c);
                }
                return {};

            case State::port:
                if (is_ascii_digit(c)) {
                    buffer_.push_back(c);
                } else if (c == eof || is_slash(c) || c == '?' || c == '#') {
                    if (!buffer_.empty()) {
                        std::uint32_t port = 0;
                        for (const char32_t digit : buffer_) {
                            // Checked after each digit, so a long digit string fails before the
                            // 32-bit value can overflow.
                            port = port * 10 + (digit - '0');
                            if (port > 65535) return fail("port out of range");
                        }
                        url_.port = port == default_port(url_.scheme) ? std::nullopt
                                                                      : std::optional<std::uint16_t>(port);
                        buffer_.clear();
                    }
                    state_ = State::path_start;
                    reread();
                } else {
                    // Any other character, as in "h:8a", fails.
                    return fail("port that is not a number");
                }
                return {};

            case State::file:
                url_.scheme = "file";
                url_.host = "";
                if (c == '/' || c == '\\') {
                    state_ = State::file_slash;
                } else if (base_ != nullptr && base_->scheme == "file") {
                    url_.host = base_->host;
                    url_.path = base_->path;
                    url_.query = base_->query;
                    if (c == '?') {
                        url_.query = "";
                        state_ = State::query;
                    } else if (c == '#') {
                        url_.fragment = "";
                        state_ = State::fragment;
                    } else if (c != eof) {
                        url_.query.reset();
                        if (!starts_with_windows_drive_letter(from_here())) {
                            shorten_path(url_);
                        } else {
                            url_.path.clear();
                        }
                        state_ = State::path;
                        reread();
                    }
                } else {
                    // Without a file base, the path starts from nothing.
                    state_ = State::path;
                    reread();
                }
                return {};

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state_ = State::file_host;
                } else {
                    if (base_ != nullptr && base_->scheme == "file") {
                        url_.host = base_->host;
                        if (!starts_with_windows_drive_letter(from_here()) && !base_->path.empty() &&
                            is_normalized_windows_drive_letter(base_->path[0])) {
                            url_.path.push_back(base_->path[0]);
                        }
                    }
                    state_ = State::path;
                    reread();
                }
                return {};

            case State::file_host:
                if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    reread();
                    // The buffer is not cleared, so the drive letter becomes the path's first
                    // segment and gets its ':' in the path state.
                    if (is_windows_drive_letter(buffer_)) {
                        // "file://C:/": the drive letter is the path's start, not a host; the
                        // buffer carries on into the path.
                        state_ = State::path;
                    } else if (buffer_.empty()) {
                        url_.host = "";
                        state_ = State::path_start;
                    } else {
                        auto host = parse_host(buffer_, !special());
                        if (!host) return std::unexpected(std::move(host.error()));
                        // "localhost" is stored as an empty host.
                        url_.host = *host == "localhost" ? "" : std::move(*host);
                        buffer_.clear();
                        state_ = State::path_start;
                    }
                } else {
                    buffer_.push_back(c);
                }
                return {};

            case State::path_start:
                // Special URLs always get a path, and one leading slash or backslash is consumed
                // as its separator.
                if (special()) {
                    state_ = State::path;
                    if (c != '/' && c != '\\') reread();
                } else if (c == '?') {
                    url_.query = "";
                    state_ = State::query;
                } else if (c == '#') {
                    url_.fragment = "";
                    state_ = State::fragment;
                } else if (c != eof) {
                    state_ = State::path;
                    // A leading '/' is consumed as the separator. At eof a non-special URL keeps
                    // an empty path.
                    if (c != '/') reread();
                }
                return {};

            case State::path:
                if (c == eof || is_slash(c) || c == '?' || c == '#') {
                    // ".." removes the last segment. When no slash follows, an empty segment keeps
                    // the trailing slash, so "/a/b/.." gives /a/.
                    if (is_double_dot(buffer_)) {
                        shorten_path(url_);
                        if (!is_slash(c)) url_.path.emplace_back();
                    } else if (is_single_dot(buffer_) && !is_slash(c)) {
                        url_.path.emplace_back();
                    } else if (!is_single_dot(buffer_)) {
                        // Only the first segment of a file path is normalized, so "C|" becomes
                        // "C:".
                        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
                            buffer_[1] = ':';
                        }
                        url_.path.push_back(utf8_encode(buffer_));
                    }
                    buffer_.clear();
                    if (c == '?') {
                        url_.query = "";
                        state_ = State::query;
                    } else if (c == '#') {
                        url_.fragment = "";
                        state_ = State::fragment;
                    }
                } else {
                    // The buffer holds percent-encoded text, so the dot checks above compare the
                    // "%2e" forms as typed.
                    std::string encoded;
                    percent_encode_append(encoded, c, EncodeSet::path);
                    buffer_.append(encoded.begin(), encoded.end());
                }
                return {};

            case State::opaque_path:
                if (c == '?') {
                    url_.query = "";
                    state_ = State::query;
                } else if (c == '#') {
                    url_.fragment = "";
                    state_ = State::fragment;
                } else if (c == ' ' && (remaining().starts_with(U"?") || remaining().starts_with(U"#"))) {
                    // A trailing space would be lost if the query or fragment were removed.
                    url_.path[0] += "%20";
                } else if (c != eof) {
                    // The opaque path is the single string in path[0]. It was set up empty after
                    // the scheme, or copied from the base for a fragment-only reference.
                    percent_encode_append(url_.path[0], c, EncodeSet::c0_control);
                }
                return {};

            case State::query:
                if (c == '#') {
                    url_.fragment = "";
                    state_ = State::fragment;
                } else if (c != eof) {
                    // url_.query has a value here because every transition into the query state
                    // first sets it to "". Special URLs use the special_query set.
                    percent_encode_append(*url_.query, c, special() ? EncodeSet::special_query : EncodeSet::query);
                }
                return {};

            case State::fragment:
                // url_.fragment has a value here because every transition into the fragment state
                // first sets it to "".
                if (c != eof) percent_encode_append(*url_.fragment, c, EncodeSet::fragment);
                return {};
        }
        return {};
    }
};

}  // namespace

bool Url::is_special() const { return is_special_scheme(scheme); }

// Trims and decodes the input once, then runs a fresh parser over its code points.
Result<Url> parse(std::string_view input, const Url* base) { return Parser(prepare_input(input), base).run(); }

}  // namespace qv::runtime::url
