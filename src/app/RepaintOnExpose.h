#pragma once

#include <QQuickItem>

class QQuickWindow;

namespace quillar {

// Makes a window drawn by Qt Quick's software renderer paint its whole scene again after every
// expose: restored from minimized, uncovered by another window, moved, mapped again.
//
// The software renderer paints only the parts of the scene that changed since its last frame and
// hands only those to the window system. On its threaded render loop it also lets go of the
// window's pixels whenever the window stops being exposed, and an expose with nothing changed
// in the scene then paints and shows nothing: the window stays black, or keeps the pixels of the
// window that covered it, until something in it moves. (OpenGL draws every frame whole, and
// the software renderer's single-threaded loop shows its whole picture on each expose.)
//
// This item, an invisible child of the window's content item, marks the whole scene changed at
// the synchronisation that follows an expose, so that frame paints and shows every item.
class RepaintOnExpose : public QQuickItem
{
    Q_OBJECT
public:
    // Watches `window`'s exposes from a child of its content item, which owns it.
    static RepaintOnExpose *install(QQuickWindow *window);

    // How many times the whole scene was marked changed (render thread, or the GUI thread while
    // the scene is synchronised): for the tests.
    [[nodiscard]] int repaints() const { return m_repaints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    explicit RepaintOnExpose(QQuickWindow *window);

    // Set by an expose (GUI thread), taken by the next synchronisation (GUI thread blocked).
    bool m_pending = false;
    int m_repaints = 0;
};

} // namespace quillar
