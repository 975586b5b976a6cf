// The URL Standard's "domain to ASCII" through ICU's UTS #46 implementation. ICU reports each
// rule it checks as its own error bit, so the checks the standard switches off (hyphens, DNS
// lengths, empty labels) are simply not counted; STD3 rules are off and processing is
// non-transitional by option. WebKit's own URL parser uses the same library the same way.

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>

#include "url_parts.hpp"

namespace qv::runtime::url {

namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

const UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UIDNA, IdnaCloser> made(
            uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return idna.get();
}

// CheckHyphens=false, VerifyDnsLength=false.
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// ICU counts in 32-bit lengths; no real host comes near this.
constexpr std::size_t max_domain_bytes = 1 << 20;

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
    if (std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lowered(domain);
        for (char& c : lowered) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
        if (lowered.empty()) return fail("empty host");
        return lowered;
    }
    if (domain.size() > max_domain_bytes) return fail("host too long");
    const UIDNA* idna = uts46();
    if (idna == nullptr) return fail("international domain names are unavailable");
    // ToASCII never makes a name more than a few times longer than its input.
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(),
                                                           static_cast<std::int32_t>(domain.size()), out.data(),
                                                           static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(length) + 1);
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) return fail("invalid international domain name");
        out.resize(static_cast<std::size_t>(length));
        if (out.empty()) return fail("empty host");
        return out;
    }
    return fail("invalid international domain name");
}

}  // namespace qv::runtime::url
