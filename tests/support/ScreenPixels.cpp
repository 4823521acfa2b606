/*
 * Reads pixels back from the X server and measures the images it gets. Each read or window lookup
 * opens its own short-lived Connection, so no state is shared between calls. Reading a window
 * first asks the server where it is and then reads that rectangle of the root window. The two
 * measuring functions work on any QImage and need no display. Built without QUILLAR_HAVE_XCB, the
 * display functions report nothing available and return null images or empty rectangles.
 */
#include "ScreenPixels.h"

#include <cstdlib>
#include <memory>
#include <QDebug>
#include <QWindow>

#ifdef QUILLAR_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace quillar::test {

#ifdef QUILLAR_HAVE_XCB
namespace {

struct Connection
{
    xcb_connection_t *c = nullptr;
    // Points into data owned by the connection, as does the result of rootVisual(), so neither may
    // outlive this object.
    xcb_screen_t *screen = nullptr;

    Connection()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            return;
        }
        int preferred = 0;
        c = xcb_connect(nullptr, &preferred);
        // xcb_connect() returns a non-null object even when it fails, so the error has to be asked
        // for, and the failed object still has to be disconnected.
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            c = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Screens can only be reached by stepping. If the preferred number is past the end, rem
        // reaches 0, screen stays null and ok() is false.
        for (int i = 0; i < preferred && it.rem > 0; ++i) {
            xcb_screen_next(&it);
        }
        screen = it.rem > 0 ? it.data : nullptr;
    }
    ~Connection()
    {
        if (c != nullptr) {
            xcb_disconnect(c);
        }
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    [[nodiscard]] bool ok() const { return c != nullptr && screen != nullptr; }

    // The root visual's channel masks, when it is true colour.
    [[nodiscard]] const xcb_visualtype_t *rootVisual() const
    {
        // Visuals are listed under their depths, so both levels are searched for the root's id.
        // Call only when ok() is true, since screen is dereferenced.
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == screen->root_visual) {
                    return v.data;
                }
            }
        }
        return nullptr;
    }

    // Bits per pixel of the server's images of `depth`.
    [[nodiscard]] int bitsPerPixel(uint8_t depth) const
    {
        // Storage size can differ from depth: 24-bit pixels commonly take 32 bits. An unlisted
        // depth gives 0, which read() rejects.
        for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem > 0;
             xcb_format_next(&f)) {
            if (f.data->depth == depth) {
                return f.data->bits_per_pixel;
            }
        }
        return 0;
    }
};

// Position of the lowest set bit: 0xFF0000 gives 16. The test for 0 keeps an empty mask from
// looping forever.
int shiftOf(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1U) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace
#endif

bool ScreenPixels::available()
{
#ifdef QUILLAR_HAVE_XCB
    return Connection().ok();
#else
    return false;
#endif
}

QImage ScreenPixels::read(const QRect &area)
{
#ifdef QUILLAR_HAVE_XCB
    Connection x;
    if (!x.ok()) {
        qWarning() << "ScreenPixels: no X display to read";
        return {};
    }
    const QRect rootArea(0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels);
    // GetImage fails for a rectangle reaching outside the root, so the area is clipped first. On a
    // 1920x1080 root, a 100x50 area at (-10, 0) becomes 90x50 at (0, 0), so the image can be
    // smaller than asked.
    const QRect wanted = area & rootArea;
    if (wanted.isEmpty()) {
        return {};
    }
    const xcb_visualtype_t *visual = x.rootVisual();
    // The loop below takes one uint32_t per pixel and splits it by the visual's masks, which only
    // fits this layout.
    if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR ||
        x.bitsPerPixel(x.screen->root_depth) != 32) {
        qWarning() << "ScreenPixels: the root window is not 32-bit true colour";
        return {};
    }
    xcb_generic_error_t *error = nullptr;
    const auto cookie = xcb_get_image(
        x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.screen->root, static_cast<int16_t>(wanted.x()),
        static_cast<int16_t>(wanted.y()), static_cast<uint16_t>(wanted.width()),
        static_cast<uint16_t>(wanted.height()), ~0U);
    // xcb allocates replies and errors with malloc, so the caller frees both with free().
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(x.c, cookie, &error), &std::free);
    if (!reply) {
        std::free(error);
        qWarning() << "ScreenPixels: GetImage failed for" << wanted;
        return {};
    }
    const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(reply.get()));
    const int rs = shiftOf(visual->red_mask);
    const int gs = shiftOf(visual->green_mask);
    const int bs = shiftOf(visual->blue_mask);
    QImage image(wanted.size(), QImage::Format_RGB32);
    const int stride = wanted.width(); // 32-bit pixels, so every row is already padded
    for (int y = 0; y < wanted.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int col = 0; col < wanted.width(); ++col) {
            const uint32_t p = data[y * stride + col];
            // With a green mask of 0x00FF00, pixel 0x336699 gives 0x6600, shifted by 8 to 0x66.
            line[col] = qRgb(static_cast<int>((p & visual->red_mask) >> rs),
                             static_cast<int>((p & visual->green_mask) >> gs),
                             static_cast<int>((p & visual->blue_mask) >> bs));
        }
    }
    return image;
#else
    Q_UNUSED(area)
    return {};
#endif
}

QRect ScreenPixels::placeOf(const QWindow *window)
{
#ifdef QUILLAR_HAVE_XCB
    // Checked before winId(), which would otherwise create the native window.
    if (window == nullptr || window->handle() == nullptr) {
        return {};
    }
    Connection x;
    if (!x.ok()) {
        return {};
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, id), nullptr), &std::free);
    // The geometry's own x and y are relative to the parent, which may be a window manager's
    // frame, so the window's (0, 0) is translated to root coordinates instead.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(
            x.c, xcb_translate_coordinates(x.c, id, x.screen->root, 0, 0), nullptr),
        &std::free);
    if (!geometry || !origin) {
        return {};
    }
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
#else
    Q_UNUSED(window)
    return {};
#endif
}

QImage ScreenPixels::read(const QWindow *window)
{
    const QRect place = placeOf(window);
    return place.isEmpty() ? QImage() : read(place);
}

double ScreenPixels::meanBrightness(const QImage &image)
{
    if (image.isNull()) {
        return 0;
    }
    // Guarantees 32-bit pixels, so that scan lines can be read as QRgb.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            sum += 0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x]);
        }
    }
    return sum / (255.0 * rgb.width() * rgb.height());
}

double ScreenPixels::shareOf(const QImage &image, const QColor &color, int tolerance)
{
    if (image.isNull()) {
        return 0;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb want = color.rgb();
    qint64 matching = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            // The bounds are inclusive and every channel must pass: with tolerance 8, a wanted red
            // of 100 accepts 92 to 108. Alpha is ignored.
            if (std::abs(qRed(p) - qRed(want)) <= tolerance &&
                std::abs(qGreen(p) - qGreen(want)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(want)) <= tolerance) {
                ++matching;
            }
        }
    }
    return static_cast<double>(matching) / (static_cast<double>(rgb.width()) * rgb.height());
}

} // namespace quillar::test
