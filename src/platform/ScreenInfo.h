#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace quillar {

// The displays with their visible areas and the pointer position.
class ScreenInfo
{
public:
    struct Display
    {
        QRect frame;       // the whole display, in global logical coordinates
        QRect visibleArea; // less menu bars, docks and panels
        bool primary = false;
    };

    virtual ~ScreenInfo() = default;
    [[nodiscard]] virtual QList<Display> displays() const = 0;
    // Outside every display where the window system does not tell it (Wayland).
    [[nodiscard]] virtual QPoint pointerPosition() const = 0;

    static ScreenInfo *instance();
    static void setInstance(ScreenInfo *info);

    // The top-left corner that centres `size` in the visible area of the display
    // holding the pointer, or of the primary display when none holds it. A size
    // larger than that area starts at its top or left edge, so the window's top
    // left (its title bar and buttons) stays on the display.
    [[nodiscard]] QPoint centredPosition(QSize size) const;
    // `size` made to fit that visible area, but never below `minimum`.
    [[nodiscard]] QSize fittedSize(QSize size, QSize minimum) const;

private:
    // The visible area of the display the window opens on; empty when there is none.
    [[nodiscard]] QRect openingArea() const;
};

} // namespace quillar
