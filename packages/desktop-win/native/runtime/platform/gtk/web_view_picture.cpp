// Whether the web view shows the page's picture over a region of the window. After a change of
// layout the page's frame reaches the UI process some time after the page has sent its surfaces:
// until then WebKit draws its old picture there, which holds the base colour where the new
// surfaces will be.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "gtk_backend.hpp"

namespace qv::runtime::gtk {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// One device pixel in five, each way: enough to tell a drawn panel from an empty one.
constexpr int kSampleStep = 5;

/// The view as it would draw now, into a transparent scratch surface of its size.
SurfacePtr draw_view(GtkWidget* view, int width, int height, int scale) {
    SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale),
                       &cairo_surface_destroy);
    cairo_surface_set_device_scale(scratch.get(), scale, scale);
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(scratch.get()), &cairo_destroy);
    gtk_widget_draw(view, context.get());
    cairo_surface_flush(scratch.get());
    return scratch;
}

}  // namespace

bool web_view_shows(GtkWidget* view, const cairo_region_t* region) {
    const int width = gtk_widget_get_allocated_width(view);
    const int height = gtk_widget_get_allocated_height(view);
    if (width <= 0 || height <= 0) return false;
    const int scale = gtk_widget_get_scale_factor(view);
    const SurfacePtr scratch = draw_view(view, width, height, scale);
    const unsigned char* data = cairo_image_surface_get_data(scratch.get());
    if (data == nullptr) return false;
    const int stride = cairo_image_surface_get_stride(scratch.get());
    const std::uint32_t base = 0xff000000U | (std::uint32_t{kPageBase[0]} << 16) | (std::uint32_t{kPageBase[1]} << 8) |
                               std::uint32_t{kPageBase[2]};
    int samples = 0;
    int unpainted = 0;
    for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
        cairo_rectangle_int_t rect;
        cairo_region_get_rectangle(region, i, &rect);
        const int end_x = std::min(rect.x + rect.width, width) * scale;
        const int end_y = std::min(rect.y + rect.height, height) * scale;
        for (int y = std::max(rect.y, 0) * scale + kSampleStep / 2; y < end_y; y += kSampleStep) {
            for (int x = std::max(rect.x, 0) * scale + kSampleStep / 2; x < end_x; x += kSampleStep) {
                std::uint32_t seen = 0;  // premultiplied ARGB in the machine's byte order
                std::memcpy(&seen, data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4,
                            sizeof seen);
                ++samples;
                if ((seen >> 24) == 0 || seen == base) ++unpainted;
            }
        }
    }
    // A few samples may fall where the page really shows its base: the pixels a rounded corner
    // leaves inside the shape's outline.
    return unpainted * 50 <= samples;
}

}  // namespace qv::runtime::gtk
