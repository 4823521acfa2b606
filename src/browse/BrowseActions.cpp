/*
 * Gives QML two stateless helpers: one unwraps a variant for the detail screen, the other climbs
 * an item's parents to the first page that can scroll vertically.
 */
#include "browse/BrowseActions.h"

#include "browse/OpenDetail.h"
#include "service/MediaItem.h"

#include <algorithm>

namespace quillar {

void BrowseActions::openDetail(const QVariant &item)
{
    if (item.metaType() != QMetaType::fromType<MediaItem>()) {
        return;
    }
    quillar::openDetail(item.value<MediaItem>());
}

void BrowseActions::ensureVisible(QQuickItem *item)
{
    constexpr qreal kMargin = 24;
    if (item == nullptr) {
        return;
    }
    for (QQuickItem *p = item->parentItem(); p != nullptr; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable")) {
            continue;
        }
        const qreal contentHeight = p->property("contentHeight").toReal();
        if (contentHeight <= p->height()) {
            continue; // a horizontal row, or a page that fits: nothing to scroll
        }
        auto *content = p->property("contentItem").value<QQuickItem *>();
        if (content == nullptr) {
            return;
        }
        const QRectF box =
            item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal top = p->property("contentY").toReal();
        qreal y = top;
        // Moves the least distance needed: with contentY 100, height 500 and an item bottom at
        // 620, y becomes 620 + 24 - 500 = 144. An item too tall to fit is aligned by its top.
        if (box.top() - kMargin < top) {
            y = box.top() - kMargin;
        } else if (box.bottom() + kMargin > top + p->height()) {
            y = box.bottom() + kMargin - p->height();
        }
        y = std::clamp(y, 0.0, std::max(0.0, contentHeight - p->height()));
        // Adding 1 to both sides keeps the fuzzy comparison usable when a position is 0.
        if (!qFuzzyCompare(y + 1, top + 1)) {
            p->setProperty("contentY", y);
        }
        return;
    }
}

} // namespace quillar
