/*
 * Counts the holders so that only the first acquire and the last release reach the platform hooks,
 * and remembers the installed lock weakly, so instance() gives null once it is destroyed.
 */
#include "platform/WakeLock.h"

#include <QPointer>

namespace quillar {

namespace {
QPointer<WakeLock> &current()
{
    static QPointer<WakeLock> lock;
    return lock;
}
} // namespace

WakeLock *WakeLock::instance()
{
    return current().data();
}

void WakeLock::acquire(const QString &reason)
{
    if (++m_holders == 1) {
        engage(reason);
    }
}

void WakeLock::release()
{
    // A release without a holder is ignored, so the count cannot go below zero.
    if (m_holders == 0) {
        return;
    }
    if (--m_holders == 0) {
        disengage();
    }
}

void WakeLock::setInstance(WakeLock *lock)
{
    current() = lock;
}

} // namespace quillar
