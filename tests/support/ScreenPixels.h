#pragma once

// What the display shows: pixels read back from the X server (GetImage on the root window),
// after the window manager, other windows and the server's own handling of exposes have had
// their say. QQuickWindow::grabWindow() renders the scene graph again instead, so it shows a
// window's scene even where the screen shows black or another window's pixels.

#include <QColor>
#include <QImage>
#include <QRect>

class QWindow;

namespace quillar::test {

struct ScreenPixels
{
    // Whether an X display is there to read (DISPLAY set and reachable).
    static bool available();

    // The pixels the screen shows in `area` (root-window coordinates, device pixels), as
    // Format_RGB32; a null image when there is no X display or the area is off the screen.
    static QImage read(const QRect &area);

    // The pixels the screen shows where `window` is (its own area, without any frame the window
    // manager draws around it), asked of the X server, not of Qt; null as above, or when the
    // window has no native window yet.
    static QImage read(const QWindow *window);
    // Where the X server has `window` on the screen (root-window coordinates); empty when unknown.
    static QRect placeOf(const QWindow *window);

    // The mean brightness of `image`, 0 (black) to 1 (white): the mean of each pixel's
    // (0.299 R + 0.587 G + 0.114 B) / 255. 0 for a null image.
    static double meanBrightness(const QImage &image);

    // The share (0 to 1) of the pixels of `image` whose red, green and blue each lie within
    // `tolerance` of `color`'s. 0 for a null image.
    static double shareOf(const QImage &image, const QColor &color, int tolerance = 8);
};

} // namespace quillar::test
