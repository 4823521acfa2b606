/*
 * Publishes the most recently attached player on the session bus and follows it as players come
 * and go. Attaching exports the object and then asks for the bus name; the reply comes later
 * through the event loop, so players may leave or return in between. m_players keeps the order of
 * attachment, and its last entry is handed to setCurrent(), which moves the signal connections to
 * it. When the list runs empty, the object and the name are both given up, and the next attach
 * starts again from the beginning.
 */
#include "platform/MprisService.h"

#include "platform/Log.h"
#include "platform/MprisAdaptors.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <utility>

namespace quillar {

const QString MprisService::kBaseName = QStringLiteral("org.mpris.MediaPlayer2.quillar");
const QString MprisService::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// RequestName: fail at once instead of queueing behind another owner.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
// A reply code, unrelated to kDoNotQueue, which is a request flag with the same number.
constexpr uint kAlreadyOwner = 4;

// A QPointer, so instance() gives null once the installed service has been destroyed.
QPointer<MprisService> &installed()
{
    static QPointer<MprisService> service;
    return service;
}

// Every property of the player interface that can change.
const QStringList &changingProperties()
{
    // Rate, its two limits and CanControl are constant, and Position is read on demand, so none of
    // them belongs here. A new property that can change must be added, or switching players would
    // leave its old value on the desktop.
    static const QStringList names{
        QStringLiteral("PlaybackStatus"), QStringLiteral("Metadata"),
        QStringLiteral("Volume"),         QStringLiteral("CanGoNext"),
        QStringLiteral("CanGoPrevious"),  QStringLiteral("CanPlay"),
        QStringLiteral("CanPause"),       QStringLiteral("CanSeek"),
    };
    return names;
}

} // namespace

