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

namespace {

// One direction of a Flickable: the names of its properties.
struct Axis
{
    const char *position; // contentX / contentY
    const char *extent;   // contentWidth / contentHeight
    const char *origin;   // originX / originY
    const char *before;   // leftMargin / topMargin
    const char *after;    // rightMargin / bottomMargin
    qreal (QQuickItem::*size)() const;
};

const Axis kAcross{"contentX",   "contentWidth", "originX",
                   "leftMargin", "rightMargin",  &QQuickItem::width};
const Axis kDown{"contentY",  "contentHeight", "originY",
                 "topMargin", "bottomMargin",  &QQuickItem::height};

// Moves `view` along `axis` the least that brings [low, high] (content coordinates) into
// sight, within the range it can scroll.
void scrollInto(QQuickItem *view, const Axis &axis, qreal low, qreal high)
{
    const qreal size = (view->*axis.size)();
    const qreal extent = view->property(axis.extent).toReal();
    const qreal origin = view->property(axis.origin).toReal();
    const qreal first = origin - view->property(axis.before).toReal();
    const qreal last = origin + extent + view->property(axis.after).toReal() - size;
    if (last <= first) {
        return; // everything fits: nothing to scroll
    }
    const qreal now = view->property(axis.position).toReal();
    qreal wanted = now;
    if (low < now) {
        wanted = low;
    } else if (high > now + size) {
        wanted = high - size;
    }
    wanted = std::clamp(wanted, first, last);
    if (!qFuzzyCompare(wanted + 1, now + 1)) {
        view->setProperty(axis.position, wanted);
    }
}

} // namespace

void BrowseActions::ensureVisible(QQuickItem *item, qreal margin)
{
    if (item == nullptr) {
        return;
    }
    // From the innermost view out: a card's rail first, then the page around it.
    for (QQuickItem *p = item->parentItem(); p != nullptr; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable")) {
            continue;
        }
        auto *content = p->property("contentItem").value<QQuickItem *>();
        if (content == nullptr) {
            continue;
        }
        // The item's own rectangle, not scaled by a focus growth still under way.
        const QPointF centre = item->mapToItem(content, QPointF(item->width(), item->height()) / 2);
        const QRectF box(centre.x() - item->width() / 2 - margin,
                         centre.y() - item->height() / 2 - margin, item->width() + 2 * margin,
                         item->height() + 2 * margin);
        scrollInto(p, kAcross, box.left(), box.right());
        scrollInto(p, kDown, box.top(), box.bottom());
    }
}

} // namespace quillar
