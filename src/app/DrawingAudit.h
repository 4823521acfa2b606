#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

class QQuickItem;
class QQuickWindow;

namespace quillar {

// For looking at the app (scripts/screenshot with QUILLAR_SCREENSHOT_AUDIT): every half second,
// lists on standard error each item now showing in the window that Qt Quick's software renderer
// does not draw as the OpenGL one does: shader effects (Qt5Compat's graphical effects among
// them), items drawn through a layer with an effect (the Material style's elevation shadows),
// clips under a rotation (drawn by their bounding rectangle), and the Material style's ripple
// (clipped to its rounded shape only with OpenGL). Each item is listed once, when it first shows.
// Started only when QUILLAR_DRAWING_AUDIT is set.
class DrawingAudit : public QObject
{
    Q_OBJECT
public:
    // Starts the audit of `window` when the environment asks for it.
    static void startIfAsked(QQuickWindow *window);

    explicit DrawingAudit(QQuickWindow *window);

    // What is not drawn alike among the items showing in `root` and below, one line each:
    // kind, type, the app's view it is part of, name, place in the window.
    static QStringList findings(QQuickItem *root);

private:
    void audit();

    QPointer<QQuickWindow> m_window;
    QTimer m_timer;
    QSet<QString> m_reported;
};

} // namespace quillar
