#pragma once

// Whether a focused card shows whole: the card grown by its focus scale, with its glow, inside
// the window and every clipping item around it.

#include <algorithm>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace quillar::test {

// How far a focused card reaches beyond its own rectangle: it grows by 9 % and its glow reaches
// 16 + 28 beyond its frame, grown with it.
inline qreal cardFocusReachFor(const QQuickItem *card)
{
    return 44 * 1.09 + std::max(card->width(), card->height()) * (1.09 - 1) / 2;
}

// Empty when `card` with its focus reach lies inside the visible area; otherwise says where.
inline QString focusOutsideView(QQuickItem *card)
{
    const qreal reach = cardFocusReachFor(card);
    QRectF visible(QPointF(0, 0), QSizeF(card->window()->size()));
    for (QQuickItem *p = card->parentItem(); p != nullptr; p = p->parentItem()) {
        if (p->clip()) {
            visible &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
        }
    }
    const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
    const QRectF focused(centre.x() - card->width() / 2 - reach,
                         centre.y() - card->height() / 2 - reach, card->width() + 2 * reach,
                         card->height() + 2 * reach);
    if (visible.contains(focused)) {
        return {};
    }
    return QStringLiteral("%1,%2 %3x%4 outside %5,%6 %7x%8")
        .arg(focused.x())
        .arg(focused.y())
        .arg(focused.width())
        .arg(focused.height())
        .arg(visible.x())
        .arg(visible.y())
        .arg(visible.width())
        .arg(visible.height());
}

} // namespace quillar::test
