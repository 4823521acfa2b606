/*
 * Chooses the display a new window opens on and works out the window's position and size there.
 * Both calculations ask for the displays and pointer afresh, so a pointer that moves between the
 * calls can change the display.
 */
#include "platform/ScreenInfo.h"

#include <algorithm>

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

QRect ScreenInfo::openingArea() const
{
    const QList<Display> all = displays();
    if (all.isEmpty()) {
        return {};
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
    return chosen->visibleArea;
}

QPoint ScreenInfo::centredPosition(QSize size) const
{
    const QRect area = openingArea();
    if (area.isEmpty()) {
        return {0, 0};
    }
    // Half the spare room goes before the window: in an area 1000 wide, a width of 800 gives
    // offset 100, while 1400 gives -200, raised to 0.
    return {area.x() + std::max(0, (area.width() - size.width()) / 2),
            area.y() + std::max(0, (area.height() - size.height()) / 2)};
}

QSize ScreenInfo::fittedSize(QSize size, QSize minimum) const
{
    const QRect area = openingArea();
    if (area.isEmpty()) {
        return size.expandedTo(minimum);
    }
    // The minimum comes last, so it wins even over a smaller display.
    return size.boundedTo(area.size()).expandedTo(minimum);
}

} // namespace quillar
