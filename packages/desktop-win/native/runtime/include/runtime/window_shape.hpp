#pragma once
// The pixels of a shaped window: the union of the rounded surfaces a page paints.

#include <span>
#include <vector>

#include "runtime/window.hpp"

namespace qv::runtime {

/// A rectangle of whole pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

/// The window's area in whole logical pixels, from (0, 0).
struct PixelBounds {
    int width = 0;
    int height = 0;
};

/// The X protocol carries shape rectangles in 16 bits: no device pixel of a shape lies beyond this.
inline constexpr int kMaxShapePixels = 32767;

/// The window's area at this size and scale, cut to what the X protocol can carry (at scale 2 the
/// logical limit is half of it).
PixelBounds shape_bounds(int width, int height, int scale);

/// The pixels inside `bounds` whose centres lie inside a surface, as rectangles: one per band of
/// rows with the same extent (a straight-sided middle is one rectangle, each corner row one more).
/// A surface is cut to the bounds before any of its rows is counted, so its size costs nothing.
/// A radius larger than half the shorter side is cut to it; empty surfaces and ones with a number
/// that is not finite give nothing.
std::vector<PixelRect> shape_pixels(std::span<const RoundedRect> surfaces, PixelBounds bounds);

}  // namespace qv::runtime
