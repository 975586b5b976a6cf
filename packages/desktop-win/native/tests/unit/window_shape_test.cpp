#include "runtime/window_shape.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

using qv::runtime::PixelRect;
using qv::runtime::RoundedRect;
using qv::runtime::shape_pixels;

namespace {

std::vector<PixelRect> pixels(std::vector<RoundedRect> surfaces) { return shape_pixels(surfaces); }

/** Whether the pixel (x, y) lies in one of the rectangles. */
bool covered(const std::vector<PixelRect>& rects, int x, int y) {
    for (const PixelRect& r : rects)
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
}

TEST(WindowShape, ASquareCornerRectangleIsOneRectangle) {
    EXPECT_EQ(pixels({{4, 4, 572, 712, 0}}), (std::vector<PixelRect>{{4, 4, 572, 712}}));
}

TEST(WindowShape, RoundCornersCutTheCornerRowsAndKeepTheMiddleWhole) {
    const auto rects = pixels({{4, 4, 572, 712, 24}});
    // The straight middle is one band of the full width.
    EXPECT_TRUE(std::ranges::any_of(
        rects, [](const PixelRect& r) { return r.x == 4 && r.width == 572 && r.y <= 28 && r.y + r.height >= 692; }));
    // Corners: the pixel at the corner is out, one on the arc's inside is in; the cut is symmetric.
    EXPECT_FALSE(covered(rects, 4, 4));
    EXPECT_FALSE(covered(rects, 575, 715));
    EXPECT_TRUE(covered(rects, 4 + 24, 4));
    EXPECT_TRUE(covered(rects, 4 + 8, 4 + 8));
    EXPECT_FALSE(covered(rects, 4 + 6, 4 + 6));
    for (int y = 4; y < 716; ++y)
        for (int x : {4, 10, 20}) EXPECT_EQ(covered(rects, x, y), covered(rects, 575 - (x - 4), y)) << x << "," << y;
}

TEST(WindowShape, ACircleIsRoundAndTheRadiusIsCutToHalfTheShorterSide) {
    const auto circle = pixels({{5, 5, 140, 140, 9999}});
    EXPECT_FALSE(covered(circle, 6, 6));
    EXPECT_TRUE(covered(circle, 75, 5));
    EXPECT_TRUE(covered(circle, 5, 75));
    EXPECT_TRUE(covered(circle, 75, 75));
    EXPECT_FALSE(covered(circle, 75, 145));
}

TEST(WindowShape, EmptySurfacesGiveNothingAndSeveralAreUnited) {
    EXPECT_TRUE(pixels({{0, 0, 0, 10, 2}, {0, 0, 10, -1, 2}}).empty());
    const auto two = pixels({{0, 0, 10, 10, 0}, {20, 0, 10, 10, 0}});
    EXPECT_TRUE(covered(two, 5, 5));
    EXPECT_FALSE(covered(two, 15, 5));
    EXPECT_TRUE(covered(two, 25, 5));
    // Fractional edges take the pixels whose centres they hold.
    EXPECT_EQ(pixels({{0.4, 0.6, 2.2, 1.0, 0}}), (std::vector<PixelRect>{{0, 1, 3, 1}}));
}

}  // namespace
