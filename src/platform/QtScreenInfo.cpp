#include "platform/QtScreenInfo.h"

#include "platform/WindowSystem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace quillar {

QList<ScreenInfo::Display> QtScreenInfo::displays() const
{
    QList<Display> result;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *s : QGuiApplication::screens()) {
        result.append({s->geometry(), s->availableGeometry(), s == primary});
    }
    return result;
}

QPoint QtScreenInfo::pointerPosition() const
{
    if (compositorPlacesWindows()) {
        // Wayland tells a client where the pointer is only over its own windows, and Qt's
        // answer elsewhere is stale: say that no display holds it (the primary one is used).
        return kUnknownPointer;
    }
    return QCursor::pos();
}

} // namespace quillar
