#pragma once

#include "platform/MprisPlayer.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>

class QDBusPendingCallWatcher;

namespace quillar {

// The application's MPRIS2 presence on the session bus ("org.mpris.MediaPlayer2.quillar", or
// that name with ".instance<pid>" when another Quillar holds it), so media keys and the
// desktop's media widget control the player. The name is held while at least one player is
// attached, and released when the last one goes; the player attached last is the one shown
// and controlled. Every call to the bus daemon is asynchronous.
class MprisService : public QObject
{
    Q_OBJECT

public:
    static const QString kBaseName;   // org.mpris.MediaPlayer2.quillar
    static const QString kObjectPath; // /org/mpris/MediaPlayer2

    explicit MprisService(const QDBusConnection &bus, QObject *parent = nullptr);
    // Releases the name if it is still held.
    ~MprisService() override;

    // The service the player screens use; none unless the launcher (or a test) installed one.
    static MprisService *instance();
    static void setInstance(MprisService *service);

    // Makes `player` the one the desktop sees; it is detached when destroyed.
    void attach(MprisPlayer *player);
    void detach(MprisPlayer *player);
    [[nodiscard]] MprisPlayer *current() const;

    // The bus name held; empty while none is (not yet granted, or released).
    [[nodiscard]] QString serviceName() const { return m_name; }

    // For the adaptors: the desktop's identity of the application.
    [[nodiscard]] static QString desktopEntry();

Q_SIGNALS:
    void serviceNameChanged(const QString &name);

private:
    void requestName(const QString &name);
    void onNameReply(QDBusPendingCallWatcher *watcher, const QString &name);
    void releaseName();
    void setCurrent(MprisPlayer *player);
    void sendPropertiesChanged(const QStringList &properties);
    void prune();

    QDBusConnection m_bus;
    QObject *m_exported = nullptr; // the object at kObjectPath carrying the two adaptors
    QObject *m_playerAdaptor = nullptr;
    QList<QPointer<MprisPlayer>> m_players;
    QPointer<MprisPlayer> m_current;
    QList<QMetaObject::Connection> m_currentConnections;
    bool m_objectRegistered = false;
    bool m_requesting = false;
    QString m_name;
};

} // namespace quillar
