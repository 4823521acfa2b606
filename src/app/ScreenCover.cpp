#include "app/ScreenCover.h"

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
    }
}

} // namespace quillar
