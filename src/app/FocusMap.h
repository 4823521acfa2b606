#pragma once

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

namespace quillar {

// Where the arrow keys move the keyboard focus, in two dimensions: a focused
// control's neighbour up, down, left or right among the focusable controls of
// an area (a page, a sheet), and across to a neighbouring area (the side rail,
// the account button) where the area has nothing further in that direction.
// Reached from QML as the singleton `FocusMap`; the geometry decisions are
// plain functions below.
class FocusMap : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum class Direction
    {
        Left,
        Right,
        Up,
        Down
    };

    using QObject::QObject;

    // Moves the focus for an arrow `key` (a Qt::Key, with `modifiers`) pressed
    // inside `area`: to the nearest control of the area in that direction, or
    // else into the area `neighbours` names for it ("left", "right", "up",
    // "down": items). Answers whether the key was used; an arrow with a
    // modifier (Alt+Left goes back) and every other key are not.
    Q_INVOKABLE static bool arrow(QQuickItem *area, int key, int modifiers,
                                  const QVariantMap &neighbours = {});

    // Moves the focus from `from` into `to`: to the control that had it when
    // the focus last left `to`, else to the one marked `selected`, else to the
    // one nearest the control left. Answers whether anything took the focus.
    Q_INVOKABLE static bool cross(QQuickItem *from, QQuickItem *to);

    // --- the decisions, on scene rectangles ---

    // The index of the centre nearest `x` (the leftmost of equals); -1 for none.
    static int nearestByCentre(const QList<qreal> &centres, qreal x);

    // The candidate the focus moves to from `from` in `direction`, or -1.
    // Up and down go to the nearest row beyond `from` (the candidates that
    // overlap the nearest one vertically), and in it to the candidate whose
    // centre is nearest `from`'s, or to the first of `remembered` (indexes) in
    // the row (the remembered card of a rail, say). Left and right stay in `from`'s row: the
    // nearest candidate beyond it that overlaps it vertically.
    static int pick(const QList<QRectF> &candidates, const QRectF &from, Direction direction,
                    const QList<int> &remembered = {});

    // The focusable controls inside `area` other than `from`, in the order of
    // the item tree: shown, enabled, taking the focus by Tab, and within the
    // visible part of every scrolling view that holds them and not `from` (the
    // view that holds `from` scrolls to what the focus moves to).
    static QList<QQuickItem *> candidates(QQuickItem *area, QQuickItem *from);
};

} // namespace quillar
