#include "platform/ScreenSaverInhibitor.h"

#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

namespace quillar {

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QString applicationName, QObject *parent)
    : ScreenSaverInhibitor(std::move(applicationName), QDBusConnection::sessionBus(), parent)
{}

ScreenSaverInhibitor::ScreenSaverInhibitor(QString applicationName, const QDBusConnection &bus,
                                           QObject *parent)
    : WakeLock(parent), m_applicationName(std::move(applicationName)), m_bus(bus)
{}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    if (m_cookie) {
        sendUnInhibit(*m_cookie);
    }
    // A pending Inhibit is left behind: its cookie ends with this connection's client when the
    // application quits, and the desktop also drops it when the process goes.
}

void ScreenSaverInhibitor::engage(const QString &reason)
{
    m_wanted = true;
    m_reason = reason;
    if (m_cookie || m_pending != nullptr) {
        return;
    }
    if (!m_bus.isConnected()) {
        qCDebug(lcPlatform) << "No session bus: the display is not kept awake";
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << m_applicationName << m_reason;
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this,
            &ScreenSaverInhibitor::onInhibitReply);
}

void ScreenSaverInhibitor::disengage()
{
    m_wanted = false;
    if (m_cookie) {
        sendUnInhibit(*std::exchange(m_cookie, std::nullopt));
        Q_EMIT heldChanged(false);
    }
    // An Inhibit still in flight is undone when its reply comes.
}

void ScreenSaverInhibitor::onInhibitReply(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    if (watcher != m_pending) {
        return;
    }
    m_pending = nullptr;
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        // Usually no screen saver service on this desktop: nothing to keep awake with.
        qCDebug(lcPlatform) << "The screen saver could not be inhibited:" << reply.error().name();
        return;
    }
    const uint cookie = reply.value();
    if (!m_wanted) {
        // Released while the call was on its way.
        sendUnInhibit(cookie);
        return;
    }
    m_cookie = cookie;
    Q_EMIT heldChanged(true);
}

void ScreenSaverInhibitor::sendUnInhibit(uint cookie)
{
    if (!m_bus.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    // Nobody waits for the reply; a failure only means the inhibition is already gone.
    m_bus.asyncCall(call);
}

} // namespace quillar