MprisService::MprisService(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_exported(new QObject(this))
{
    // Both adaptors must exist before attach() registers m_exported. They belong to that object,
    // which in turn is a child of the service.
    new MprisRootAdaptor(this, m_exported);
    m_playerAdaptor = new MprisPlayerAdaptor(this, m_exported);
}

MprisService::~MprisService()
{
    // Players can outlive the service, so their signals are cut off first. releaseName() then
    // unregisters the object while m_exported still exists; QObject's destructor deletes it
    // afterwards.
    for (const QMetaObject::Connection &c : std::as_const(m_currentConnections)) {
        disconnect(c);
    }
    m_players.clear();
    releaseName();
}

MprisService *MprisService::instance()
{
    return installed().data();
}

void MprisService::setInstance(MprisService *service)
{
    installed() = service;
}

QString MprisService::desktopEntry()
{
    const QString name = QGuiApplication::desktopFileName();
    return name.isEmpty() ? QStringLiteral("io.github.quillar.Quillar") : name;
}

MprisPlayer *MprisService::current() const
{
    return m_current.data();
}

void MprisService::attach(MprisPlayer *player)
{
    if (player == nullptr) {
        return;
    }
    prune();
    // Attaching a player again moves it to the end instead of listing it twice: with A, B
    // attached, attach(A) gives B, A and shows A.
    m_players.removeAll(QPointer<MprisPlayer>(player));
    m_players.append(player);
    // Removes the connection of an earlier attach, so that the destruction of a player attached
    // twice is handled once.
    disconnect(player, &QObject::destroyed, this, nullptr);
    connect(player, &QObject::destroyed, this, [this] {
        // The pointer is already null here: drop it and show the player attached before it.
        prune();
        setCurrent(m_players.isEmpty() ? nullptr : m_players.last().data());
        if (m_players.isEmpty()) {
            releaseName();
        }
    });
    // On a first attach this sends nothing, as the object is not registered yet; on later ones it
    // tells the desktop about the switch.
    setCurrent(player);

    if (!m_bus.isConnected()) {
        return;
    }
    // The object is exported before the name is requested, so a client that sees the name appear
    // finds the object behind it. After a failure the next attach tries again.
    if (!m_objectRegistered) {
        m_objectRegistered =
            m_bus.registerObject(kObjectPath, m_exported, QDBusConnection::ExportAdaptors);
        if (!m_objectRegistered) {
            qCWarning(lcPlatform) << "The media controls could not be exported:"
                                  << m_bus.lastError().message();
            return;
        }
    }
    // While a request is under way no second one is sent, even if all players left and a new one
    // came: the pending reply then serves the new player.
    if (m_name.isEmpty() && !m_requesting) {
        requestName(kBaseName);
    }
}

void MprisService::detach(MprisPlayer *player)
{
    if (player != nullptr) {
        disconnect(player, &QObject::destroyed, this, nullptr);
    }
    m_players.removeAll(QPointer<MprisPlayer>(player));
    prune();
    // Detaching a player that is not shown changes nothing on the desktop: with A, B attached,
    // detach(A) leaves B last, and setCurrent(B) returns at once.
    setCurrent(m_players.isEmpty() ? nullptr : m_players.last().data());
    if (m_players.isEmpty()) {
        releaseName();
    }
}

void MprisService::prune()
{
    m_players.removeAll(QPointer<MprisPlayer>());
}

void MprisService::setCurrent(MprisPlayer *player)
{
    if (m_current == player) {
        return;
    }
    for (const QMetaObject::Connection &c : std::as_const(m_currentConnections)) {
        disconnect(c);
    }
    m_currentConnections.clear();
    m_current = player;
    if (player != nullptr) {
        auto *adaptor = static_cast<MprisPlayerAdaptor *>(m_playerAdaptor);
        m_currentConnections = {
            connect(player, &MprisPlayer::changed, this, &MprisService::sendPropertiesChanged),
            connect(player, &MprisPlayer::seeked, adaptor, &MprisPlayerAdaptor::Seeked),
        };
    }
    // Another player (or none) is shown: everything may differ.
    sendPropertiesChanged(changingProperties());
}

void MprisService::sendPropertiesChanged(const QStringList &properties)
{
    if (!m_objectRegistered || !m_bus.isConnected()) {
        return;
    }
    const auto *adaptor = static_cast<MprisPlayerAdaptor *>(m_playerAdaptor);
    QVariantMap changed;
    for (const QString &name : properties) {
        // Read through the adaptor, so the signal carries the same values as a direct property
        // read.
        changed.insert(name, adaptor->value(name));
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument lists properties whose values the client would have to fetch; it is empty
    // because the values are sent along.
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

void MprisService::requestName(const QString &name)
{
    m_requesting = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                       QStringLiteral("RequestName"));
    call << name << kDoNotQueue;
    // The watcher is a child of the service, so a reply that arrives after the service is gone is
    // dropped with it.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, name](QDBusPendingCallWatcher *w) { onNameReply(w, name); });
}

void MprisService::onNameReply(QDBusPendingCallWatcher *watcher, const QString &name)
{
    watcher->deleteLater();
    m_requesting = false;
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        qCWarning(lcPlatform) << "The media controls' bus name was refused:"
                              << reply.error().message();
        return;
    }
    const uint result = reply.value();
    if (result != kPrimaryOwner && result != kAlreadyOwner) {
        // Only the base name has a fallback: process 4242 then asks for
        // org.mpris.MediaPlayer2.quillar.instance4242. If that is taken too, m_name stays empty
        // and the next attach begins with the base name again.
        if (name == kBaseName) {
            // Another Quillar is running: this one takes an instance name, as MPRIS allows.
            requestName(kBaseName + QStringLiteral(".instance") +
                        QString::number(QCoreApplication::applicationPid()));
        } else {
            qCWarning(lcPlatform) << "The media controls' bus name is taken:" << name;
        }
        return;
    }
    // Set before the check below, because releaseName() gives a name back only when m_name holds
    // one.
    m_name = name;
    if (m_players.isEmpty()) {
        // The last player went while the name was on its way.
        releaseName();
        return;
    }
    Q_EMIT serviceNameChanged(m_name);
}

void MprisService::releaseName()
{
    // Done even without a name, since the object may be exported while the name is still pending
    // or after it was refused.
    if (m_objectRegistered && m_bus.isConnected()) {
        m_bus.unregisterObject(kObjectPath);
    }
    m_objectRegistered = false;
    if (m_name.isEmpty()) {
        return;
    }
    // Emptied before the signal below, so a listener that asks serviceName() already gets an empty
    // string.
    const QString name = std::exchange(m_name, QString());
    if (m_bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                           QStringLiteral("ReleaseName"));
        call << name;
        m_bus.asyncCall(call);
    }
    Q_EMIT serviceNameChanged(QString());
}

} // namespace quillar
