/*
 * Moves the keyboard focus by arrow keys, judging by where controls lie in the scene. An arrow key
 * collects the focusable controls of an area, reduces them to rectangles and lets pick choose one
 * by geometry alone; if none lies that way, cross moves to the neighbouring area. Two memories
 * steer the return: a property on each rail or grid that was left, and a table of the last focused
 * control per area. Both paths end in focus, which also asks for the target to be brought into
 * view.
 */
#include "app/FocusMap.h"

#include "browse/BrowseActions.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <QHash>
#include <QPointer>
#include <QQuickWindow>

namespace quillar {

namespace {

// Edges closer than this count as touching, not overlapping.
constexpr qreal kTouch = 1.0;
// Marks a rail or grid the focus has left by Up or Down: coming back, the
// focus returns to its current card.
constexpr const char *kVisited = "quillarFocusVisited";

// Where the focus was when it last left each area (for FocusMap::cross).
QHash<QObject *, QPointer<QQuickItem>> &lastFocus()
{
    // The keys are plain pointers, so cross removes an entry when its area is destroyed; the
    // values turn null by themselves.
    static QHash<QObject *, QPointer<QQuickItem>> map;
    return map;
}

std::optional<FocusMap::Direction> directionOf(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return FocusMap::Direction::Left;
    case Qt::Key_Right:
        return FocusMap::Direction::Right;
    case Qt::Key_Up:
        return FocusMap::Direction::Up;
    case Qt::Key_Down:
        return FocusMap::Direction::Down;
    default:
        return std::nullopt;
    }
}

const char *nameOf(FocusMap::Direction d)
{
    switch (d) {
    case FocusMap::Direction::Left:
        return "left";
    case FocusMap::Direction::Right:
        return "right";
    case FocusMap::Direction::Up:
        return "up";
    case FocusMap::Direction::Down:
        return "down";
    }
    return "";
}

// The item's rectangle in the scene, without the growth of a focused card
// (its scale about its centre).
QRectF sceneRect(const QQuickItem *item)
{
    // Scaling about the centre leaves the centre in place, so the plain size is laid around it: a
    // card 200 wide centred at 500 spans 400 to 600, even while drawn larger.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return {centre.x() - item->width() / 2, centre.y() - item->height() / 2, item->width(),
            item->height()};
}

bool isView(const QQuickItem *item)
{
    return item->inherits("QQuickFlickable");
}

bool scrolls(const QQuickItem *view)
{
    return view->property("contentWidth").toReal() > view->width() + kTouch ||
           view->property("contentHeight").toReal() > view->height() + kTouch;
}

// The nearest rail or grid (an item view) that holds `item`, below `area`.
QQuickItem *itemViewOf(QQuickItem *item, const QQuickItem *area)
{
    for (QQuickItem *p = item->parentItem(); p != nullptr && p != area; p = p->parentItem()) {
        if (p->inherits("QQuickItemView")) {
            return p;
        }
    }
    return nullptr;
}

// Tells whether the item's centre shows in every scrolling view between it and the area. Views
// that also hold the starting item are passed over, so an arrow can reach cards scrolled out of
// sight in the same rail; with no starting item, no view is exempt.
bool inView(const QQuickItem *item, const QQuickItem *area, const QQuickItem *from)
{
    const QPointF centre = sceneRect(item).center();
    for (const QQuickItem *p = item->parentItem(); p != nullptr && p != area; p = p->parentItem()) {
        if (!isView(p) || !scrolls(p) || (from != nullptr && p->isAncestorOf(from))) {
            continue;
        }
        const QRectF shown = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
        if (!shown.contains(centre)) {
            return false;
        }
    }
    return true;
}

void collect(QQuickItem *item, QQuickItem *area, QQuickItem *from, QList<QQuickItem *> &out)
{
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        // Skips the whole subtree, so controls inside a hidden, disabled or fully transparent
        // parent are not offered.
        if (!child->isVisible() || !child->isEnabled() || child->opacity() <= 0) {
            continue;
        }
        if (child->activeFocusOnTab()) {
            if (child != from && inView(child, area, from)) {
                out.append(child);
            }
            continue; // the parts of a control are not controls of their own
        }
        collect(child, area, from, out);
    }
}

