/*
 * Shows queued texts one at a time. show() starts the chain only when nothing is on screen; from
 * then on the timer calls next() after each text, until an empty queue clears the current text and
 * ends the chain.
 */
#include "platform/MessageQueue.h"

#include "platform/Timings.h"

#include <QCoreApplication>

namespace quillar {

MessageQueue::MessageQueue(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageQueue::next);
}

MessageQueue *MessageQueue::instance()
{
    static auto *queue = new MessageQueue(QCoreApplication::instance());
    return queue;
}

void MessageQueue::show(const QString &text)
{
    m_queue.enqueue(text);
    if (!m_showing) {
        next();
    }
}

void MessageQueue::dismiss()
{
    if (m_showing) {
        // With an empty queue next() does not restart the timer, so left running it would fire
        // once more for nothing.
        m_timer.stop();
        next();
    }
}

void MessageQueue::next()
{
    if (m_queue.isEmpty()) {
        m_showing = false;
        m_current.clear();
    } else {
        m_showing = true;
        m_current = m_queue.dequeue();
        m_timer.start(timings().messageDuration);
    }
    emit currentChanged();
}

void showMessage(QObject * /*context*/, const QString &text)
{
    MessageQueue::instance()->show(text);
}

} // namespace quillar
