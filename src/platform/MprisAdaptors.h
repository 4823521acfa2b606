/*
 * Puts the application on D-Bus as two MPRIS interfaces, each an adaptor that MprisService creates
 * on one shared exported object. Desktop reads arrive as property getters and desktop commands as
 * slots; facts that never change here are answered inline. QtDBus does not announce property
 * changes by itself, so MprisService builds the PropertiesChanged signal and takes its values from
 * the player adaptor's value().
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace quillar {

class MprisService;
class MprisPlayer;

// org.mpris.MediaPlayer2: the application.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    // QtDBus finds adaptors as children of the object being registered, so `exported` has to be
    // the very object MprisService registers, not the service itself.
    MprisRootAdaptor(MprisService *service, QObject *exported);

    [[nodiscard]] bool canQuit() const { return true; }
    [[nodiscard]] bool canRaise() const { return true; }
    // MprisService creates only the root and player adaptors, so there is no track list interface
    // to announce.
    [[nodiscard]] bool hasTrackList() const { return false; }
    [[nodiscard]] QString identity() const { return QStringLiteral("Quillar"); }
    [[nodiscard]] QString desktopEntry() const;
    // Empty, like supportedMimeTypes(): the desktop is told of no kind of address it could hand to
    // OpenUri.
    [[nodiscard]] QStringList supportedUriSchemes() const { return {}; }
    [[nodiscard]] QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    MprisService *m_service;
};

// org.mpris.MediaPlayer2.Player: the player attached last, or a stopped player without one.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    MprisPlayerAdaptor(MprisService *service, QObject *exported);

    [[nodiscard]] QString playbackStatus() const;
    // Also read for MinimumRate and MaximumRate, so a client sees a range of 1.0 to 1.0, which
    // leaves it no other speed to offer.
    [[nodiscard]] double rate() const { return 1.0; }
    void setRate(double) {} // playback runs at normal speed only
    [[nodiscard]] QVariantMap metadata() const;
    [[nodiscard]] double volume() const;
    void setVolume(double volume);
    [[nodiscard]] qlonglong position() const;
    [[nodiscard]] bool canGoNext() const;
    [[nodiscard]] bool canGoPrevious() const;
    [[nodiscard]] bool canPlay() const;
    [[nodiscard]] bool canPause() const;
    [[nodiscard]] bool canSeek() const;
    [[nodiscard]] bool canControl() const { return true; }

    // The value of a property by its D-Bus name, for PropertiesChanged.
    [[nodiscard]] QVariant value(const QString &property) const;

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position);
    void OpenUri(const QString &Uri);

Q_SIGNALS:
    // MprisService::setCurrent() connects the shown player's seeked() to this signal, and QtDBus
    // relays it to the bus while the object is registered. It is needed because Position is never
    // part of PropertiesChanged.
    void Seeked(qlonglong Position);

private:
    [[nodiscard]] MprisPlayer *player() const;
    MprisService *m_service;
};

} // namespace quillar
