#include "runtime/window_shape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using qv::runtime::PixelBounds;
using qv::runtime::PixelRect;
using qv::runtime::RoundedRect;
using qv::runtime::shape_bounds;
using qv::runtime::shape_pixels;

namespace {

constexpr PixelBounds kWindow{580, 720};

std::vector<PixelRect> pixels(std::vector<RoundedRect> surfaces, PixelBounds bounds = kWindow) {
    return shape_pixels(surfaces, bounds);
}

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

// Whatever the numbers, the rectangles lie inside the window, in the order X takes them (rows
// ascending, no two overlapping), and there are at most a few per row of the window.
TEST(WindowShape, SurfacesOfAnySizeAreCutToTheWindow) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double max = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        std::vector<RoundedRect> surfaces;
        bool shows_centre;  // whether the window's centre pixel is in the shape
    };
    const std::vector<Case> cases = {
        {"a tall list with round corners", {{140, 4, 300, 40'000, 24}}, true},
        {"a circle 100,000 px across", {{-49'710, -49'640, 100'000, 100'000, 50'000}}, true},
        {"a circle 33,554,428 px across", {{-16'776'924, -16'776'854, 33'554'428, 33'554'428, 16'777'214}}, true},
        {"60 strips 33,000,000 px tall", std::vector<RoundedRect>(60, {0, -100, 580, 33'000'000, 24}), true},
        {"±1e300", {{-1e300, -1e300, 2e300, 2e300, 1e300}}, true},
        {"1e300 wide from the window's corner", {{0, 0, 1e300, 1e300, 1e300}}, false},
        {"the largest numbers", {{-max, -max, max, max, max}, {max, max, max, max, max}}, false},
        {"the largest radius on a window-sized surface", {{0, 0, 580, 720, max}}, true},
        {"below and right of the window", {{580, 720, 100, 100, 10}, {1e300, 0, 10, 10, 0}}, false},
        {"above and left of the window", {{-100, -100, 100, 100, 10}, {-1e300, -1e300, 10, 10, 0}}, false},
        {"numbers that are not finite", {{nan, 0, 10, 10, 0}, {0, 0, inf, 10, 0}, {0, 0, 10, 10, nan}}, false},
        {"a negative radius", {{0, 0, 580, 720, -1e300}}, true},
    };
    for (const Case& c : cases) {
        const auto rects = pixels(c.surfaces);
        EXPECT_LE(rects.size(), c.surfaces.size() * kWindow.height) << c.name;
        for (const PixelRect& r : rects) {
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0) << c.name;
            EXPECT_TRUE(r.x + r.width <= kWindow.width && r.y + r.height <= kWindow.height) << c.name;
        }
        EXPECT_EQ(covered(rects, kWindow.width / 2, kWindow.height / 2), c.shows_centre) << c.name;
    }
}

TEST(WindowShape, ACutSurfaceKeepsItsCornersWhereTheyAre) {
    // Only the top corners lie in the window: they are round, the bottom is cut straight.
    const auto tall = pixels({{140, 4, 300, 40'000, 24}});
    EXPECT_FALSE(covered(tall, 140, 4));
    EXPECT_TRUE(covered(tall, 164, 4));
    EXPECT_TRUE(covered(tall, 140, 719));
    EXPECT_TRUE(covered(tall, 439, 719));
    EXPECT_FALSE(covered(tall, 440, 719));
    // A huge circle centred on the window covers all of it.
    EXPECT_EQ(pixels({{-49'710, -49'640, 100'000, 100'000, 50'000}}), (std::vector<PixelRect>{{0, 0, 580, 720}}));
}

TEST(WindowShape, TheBoundsAreTheWindowCutToWhatXCarries) {
    struct Case {
        int width, height, scale;
        PixelBounds bounds;
    };
    const std::vector<Case> cases = {
        {580, 720, 1, {580, 720}},
        {580, 720, 2, {580, 720}},
        {40'000, 720, 1, {32'767, 720}},
        {20'000, 40'000, 2, {16'383, 16'383}},  // at scale 2 each logical pixel is two of X's
        {-5, 0, 1, {0, 0}},
        {100, 100, 0, {100, 100}},  // a scale that cannot be read counts as 1
    };
    for (const Case& c : cases) {
        const PixelBounds bounds = shape_bounds(c.width, c.height, c.scale);
        EXPECT_EQ(bounds.width, c.bounds.width) << c.width << "x" << c.height << "@" << c.scale;
        EXPECT_EQ(bounds.height, c.bounds.height) << c.width << "x" << c.height << "@" << c.scale;
    }
    EXPECT_TRUE(pixels({{0, 0, 10, 10, 0}}, {0, 0}).empty());
}

}  // namespace
