/*
 * Gathers a visual tree's items by a depth-first walk over childItems() into one list, which the
 * search by accessible name then filters.
 */
#include "ViewHarness.h"

#include <QAccessible>

namespace quillar::test {

namespace {
void walk(QQuickItem *item, Walk which, QList<QQuickItem *> &found)
{
    // isVisible() also takes hidden ancestors into account, so a root under a hidden parent gives
    // an empty list.
    if (which == Walk::VisibleOnly && !item->isVisible()) {
        return;
    }
    found.append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        walk(child, which, found);
    }
}
} // namespace

QList<QQuickItem *> treeItems(QQuickItem *root, Walk which)
{
    QList<QQuickItem *> found;
    if (root != nullptr) {
        walk(root, which, found);
    }
    return found;
}

QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    const QList<QQuickItem *> items = treeItems(root, Walk::VisibleOnly);
    for (QQuickItem *item : items) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        // The match is exact, case included; an item without an accessible interface is passed
        // over.
        if (iface != nullptr && iface->text(QAccessible::Name) == name) {
            found.append(item);
        }
    }
    return found;
}

} // namespace quillar::test
