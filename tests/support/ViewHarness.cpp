#include "ViewHarness.h"

#include <QAccessible>

namespace quillar::test {

namespace {
// Walks the visual tree: items made by views and repeaters have no QObject
// parent, so findChildren() would miss them.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (!item->isVisible()) {
        return;
    }
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    if (iface != nullptr && iface->text(QAccessible::Name) == name) {
        found.append(item);
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        collect(child, name, found);
    }
}
} // namespace

QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (root != nullptr) {
        collect(root, name, found);
    }
    return found;
}

} // namespace quillar::test
