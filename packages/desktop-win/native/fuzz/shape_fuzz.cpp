// The window's shape from the surfaces a page marks: any numbers (huge, negative, not finite) and
// any window size and scale give rectangles inside the window, in X's order, a bounded number of
// them, quickly.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/window_shape.hpp"

namespace {

/// The next value of type T from the input, zero once it runs out.
template <class T>
T take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    const std::size_t n = std::min(size, sizeof(T));
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The window's size and scale as GTK could report them; then up to 64 surfaces of five numbers.
    const int width = take<std::int32_t>(data, size);
    const int height = take<std::int32_t>(data, size);
    const int scale = take<std::uint8_t>(data, size);
    const qv::runtime::PixelBounds bounds = qv::runtime::shape_bounds(width, height, scale);
    // No device pixel beyond what X carries.
    const int device = std::max(scale, 1);
    if (bounds.width < 0 || bounds.height < 0 || bounds.width * device > qv::runtime::kMaxShapePixels ||
        bounds.height * device > qv::runtime::kMaxShapePixels)
        std::abort();
    std::vector<qv::runtime::RoundedRect> surfaces;
    while (size > 0 && surfaces.size() < 64) {
        qv::runtime::RoundedRect surface;
        surface.x = take<double>(data, size);
        surface.y = take<double>(data, size);
        surface.width = take<double>(data, size);
        surface.height = take<double>(data, size);
        surface.radius = take<double>(data, size);
        surfaces.push_back(surface);
    }
    const auto rects = qv::runtime::shape_pixels(surfaces, bounds);
    if (rects.size() > surfaces.size() * static_cast<std::size_t>(bounds.height)) std::abort();
    for (const auto& r : rects) {
        if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) std::abort();
        if (r.x + r.width > bounds.width || r.y + r.height > bounds.height) std::abort();
    }
    return 0;
}
