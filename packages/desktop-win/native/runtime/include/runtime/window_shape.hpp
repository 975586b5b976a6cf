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

/// The pixels whose centres lie inside a surface, as rectangles: one per band of rows with the
/// same extent (a straight-sided middle is one rectangle, each corner row one more). A radius
/// larger than half the shorter side is cut to it; empty surfaces give nothing.
std::vector<PixelRect> shape_pixels(std::span<const RoundedRect> surfaces);

}  // namespace qv::runtime
