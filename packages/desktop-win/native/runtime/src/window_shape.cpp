#include "runtime/window_shape.hpp"

#include <algorithm>
#include <cmath>

namespace qv::runtime {

namespace {

bool finite(const RoundedRect& surface) {
    return std::isfinite(surface.x) && std::isfinite(surface.y) && std::isfinite(surface.width) &&
           std::isfinite(surface.height) && std::isfinite(surface.radius);
}

/// The first pixel whose centre lies at or past `edge`, held to [0, limit]: the cast only ever sees
/// a number in range, however far outside the window the edge lies (or when it is infinite).
int pixel_at(double edge, int limit) { return static_cast<int>(std::clamp(std::ceil(edge - 0.5), 0.0, double(limit))); }

void add_surface(const RoundedRect& surface, PixelBounds bounds, std::vector<PixelRect>& pixels) {
    if (!finite(surface) || !(surface.width > 0 && surface.height > 0)) return;
    const double left = surface.x, top = surface.y;
    // May overflow to infinity for the largest numbers; the edges are only ever clamped or compared.
    const double right = left + surface.width, bottom = top + surface.height;
    const double radius = std::clamp(surface.radius, 0.0, std::min(surface.width, surface.height) / 2);
    // Only the rows inside the window are counted.
    const int first_row = pixel_at(top, bounds.height);
    const int end_row = pixel_at(bottom, bounds.height);
    if (pixel_at(left, bounds.width) >= pixel_at(right, bounds.width)) return;
    const std::size_t start = pixels.size();
    for (int row = first_row; row < end_row; ++row) {
        const double centre = row + 0.5;
        double dy = 0;
        if (centre < top + radius) dy = top + radius - centre;
        else if (centre > bottom - radius) dy = centre - (bottom - radius);
        dy = std::min(dy, radius);
        // radius² - dy² as a product of square roots: no square of a huge radius overflows.
        const double inset = radius - std::sqrt(radius - dy) * std::sqrt(radius + dy);
        const int x0 = pixel_at(left + inset, bounds.width);
        const int x1 = pixel_at(right - inset, bounds.width);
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

PixelBounds shape_bounds(int width, int height, int scale) {
    const int limit = kMaxShapePixels / std::max(scale, 1);
    return {std::clamp(width, 0, limit), std::clamp(height, 0, limit)};
}

std::vector<PixelRect> shape_pixels(std::span<const RoundedRect> surfaces, PixelBounds bounds) {
    std::vector<PixelRect> pixels;
    if (bounds.width <= 0 || bounds.height <= 0) return pixels;
    for (const RoundedRect& surface : surfaces) add_surface(surface, bounds, pixels);
    return pixels;
}

}  // namespace qv::runtime
