#pragma once

#include "platform/WakeLock.h"

#include <optional>
#include <QDBusConnection>

class QDBusPendingCallWatcher;

namespace quillar {

// The wake lock of Linux desktops: the freedesktop screen saver service on the session bus
// ("org.freedesktop.ScreenSaver", Inhibit gives a cookie, UnInhibit with it ends the
// inhibition). Every call is asynchronous. Without a session bus, or without the service on
// it, nothing is kept awake and nothing is reported as an error; a later acquire() asks again.
class ScreenSaverInhibitor : public WakeLock
{
    Q_OBJECT

public:
    // `applicationName` is what the desktop shows as the application keeping the display on.
    explicit ScreenSaverInhibitor(QString applicationName, QObject *parent = nullptr);
    // On another connection (tests use a private bus).
    ScreenSaverInhibitor(QString applicationName, const QDBusConnection &bus,
                         QObject *parent = nullptr);
    // Ends an inhibition still held (without waiting for the reply).
    ~ScreenSaverInhibitor() override;

    [[nodiscard]] bool isHeld() const override { return m_cookie.has_value(); }

    // Whether an Inhibit call is waiting for its reply.
    [[nodiscard]] bool isRequestPending() const { return m_pending != nullptr; }

protected:
    void engage(const QString &reason) override;
    void disengage() override;

private:
    void onInhibitReply(QDBusPendingCallWatcher *watcher);
    void sendUnInhibit(uint cookie);

    QString m_applicationName;
    QDBusConnection m_bus;
    bool m_wanted = false;
    QString m_reason;
    std::optional<uint> m_cookie;
    QDBusPendingCallWatcher *m_pending = nullptr; // the Inhibit call in flight
};

} // namespace quillar
