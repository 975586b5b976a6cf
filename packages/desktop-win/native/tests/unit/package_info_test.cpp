#include "config/default_window_icon.hpp"
#include "config/package_info.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using qv::config::SemanticVersion;

TEST(PackageInfo, HasTheProgramsIdentity) {
    const auto& info = qv::config::package_info();
    EXPECT_EQ(info.name, "Quorvane");
    EXPECT_EQ(info.version, (SemanticVersion{1, 0, 3}));
    EXPECT_EQ(qv::config::to_string(info.version), "1.0.3");
    EXPECT_EQ(info.authors, "you");
    EXPECT_EQ(info.description.size(), 11u);
    EXPECT_EQ(info.package_name, "app");
}

TEST(PackageInfo, VersionsOrderByMajorMinorPatch) {
    EXPECT_LT((SemanticVersion{1, 0, 3}), (SemanticVersion{1, 0, 10}));
    EXPECT_LT((SemanticVersion{1, 9, 9}), (SemanticVersion{2, 0, 0}));
    EXPECT_GT((SemanticVersion{1, 1, 0}), (SemanticVersion{1, 0, 99}));
}

TEST(DefaultWindowIcon, Is32By32StraightRgba) {
    const auto icon = qv::config::default_window_icon();
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);

    const auto pixel = [&](unsigned x, unsigned y) { return icon.rgba.subspan(std::size_t{(y * 32) + x} * 4, 4); };
    const auto near = [](std::uint8_t actual, int expected) { return std::abs(actual - expected) <= 3; };
    // Outside the disc: fully transparent.
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(31, 31)[3], 0);
    // Inside the disc, above the microphone: opaque violet #7c5cff, not darkened by alpha.
    const auto disc = pixel(16, 2);
    EXPECT_EQ(disc[3], 255);
    EXPECT_TRUE(near(disc[0], 0x7c) && near(disc[1], 0x5c) && near(disc[2], 0xff))
        << int(disc[0]) << "," << int(disc[1]) << "," << int(disc[2]);
    // The microphone's head: white. Rows run top to bottom, so it sits in the upper half.
    const auto head = pixel(16, 10);
    EXPECT_EQ(head[3], 255);
    EXPECT_TRUE(near(head[0], 255) && near(head[1], 255) && near(head[2], 255));
}

TEST(DefaultWindowIcon, EdgePixelsKeepTheirColourAtPartialAlpha) {
    // Straight alpha: a half-covered pixel of the disc's rim still carries the disc's colour.
    const auto icon = qv::config::default_window_icon();
    bool found = false;
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        const auto alpha = icon.rgba[i + 3];
        if (alpha > 40 && alpha < 200 && icon.rgba[i + 2] > 240) found = true;
    }
    EXPECT_TRUE(found);
}

}  // namespace
