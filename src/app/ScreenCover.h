#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// Whether the screen on top of the navigation stack hides the whole window (a player), for what
// lies under it: the window frame's background is not drawn then, so a playing video is the only
// full-window picture rasterised each frame.
//
// The navigation stack keeps `covered` and `moving` up to date; a screen says it hides the window
// with `coversWindow: true`.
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

public:
    explicit ScreenCover(QObject *parent = nullptr);

    [[nodiscard]] bool covered() const { return m_covered; }
    void setCovered(bool covered);
    [[nodiscard]] bool moving() const { return m_moving; }
    void setMoving(bool moving);
    [[nodiscard]] bool hidden() const { return m_covered && !m_moving; }

signals:
    void coveredChanged();
    void movingChanged();
    void hiddenChanged();

private:
    void update(bool covered, bool moving);

    bool m_covered = false;
    bool m_moving = false;
};

} // namespace quillar
