#include "runtime/window_shape.hpp"

#include <algorithm>
#include <cmath>

namespace qv::runtime {

namespace {

void add_surface(const RoundedRect& surface, std::vector<PixelRect>& pixels) {
    if (!(surface.width > 0 && surface.height > 0)) return;
    const double left = surface.x, top = surface.y;
    const double right = left + surface.width, bottom = top + surface.height;
    const double radius = std::clamp(surface.radius, 0.0, std::min(surface.width, surface.height) / 2);
    const int first_row = static_cast<int>(std::ceil(top - 0.5));
    const int end_row = static_cast<int>(std::ceil(bottom - 0.5));
    const std::size_t start = pixels.size();
    for (int row = first_row; row < end_row; ++row) {
        const double centre = row + 0.5;
        double dy = 0;
        if (centre < top + radius) dy = top + radius - centre;
        else if (centre > bottom - radius) dy = centre - (bottom - radius);
        const double inset = radius - std::sqrt(std::max(0.0, radius * radius - dy * dy));
        const int x0 = static_cast<int>(std::ceil(left + inset - 0.5));
        const int x1 = static_cast<int>(std::ceil(right - inset - 0.5));
        if (x1 <= x0) continue;
        if (pixels.size() > start) {
            PixelRect& band = pixels.back();
            if (band.x == x0 && band.width == x1 - x0 && band.y + band.height == row) {
                ++band.height;
                continue;
            }
        }
        pixels.push_back({x0, row, x1 - x0, 1});
    }
}

}  // namespace

std::vector<PixelRect> shape_pixels(std::span<const RoundedRect> surfaces) {
    std::vector<PixelRect> pixels;
    for (const RoundedRect& surface : surfaces) add_surface(surface, pixels);
    return pixels;
}

}  // namespace qv::runtime
