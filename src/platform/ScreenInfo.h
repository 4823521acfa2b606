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
    // holding the pointer, or of the primary display when none holds it.
    [[nodiscard]] QPoint centredPosition(QSize size) const;
};

} // namespace quillar
