#include "app/ScreenCover.h"

#include <QTimer>

namespace quillar {

ScreenCover::ScreenCover(QObject *parent) : QObject(parent) {}

void ScreenCover::setCovered(bool covered)
{
    update(covered, m_moving);
}

void ScreenCover::setMoving(bool moving)
{
    update(m_covered, moving);
}

void ScreenCover::update(bool covered, bool moving)
{
    const bool wasHidden = hidden();
    const bool coveredChange = covered != m_covered;
    const bool movingChange = moving != m_moving;
    m_covered = covered;
    m_moving = moving;
    if (coveredChange) {
        emit coveredChanged();
    }
    if (movingChange) {
        emit movingChanged();
    }
    if (wasHidden != hidden()) {
        emit hiddenChanged();
        if (hidden()) {
            // Once the change has reached the scene, and before the player's own memory grows
            // (its decoders and buffers fill in its first seconds): the peak stays lower so.
            QTimer::singleShot(0, this, &ScreenCover::releaseUnderneath);
        }
    }
}

void ScreenCover::setWindow(QQuickWindow *window)
{
    if (m_window == window) {
        return;
    }
    m_window = window;
    emit windowChanged();
}

void ScreenCover::releaseUnderneath()
{
    if (hidden() && m_window) {
        m_window->releaseResources();
        ++m_releases;
    }
}

} // namespace quillar
