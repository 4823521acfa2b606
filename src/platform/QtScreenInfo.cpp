/*
 * Answers the display and pointer questions of ScreenInfo live from Qt on each call, marking as
 * primary the display that is Qt's primary screen.
 */
#include "platform/QtScreenInfo.h"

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
    return QCursor::pos();
}

} // namespace quillar
