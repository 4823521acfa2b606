#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// Whether the screen on top of the navigation stack hides the whole window (a player), for what
// lies under it: the window frame's background is not drawn then, so a playing video is the only
// full-window picture rasterised each frame.
//
// Once the window is hidden, the scene graph lets go of its cached pipelines and shader programs
// (QQuickWindow::releaseResources): those of the pages under the player are not drawn while it
// plays, and a software renderer keeps megabytes of compiled code for them. What is still shown
// gets its own again with the next frame, the pages theirs when they show again.
//
// The navigation stack keeps `covered`, `moving` and `window` up to date; a screen says it hides
// the window with `coversWindow: true`.
class ScreenCover : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The top screen hides the window (written by the navigation stack).
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY coveredChanged)
    // The stack is between two screens (written by the navigation stack).
    Q_PROPERTY(bool moving READ moving WRITE setMoving NOTIFY movingChanged)
    // Nothing under the top screen shows: covered and not moving.
    Q_PROPERTY(bool hidden READ hidden NOTIFY hiddenChanged)
    // The window the stack is in (written by the navigation stack).
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit ScreenCover(QObject *parent = nullptr);

    [[nodiscard]] bool covered() const { return m_covered; }
    void setCovered(bool covered);
    [[nodiscard]] bool moving() const { return m_moving; }
    void setMoving(bool moving);
    [[nodiscard]] bool hidden() const { return m_covered && !m_moving; }
    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    // Times the window was asked to let go of its cached graphics resources.
    [[nodiscard]] int releases() const { return m_releases; }

signals:
    void coveredChanged();
    void movingChanged();
    void hiddenChanged();
    void windowChanged();

private:
    void update(bool covered, bool moving);
    void releaseUnderneath();

    bool m_covered = false;
    bool m_moving = false;
    QPointer<QQuickWindow> m_window;
    int m_releases = 0;
};

} // namespace quillar
