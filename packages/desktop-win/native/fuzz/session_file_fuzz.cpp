// The session file as the store reads it back: a protected blob of any bytes, opened with the
// user's key, then taken as the session's text only when it is UTF-8.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "runtime/data_protection/aead_protection.hpp"
#include "runtime/utf8.hpp"
#include "support/memory_key_home.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto protection = qv::runtime::make_aead_protection(std::make_shared<qv::test::MemoryKeyHome>(),
                                                                     {"com.quorvane.app", ::geteuid()});
    const std::span<const std::uint8_t> blob(data, size);
    if (auto plain = protection->unprotect(blob)) static_cast<void>(qv::runtime::is_valid_utf8(*plain));
    // A blob the store wrote itself always opens again to the same bytes.
    auto sealed = protection->protect(blob);
    if (!sealed) std::abort();
    auto opened = protection->unprotect(*sealed);
    if (!opened || !std::equal(opened->begin(), opened->end(), blob.begin(), blob.end())) std::abort();
    return 0;
}
