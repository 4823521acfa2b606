#include "app/ScreenCover.h"

#include "platform/MemoryRelease.h"
#include "platform/Timings.h"

#include <QTimer>
#include <QVariant>

namespace quillar {

namespace {

// Image.Loading in QML.
constexpr int kImageLoading = 2;
// How often a close waiting for pictures looks again.
constexpr int kPollMs = 15;

// Whether any picture under `item` is still on its way.
bool picturesLoading(const QQuickItem *item)
{
    for (const QQuickItem *child : item->childItems()) {
        if (child->inherits("QQuickImage") && child->property("status").toInt() == kImageLoading) {
            return true;
        }
        if (picturesLoading(child)) {
            return true;
        }
    }
    return false;
}

} // namespace

ScreenCover::ScreenCover(QObject *parent) : QObject(parent) {}

void ScreenCover::setCovered(bool covered)
{
    // The covering screen has gone (or another took its place): a close in progress is over.
    update(covered, m_moving, covered && m_revealing);
}

void ScreenCover::setMoving(bool moving)
{
    update(m_covered, moving, m_revealing);
}

void ScreenCover::update(bool covered, bool moving, bool revealing)
{
    const bool wasHidden = hidden();
    const bool wasHeld = picturesHeld();
    const bool coveredChange = covered != m_covered;
    const bool movingChange = moving != m_moving;
    m_covered = covered;
    m_moving = moving;
    m_revealing = revealing;
    if (coveredChange) {
        emit coveredChanged();
    }
    if (movingChange) {
        emit movingChanged();
    }
    if (wasHidden != hidden()) {
        emit hiddenChanged();
    }
    if (wasHeld != picturesHeld()) {
        emit picturesHeldChanged();
        if (picturesHeld()) {
            // The pictures' textures go with the next frame; their memory goes back after it.
            memory::releaseFreedSoon();
        }
    }
}

void ScreenCover::close(QQuickItem *stack, QQuickItem *screen)
{
    if (stack == nullptr || screen == nullptr) {
        return;
    }
    m_stack = stack;
    m_screen = screen;
    if (!picturesHeld()) {
        finishClose();
        return;
    }
    // Ask for the pictures again while the page under the screen is still hidden.
    update(m_covered, m_moving, true);
    m_revealStarted.start();
    if (m_poll == nullptr) {
        m_poll = new QTimer(this);
        m_poll->setInterval(kPollMs);
        connect(m_poll, &QTimer::timeout, this, &ScreenCover::checkReturned);
    }
    m_poll->start();
}

void ScreenCover::checkReturned()
{
    bool loading = false;
    if (m_stack) {
        for (const QQuickItem *page : m_stack->childItems()) {
            if (page != m_screen && picturesLoading(page)) {
                loading = true;
                break;
            }
        }
    }
    const qint64 waited = m_revealStarted.elapsed();
    if (!loading || waited >= timings().picturesReturn.count() || !m_stack) {
        m_poll->stop();
        finishClose();
    }
}

void ScreenCover::finishClose()
{
    QPointer<QQuickItem> stack = m_stack;
    QPointer<QQuickItem> screen = m_screen;
    m_stack.clear();
    m_screen.clear();
    if (stack && screen) {
        QMetaObject::invokeMethod(stack, "popScreen",
                                  Q_ARG(QVariant, QVariant::fromValue(screen.data())));
    }
}

} // namespace quillar