void focus(QQuickItem *target)
{
    // A keyboard move: the reason makes controls draw their focus frame.
    target->forceActiveFocus(Qt::TabFocusReason);
    BrowseActions::ensureVisible(target);
}

bool overlapsVertically(const QRectF &a, const QRectF &b)
{
    // Rows that merely meet, or overlap by no more than kTouch, do not count as overlapping.
    return a.top() < b.bottom() - kTouch && a.bottom() > b.top() + kTouch;
}

} // namespace

// Answers the index of the closest centre, or -1 for an empty list. On a tie the earlier one
// stays: centres 100 and 300 with x 200 give 0.
int FocusMap::nearestByCentre(const QList<qreal> &centres, qreal x)
{
    int best = -1;
    for (int i = 0; i < centres.size(); ++i) {
        if (best < 0 || std::abs(centres.at(i) - x) < std::abs(centres.at(best) - x)) {
            best = i;
        }
    }
    return best;
}

// Answers an index into the candidates, or -1 when none lies that way. Left and Right stay within
// the row of the starting item; Up and Down first find the next row, then a place in it.
int FocusMap::pick(const QList<QRectF> &candidates, const QRectF &from, Direction direction,
                   const QList<int> &remembered)
{
    if (direction == Direction::Left || direction == Direction::Right) {
        const bool left = direction == Direction::Left;
        int best = -1;
        for (int i = 0; i < candidates.size(); ++i) {
            const QRectF &c = candidates.at(i);
            // The tolerance lets neighbours overlap slightly: with a right edge at 200, a
            // candidate starting at 199 still lies beyond.
            const bool beyond =
                left ? c.right() <= from.left() + kTouch : c.left() >= from.right() - kTouch;
            if (!beyond || !overlapsVertically(c, from)) {
                continue;
            }
            if (best < 0) {
                best = i;
                continue;
            }
            const QRectF &b = candidates.at(best);
            const qreal gap = left ? from.left() - c.right() : c.left() - from.right();
            const qreal bestGap = left ? from.left() - b.right() : b.left() - from.right();
            // The smaller gap wins; at equal gaps, the centre closer in height does.
            if (gap < bestGap ||
                (gap == bestGap && std::abs(c.center().y() - from.center().y()) <
                                       std::abs(b.center().y() - from.center().y()))) {
                best = i;
            }
        }
        return best;
    }

    const bool down = direction == Direction::Down;
    // The candidates beyond `from`, and of them the nearest edge.
    int first = -1;
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF &c = candidates.at(i);
        const bool beyond =
            down ? c.top() >= from.bottom() - kTouch : c.bottom() <= from.top() + kTouch;
        if (!beyond) {
            continue;
        }
        if (first < 0 || (down ? c.top() < candidates.at(first).top()
                               : c.bottom() > candidates.at(first).bottom())) {
            first = i;
        }
    }
    if (first < 0) {
        return -1;
    }
    // The row: the candidates beyond that overlap the nearest one vertically.
    const QRectF &near = candidates.at(first);
    // Going down from a bottom edge of 100, candidates spanning 120 to 160, 130 to 170 and 300 to
    // 340 give a row of the first two.
    QList<int> row;
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF &c = candidates.at(i);
        const bool beyond =
            down ? c.top() >= from.bottom() - kTouch : c.bottom() <= from.top() + kTouch;
        if (beyond && overlapsVertically(c, near)) {
            row.append(i);
        }
    }
    // A remembered card in this row goes before the horizontally nearest one.
    for (int r : remembered) {
        if (row.contains(r)) {
            return r;
        }
    }
    QList<qreal> centres;
    centres.reserve(row.size());
    for (int i : std::as_const(row)) {
        centres.append(candidates.at(i).center().x());
    }
    return row.at(nearestByCentre(centres, from.center().x()));
}

QList<QQuickItem *> FocusMap::candidates(QQuickItem *area, QQuickItem *from)
{
    QList<QQuickItem *> out;
    if (area != nullptr) {
        collect(area, area, from, out);
    }
    return out;
}

