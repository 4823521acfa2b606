/*
 * Answers the two MPRIS D-Bus interfaces: the root one raises or quits the app, the player one
 * reports and controls playback. The player getters read from whichever player MprisService gives
 * as current, and fall back to stopped, zero or false when there is none. Commands do not change
 * the player directly: they emit its request signals, and what is connected to those carries them
 * out. No playback state is kept here.
 */
#include "platform/MprisAdaptors.h"

#include "platform/MprisPlayer.h"
#include "platform/MprisService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QWindow>

namespace quillar {

namespace {
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
} // namespace

// --- org.mpris.MediaPlayer2 ---

MprisRootAdaptor::MprisRootAdaptor(MprisService *service, QObject *exported)
    : QDBusAbstractAdaptor(exported), m_service(service)
{}

QString MprisRootAdaptor::desktopEntry() const
{
    return MprisService::desktopEntry();
}

void MprisRootAdaptor::Raise()
{
    // The application's main window: the largest visible top-level window (helper windows
    // are small).
    QWindow *main = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Compares areas in pixels: a visible 1280x720 window (921600) wins over a 300x200 one
        // (60000). With equal areas the first one found stays. If no window is visible, nothing is
        // raised.
        if (window->isVisible() && (main == nullptr || window->width() * window->height() >
                                                           main->width() * main->height())) {
            main = window;
        }
    }
    if (main != nullptr) {
        main->raise();
        main->requestActivate();
    }
}

void MprisRootAdaptor::Quit()
{
    // Queued, so the reply to this call still goes out; the launcher stops playback on quit.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

// --- org.mpris.MediaPlayer2.Player ---

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service, QObject *exported)
    : QDBusAbstractAdaptor(exported), m_service(service)
{}

// Null when there is no current player, so callers check it before use. It is asked for again in
// each call and not stored, so a change of player needs no update here.
MprisPlayer *MprisPlayerAdaptor::player() const
{
    return m_service->current();
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    const MprisPlayer *p = player();
    return p != nullptr ? p->statusText() : QStringLiteral("Stopped");
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    const MprisPlayer *p = player();
    QVariantMap map;
    // The track id is sent as a D-Bus object path, which may not be empty, so a missing player or
    // an empty id gives the NoTrack path.
    const QString trackId =
        p != nullptr && !p->metadata().trackId.isEmpty() ? p->metadata().trackId : kNoTrack;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId)));
    if (p == nullptr) {
        return map;
    }
    const MprisMetadata &m = p->metadata();
    if (!m.title.isEmpty()) {
        map.insert(QStringLiteral("xesam:title"), m.title);
    }
    if (!m.album.isEmpty()) {
        map.insert(QStringLiteral("xesam:album"), m.album);
    }
    if (!m.artUrl.isEmpty()) {
        map.insert(QStringLiteral("mpris:artUrl"), m.artUrl);
    }
    // A length of zero or less is left out of the map, so clients do not see an item of no
    // duration.
    if (m.lengthUs > 0) {
        map.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(m.lengthUs));
    }
    return map;
}

double MprisPlayerAdaptor::volume() const
{
    const MprisPlayer *p = player();
    return p != nullptr ? p->volume() : 0.0;
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    if (MprisPlayer *p = player()) {
        // Only asks for the change; volume() goes on reporting what the player holds. Values are
        // clamped first: 1.7 is requested as 1.0 and -0.2 as 0.0.
        Q_EMIT p->volumeRequested(qBound(0.0, volume, 1.0));
    }
}

qlonglong MprisPlayerAdaptor::position() const
{
    const MprisPlayer *p = player();
    return p != nullptr ? p->positionUs() : 0;
}

bool MprisPlayerAdaptor::canGoNext() const
{
    const MprisPlayer *p = player();
    return p != nullptr && p->canGoNext();
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    const MprisPlayer *p = player();
    return p != nullptr && p->canGoPrevious();
}

bool MprisPlayerAdaptor::canPlay() const
{
    const MprisPlayer *p = player();
    return p != nullptr && p->canPlay();
}

bool MprisPlayerAdaptor::canPause() const
{
    const MprisPlayer *p = player();
    return p != nullptr && p->canPause();
}

bool MprisPlayerAdaptor::canSeek() const
{
    const MprisPlayer *p = player();
    return p != nullptr && p->canSeek();
}

// Reads a property by its D-Bus name through the meta-object, so the result comes from the same
// getter a D-Bus client reaches. An unknown name gives an invalid QVariant.
QVariant MprisPlayerAdaptor::value(const QString &property) const
{
    const QByteArray name = property.toLatin1();
    const int index = metaObject()->indexOfProperty(name.constData());
    if (index < 0) {
        return {};
    }
    return metaObject()->property(index).read(this);
}

// Commands are ignored where the matching Can* property is false, as MPRIS asks.

void MprisPlayerAdaptor::Next()
{
    if (MprisPlayer *p = player(); p != nullptr && p->canGoNext()) {
        Q_EMIT p->nextRequested();
    }
}

void MprisPlayerAdaptor::Previous()
{
    if (MprisPlayer *p = player(); p != nullptr && p->canGoPrevious()) {
        Q_EMIT p->previousRequested();
    }
}

void MprisPlayerAdaptor::Pause()
{
    if (MprisPlayer *p = player(); p != nullptr && p->canPause()) {
        Q_EMIT p->pauseRequested();
    }
}

void MprisPlayerAdaptor::PlayPause()
{
    // Depends on canPause() alone, also when the call would resume playback.
    if (MprisPlayer *p = player(); p != nullptr && p->canPause()) {
        Q_EMIT p->playPauseRequested();
    }
}

void MprisPlayerAdaptor::Stop()
{
    // MPRIS has no Can* property for stopping, so a current player is the only condition.
    if (MprisPlayer *p = player()) {
        Q_EMIT p->stopRequested();
    }
}

void MprisPlayerAdaptor::Play()
{
    if (MprisPlayer *p = player(); p != nullptr && p->canPlay()) {
        Q_EMIT p->playRequested();
    }
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    if (MprisPlayer *p = player(); p != nullptr && p->canSeek()) {
        // The offset is relative and may be negative. It is passed on unchanged, with no check
        // against the item's length.
        Q_EMIT p->seekRequested(Offset);
    }
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    MprisPlayer *p = player();
    if (p == nullptr || !p->canSeek()) {
        return;
    }
    // A position for another item, or outside this one, is ignored.
    const MprisMetadata &m = p->metadata();
    // The upper limit applies only when the length is known. With lengthUs at 60000000, position
    // 60000000 is accepted and 60000001 ignored; with lengthUs at 0, any position from 0 up
    // passes. The id check drops a request made for an item that has since been replaced.
    if (TrackId.path() != m.trackId || Position < 0 || (m.lengthUs > 0 && Position > m.lengthUs)) {
        return;
    }
    Q_EMIT p->setPositionRequested(TrackId.path(), Position);
}

void MprisPlayerAdaptor::OpenUri(const QString &Uri)
{
    Q_UNUSED(Uri) // no URI schemes are supported: the catalogue is browsed in the app
}

} // namespace quillar
