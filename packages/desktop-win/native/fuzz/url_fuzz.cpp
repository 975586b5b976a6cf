// The WHATWG URL parser. Besides not failing, a serialisation parses again to itself.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A base URL before the first newline, if any; the input relative to it after.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = text.find('\n');
    std::optional<qv::runtime::url::Url> base;
    std::string_view input = text;
    if (newline != std::string_view::npos) {
        if (auto parsed = qv::runtime::url::parse(text.substr(0, newline))) base = std::move(*parsed);
        input = text.substr(newline + 1);
    }
    const auto url = qv::runtime::url::parse(input, base ? &*base : nullptr);
    if (!url) return 0;
    const std::string href = url->href();
    const auto again = qv::runtime::url::parse(href);
    if (!again || again->href() != href) {
        std::fprintf(stderr, "round trip broken: %s -> %s\n", href.c_str(), again ? again->href().c_str() : "(none)");
        std::abort();
    }
    static_cast<void>(url->origin());
    static_cast<void>(url->host_and_port());
    return 0;
}
