#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

namespace quillar {

// The routines the browse pieces share, for QML: opening a title's detail
// screen and the wide-window rule. Reached as the singleton `Browse`.
class BrowseActions : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Browse)
    QML_SINGLETON
public:
    using QObject::QObject;

    // The window width from which the side rail replaces the bottom bar and
    // pages indent for it (logical pixels; the threshold itself is wide).
    static constexpr qreal kWideWidth = 900;
    Q_INVOKABLE static bool isWide(qreal windowWidth) { return windowWidth >= kWideWidth; }

    // Below this height the side rail is compact: a smaller logo, tighter tiles.
    static constexpr qreal kCompactHeight = 600;
    Q_INVOKABLE static bool isCompact(qreal height) { return height < kCompactHeight; }

    // Scrolls the nearest enclosing vertical Flickable (a page) so that `item`
    // is in view, with a margin for a focused card's growth. For keyboard focus
    // moving to something off screen.
    Q_INVOKABLE static void ensureVisible(QQuickItem *item);

    // Opens the detail screen of `item` (a MediaItem); returns at once.
    // Anything else (an empty slot of a list, say) is ignored.
    Q_INVOKABLE static void openDetail(const QVariant &item);
};

} // namespace quillar