bool FocusMap::arrow(QQuickItem *area, int key, int modifiers, const QVariantMap &neighbours)
{
    const auto direction = directionOf(key);
    // The keypad flag is ignored because arrow keys can carry it; with any other modifier the key
    // is left unhandled.
    if (area == nullptr || !direction ||
        (Qt::KeyboardModifiers::fromInt(modifiers) & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    QQuickWindow *window = area->window();
    QQuickItem *from = window != nullptr ? window->activeFocusItem() : nullptr;
    // With the focus outside the area there is no starting point, so the key brings the focus into
    // the area, whatever its direction.
    if (from == nullptr || !area->isAncestorOf(from)) {
        return cross(nullptr, area);
    }
    // items and rects run in parallel, so the index that pick answers is valid for both.
    const QList<QQuickItem *> items = candidates(area, from);
    QList<QRectF> rects;
    QList<int> remembered;
    rects.reserve(items.size());
    QQuickItem *fromView = itemViewOf(from, area);
    for (int i = 0; i < items.size(); ++i) {
        QQuickItem *item = items.at(i);
        rects.append(sceneRect(item));
        QQuickItem *view = itemViewOf(item, area);
        // Within the rail the focus is already in, position alone decides; only another rail that
        // was left before offers its current card.
        if (view != nullptr && view != fromView && view->property(kVisited).toBool()) {
            auto *current = view->property("currentItem").value<QQuickItem *>();
            // The focusable control may sit inside the rail's delegate, so an ancestor match
            // counts too.
            if (current != nullptr && (current == item || current->isAncestorOf(item))) {
                remembered.append(i);
            }
        }
    }
    const int target = pick(rects, sceneRect(from), *direction, remembered);
    if (target >= 0) {
        QQuickItem *to = items.at(target);
        // Set only when the focus lands elsewhere in this area; for a move to a neighbour, cross
        // keeps its own record.
        if (fromView != nullptr && itemViewOf(to, area) != fromView) {
            fromView->setProperty(kVisited, true);
        }
        focus(to);
        return true;
    }
    // A direction without an entry gives null, and the key then counts as unhandled.
    auto *next = neighbours.value(QString::fromLatin1(nameOf(*direction))).value<QQuickItem *>();
    return next != nullptr && next->isVisible() && cross(area, next);
}

// Moves the focus into an area, trying in order the control it last had there, the first selected
// one and the nearest one. False means that the area has no window or nothing to focus, and the
// focus stays where it was.
bool FocusMap::cross(QQuickItem *from, QQuickItem *to)
{
    if (to == nullptr || to->window() == nullptr) {
        return false;
    }
    QQuickItem *focused = to->window()->activeFocusItem();
    if (from != nullptr && focused != nullptr && from->isAncestorOf(focused)) {
        // Connects once per area; without this test every crossing would add another connection.
        if (!lastFocus().contains(from)) {
            QObject::connect(from, &QObject::destroyed, [from] { lastFocus().remove(from); });
        }
        lastFocus().insert(from, focused);
    }
    const QList<QQuickItem *> items = candidates(to, nullptr);
    if (items.isEmpty()) {
        return false;
    }
    QQuickItem *target = nullptr;
    // The remembered control must still be a candidate: it may since have been destroyed, hidden,
    // disabled or scrolled out of view.
    if (QQuickItem *last = lastFocus().value(to); last != nullptr && items.contains(last)) {
        target = last;
    }
    for (QQuickItem *item : items) {
        if (target == nullptr && item->property("selected").toBool()) {
            target = item;
        }
    }
    if (target == nullptr) {
        // The control nearest the one left, centre to centre.
        const QPointF at =
            focused != nullptr ? sceneRect(focused).center() : sceneRect(to).topLeft();
        // Read only once a target exists, so the starting 0 does not shut out the first control.
        qreal best = 0;
        for (QQuickItem *item : items) {
            const QPointF d = sceneRect(item).center() - at;
            const qreal distance = std::hypot(d.x(), d.y());
            if (target == nullptr || distance < best) {
                target = item;
                best = distance;
            }
        }
    }
    focus(target);
    return true;
}

} // namespace quillar
