#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QTimer;

namespace quillar {

// Whether the screen on top of the navigation stack hides the whole window (a player), for what
// lies under it: the window frame's background is not drawn then, and the pages under it give
// back their pictures (NetworkImage) until they are about to show again.
//
// The navigation stack keeps `covered` and `moving` up to date and closes screens through
// close(): a covering screen is closed only once the pictures of the page under it are back
// (loaded again from the disk cache, or after timings().picturesReturn at most), so the page
// shows whole as soon as it shows.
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
    // Pictures that are not shown are given back now.
    Q_PROPERTY(bool picturesHeld READ picturesHeld NOTIFY picturesHeldChanged)

public:
    explicit ScreenCover(QObject *parent = nullptr);

    [[nodiscard]] bool covered() const { return m_covered; }
    void setCovered(bool covered);
    [[nodiscard]] bool moving() const { return m_moving; }
    void setMoving(bool moving);
    [[nodiscard]] bool hidden() const { return m_covered && !m_moving; }
    [[nodiscard]] bool picturesHeld() const { return m_covered && !m_revealing; }

    // Closes `screen` on `stack` by calling the stack's popScreen(screen): at once, unless
    // pictures are held back under it; then once they have been asked for again and have
    // arrived (or after timings().picturesReturn).
    Q_INVOKABLE void close(QQuickItem *stack, QQuickItem *screen);

signals:
    void coveredChanged();
    void movingChanged();
    void hiddenChanged();
    void picturesHeldChanged();

private:
    void update(bool covered, bool moving, bool revealing);
    void checkReturned();
    void finishClose();

    bool m_covered = false;
    bool m_moving = false;
    bool m_revealing = false;
    QPointer<QQuickItem> m_stack;
    QPointer<QQuickItem> m_screen;
    QTimer *m_poll = nullptr;
    QElapsedTimer m_revealStarted;
};

} // namespace quillar
