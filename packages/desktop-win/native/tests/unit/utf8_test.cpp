/*
 * Table-driven checks that qv::runtime::is_valid_utf8 accepts well-formed sequences of one to four
 * bytes, the empty input and an embedded NUL. It must reject stray continuation bytes, overlong
 * forms, surrogates, values past the highest code point, bad lead bytes, truncated input and an
 * ASCII byte inside a sequence.
 */
#include "runtime/utf8.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The raw input and the verdict expected for it, under a name used as the test's suffix.
struct Utf8Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool valid;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ValidatesStrictly) { EXPECT_EQ(qv::runtime::is_valid_utf8(GetParam().bytes), GetParam().valid); }

// Boundaries come in pairs: the highest four-byte form against the first one past it, and the last
// three-byte form before the surrogates against the first surrogate. A range check that is off by
// one fails one half of each pair.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Test,
    ::testing::Values(
        Utf8Case{"empty", {}, true}, Utf8Case{"ascii_with_nul", {'a', 0x00, 'z'}, true},
        Utf8Case{"two_bytes", {0xC3, 0xA9}, true}, Utf8Case{"three_bytes", {0xE2, 0x82, 0xAC}, true},
        Utf8Case{"four_bytes_highest", {0xF4, 0x8F, 0xBF, 0xBF}, true},
        Utf8Case{"last_before_surrogates", {0xED, 0x9F, 0xBF}, true}, Utf8Case{"lone_continuation", {0x80}, false},
        Utf8Case{"overlong_two", {0xC0, 0x80}, false}, Utf8Case{"overlong_three", {0xE0, 0x80, 0x80}, false},
        Utf8Case{"overlong_four", {0xF0, 0x8F, 0xBF, 0xBF}, false}, Utf8Case{"surrogate", {0xED, 0xA0, 0x80}, false},
        Utf8Case{"above_highest", {0xF4, 0x90, 0x80, 0x80}, false},
        Utf8Case{"lead_f5", {0xF5, 0x80, 0x80, 0x80}, false}, Utf8Case{"byte_ff", {0xFF}, false},
        Utf8Case{"cut_short", {'a', 0xE2, 0x82}, false}, Utf8Case{"ascii_inside_sequence", {0xE2, 'a', 0xAC}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
