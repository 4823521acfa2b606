/*
 * Holds the process-wide ScreenInfo pointer, which is null until setInstance() and is not owned
 * here, and works out where a window goes to be centred on a display.
 */
#include "platform/ScreenInfo.h"

namespace quillar {

namespace {
ScreenInfo *&current()
{
    static ScreenInfo *c = nullptr;
    return c;
}
} // namespace

ScreenInfo *ScreenInfo::instance()
{
    return current();
}

void ScreenInfo::setInstance(ScreenInfo *info)
{
    current() = info;
}

QPoint ScreenInfo::centredPosition(QSize size) const
{
    const QList<Display> all = displays();
    if (all.isEmpty()) {
        return {0, 0};
    }
    const QPoint pointer = pointerPosition();
    const Display *chosen = nullptr;
    for (const Display &d : all) {
        if (d.frame.contains(pointer)) {
            chosen = &d;
            break;
        }
    }
    if (chosen == nullptr) {
        for (const Display &d : all) {
            if (d.primary) {
                chosen = &d;
                break;
            }
        }
    }
    if (chosen == nullptr) {
        chosen = &all.first();
    }
    // For example, a visible area at (0, 25) of 1440x875 and a size of 800x600 give (320, 162), as
    // 275 / 2 drops the half.
    const QRect area = chosen->visibleArea;
    return {area.x() + (area.width() - size.width()) / 2,
            area.y() + (area.height() - size.height()) / 2};
}

} // namespace quillar
