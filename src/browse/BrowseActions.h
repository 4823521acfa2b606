#pragma once

#include <algorithm>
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

    // Scrolls every enclosing Flickable that can scroll (a horizontal rail, the
    // page it sits in) so that `item` with `margin` around it is in view: the
    // margin is room for a focused card's growth and glow. For keyboard focus
    // moving to something off screen.
    static constexpr qreal kVisibleMargin = 24;

    // A focused card (poster or channel) grows by this factor, and its glow reaches this far
    // beyond its frame (the SoftGlow's radius of 16 and corner radius of 28), grown with it.
    static constexpr qreal kCardFocusScale = 1.09;
    static constexpr qreal kCardGlowReach = 16 + 28;
    // How far a focused card of `width` x `height` reaches beyond its own rectangle: the room a
    // view keeps around it.
    Q_INVOKABLE static qreal cardFocusReach(qreal width, qreal height)
    {
        return kCardGlowReach * kCardFocusScale +
               std::max(width, height) * (kCardFocusScale - 1) / 2;
    }
    Q_INVOKABLE static void ensureVisible(QQuickItem *item, qreal margin = kVisibleMargin);

    // Opens the detail screen of `item` (a MediaItem); returns at once.
    // Anything else (an empty slot of a list, say) is ignored.
    Q_INVOKABLE static void openDetail(const QVariant &item);
};

} // namespace quillar
