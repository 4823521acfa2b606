#include "app/RepaintOnExpose.h"

#include <QEvent>
#include <QQuickWindow>
#include <QSGNode>
#include <QSGRendererInterface>

namespace quillar {

RepaintOnExpose *RepaintOnExpose::install(QQuickWindow *window)
{
    return new RepaintOnExpose(window);
}

RepaintOnExpose::RepaintOnExpose(QQuickWindow *window) : QQuickItem(window->contentItem())
{
    setObjectName(QStringLiteral("repaint-on-expose"));
    // It draws nothing, but has a node of its own: its place in the window's tree of nodes.
    setFlag(ItemHasContents, true);
    setEnabled(false);
    setSize(QSizeF(0, 0));
    window->installEventFilter(this);
}

bool RepaintOnExpose::eventFilter(QObject *watched, QEvent *event)
{
    // Seen before the window handles the expose: its render loop synchronises the scene for it
    // right away, and this item's update() is part of that synchronisation.
    if (event->type() == QEvent::Expose && watched == window()) {
        m_pending = true;
        update();
    }
    return QQuickItem::eventFilter(watched, event);
}

QSGNode *RepaintOnExpose::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data)
{
    QSGNode *node = oldNode != nullptr ? oldNode : new QSGNode;
    const bool software = window() != nullptr && window()->rendererInterface()->graphicsApi() ==
                                                     QSGRendererInterface::Software;
    if (m_pending && software && data != nullptr && data->transformNode != nullptr) {
        // The topmost node below the scene's root holds every item of the window. A change to it
        // that its subtree must follow has the software renderer visit every node below it again
        // and count each one changed over its whole area, so the next frame paints them all and
        // shows all they cover.
        QSGNode *top = data->transformNode;
        while (top->parent() != nullptr && top->parent()->type() != QSGNode::RootNodeType) {
            top = top->parent();
        }
        if (top->parent() != nullptr) {
            top->markDirty(QSGNode::DirtyForceUpdate);
            ++m_repaints;
        }
    }
    m_pending = false;
    return node;
}

} // namespace quillar
