/*
 * Mirrors the current engine and request into an MPRIS player object and turns that object's
 * signals into engine or screen actions. Most changes go through refresh(), which first binds to
 * the screen's current engine and then publishes the whole state again; position reports take the
 * shorter path through onPosition(). Engine times are seconds and MPRIS times are microseconds,
 * converted by micros() and kMicro. onPosition() and seekTo() share m_lastPosition, which tells
 * normal progress from a jump.
 */
#include "playback/PlayerMediaControls.h"

#include "platform/MprisPlayer.h"
#include "platform/MprisService.h"
#include "playback/PlayerEngine.h"
#include "playback/PlayerScreenState.h"
#include "playback/PlayerVolume.h"

#include <cmath>

namespace quillar {

namespace {

constexpr double kMicro = 1e6;

// Rounds rather than truncates, so a product just below a whole number does not lose a
// microsecond: 12.5 s gives 12500000.
qint64 micros(double seconds)
{
    return static_cast<qint64>(std::llround(seconds * kMicro));
}

// The object path naming what a request plays (object paths allow [A-Za-z0-9_] only).
QString trackIdOf(const PlayerRequest &request)
{
    // Live requests carry the content id 0, so they share one fixed path instead of an item path.
    if (request.contentType == QLatin1String("live")) {
        return QStringLiteral("/io/github/quillar/Quillar/live");
    }
    // The id is decimal text, so a minus sign is the one character in it that a path refuses: -42
    // becomes "_42".
    QString id = request.contentIdText();
    id.replace(QLatin1Char('-'), QLatin1Char('_'));
    return QStringLiteral("/io/github/quillar/Quillar/item/") + id;
}

// Decides whether a poster address is published; an empty or local one fails the test and the
// artwork is left out.
bool isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("https://")) || text.startsWith(QLatin1String("http://"));
}

} // namespace

// The screen deletes this object at the start of its own destructor, so m_screen stays valid for
// this object's whole life.
PlayerMediaControls::PlayerMediaControls(PlayerScreenState *screen, MprisService *service)
    : QObject(screen), m_screen(screen), m_mpris(new MprisPlayer(this))
{
    // The screen emits changed() when it drops or replaces its engine, which is how refresh() gets
    // to see a new one.
    connect(screen, &PlayerScreenState::changed, this, &PlayerMediaControls::refresh);
    connect(screen, &PlayerScreenState::requestChanged, this, &PlayerMediaControls::refresh);

    connect(m_mpris, &MprisPlayer::playPauseRequested, screen, &PlayerScreenState::togglePause);
    // Does nothing while the engine is already playing, so a repeated play command cannot pause it
    // through togglePause().
    connect(m_mpris, &MprisPlayer::playRequested, this, [this] {
        if (PlayerEngine *e = engine(); e != nullptr && !e->isPlaying()) {
            // After the end, play/pause starts again from the beginning.
            e->isCompleted() ? e->togglePause() : e->play();
        }
    });
    // Stop pauses: the screen stays where it is, as a closed screen would surprise the user.
    for (auto request : {&MprisPlayer::pauseRequested, &MprisPlayer::stopRequested}) {
        connect(m_mpris, request, this, [this] {
            if (PlayerEngine *e = engine()) {
                e->pause();
            }
        });
    }
    connect(m_mpris, &MprisPlayer::nextRequested, this, &PlayerMediaControls::next);
    connect(m_mpris, &MprisPlayer::previousRequested, this, &PlayerMediaControls::previous);
    connect(m_mpris, &MprisPlayer::seekRequested, this, [this](qint64 offset) {
        PlayerEngine *e = engine();
        if (e == nullptr) {
            return;
        }
        // The offset is relative and may be negative: at 3 s, an offset of -10000000 gives max(0,
        // 3 - 10) = 0.
        const double target = std::max(0.0, e->position() + static_cast<double>(offset) / kMicro);
        // At 2690 s of 2700, an offset of 30 s gives 2720 and opens the next episode. With an
        // unknown duration or no next episode, the target goes to the engine as it is.
        if (e->duration() > 0 && target > e->duration() && m_screen->hasNextEpisode()) {
            next(); // past the end: as Next
            return;
        }
        seekTo(target);
    });
    connect(m_mpris, &MprisPlayer::setPositionRequested, this,
            [this](const QString &, qint64 position) {
                seekTo(static_cast<double>(position) / kMicro);
            });
    // MPRIS counts volume from 0 to 1 and the engine from 0 to 100, so 0.5 becomes 50. Without an
    // engine, nothing is remembered either.
    connect(m_mpris, &MprisPlayer::volumeRequested, this, [this](double volume) {
        if (PlayerEngine *e = engine()) {
            rememberPlayerVolume(volume * 100.0);
            e->setVolume(volume * 100.0);
        }
    });

    // Filled in before it is attached, so the service receives a player that already has its
    // metadata and status.
    refresh();
    if (service == nullptr) {
        service = MprisService::instance();
    }
    if (service != nullptr) {
        service->attach(m_mpris);
    }
}

// The engine can outlive this object, as the screen releases it only after deleting these
// controls, so its connections are cut here.
PlayerMediaControls::~PlayerMediaControls()
{
    for (const QMetaObject::Connection &c : std::as_const(m_engineConnections)) {
        disconnect(c);
    }
    // m_mpris is a child: the service lets it go when it is destroyed.
}

PlayerEngine *PlayerMediaControls::engine() const
{
    return m_engine.data();
}

// Called on every refresh(), so an unchanged engine returns early and its signals are not
// connected twice.
void PlayerMediaControls::followEngine(PlayerEngine *engine)
{
    if (m_engine == engine) {
        return;
    }
    for (const QMetaObject::Connection &c : std::as_const(m_engineConnections)) {
        disconnect(c);
    }
    m_engineConnections.clear();
    m_engine = engine;
    // Forgets the old engine's position; otherwise a new engine resuming at 600 s would look like
    // a seek.
    m_lastPosition = -1;
    if (engine == nullptr) {
        return;
    }
    m_engineConnections = {
        connect(engine, &PlayerEngine::playingChanged, this, &PlayerMediaControls::refresh),
        connect(engine, &PlayerEngine::completedChanged, this, &PlayerMediaControls::refresh),
        connect(engine, &PlayerEngine::durationChanged, this, &PlayerMediaControls::refresh),
        connect(engine, &PlayerEngine::volumeChanged, this, &PlayerMediaControls::refresh),
        connect(engine, &PlayerEngine::positionChanged, this, &PlayerMediaControls::onPosition),
        connect(engine, &QObject::destroyed, this, &PlayerMediaControls::refresh),
    };
}

void PlayerMediaControls::refresh()
{
    // Has to come before engine() is read, or the state of the previous engine would be published.
    followEngine(m_screen->player());
    const PlayerRequest &request = m_screen->request();
    const PlayerEngine *e = engine();

    MprisMetadata metadata;
    metadata.trackId = trackIdOf(request);
    metadata.title = request.title;
    if (metadata.title.isEmpty() && request.contentType == QLatin1String("live")) {
        metadata.title = tr("Live channel");
    }
    if (request.contentType == QLatin1String("episode")) {
        metadata.album = request.seriesName;
    }
    if (isWebAddress(request.posterUrl)) {
        metadata.artUrl = request.posterUrl;
    }
    const bool live = request.contentType == QLatin1String("live");
    // The length stays unset for live channels and until the engine knows its duration.
    if (e != nullptr && !live && e->duration() > 0) {
        metadata.lengthUs = micros(e->duration());
    }
    m_mpris->setMetadata(metadata);

    // Stopped means that there is no engine; an engine that is not playing counts as Paused.
    MprisPlayer::Status status = MprisPlayer::Status::Stopped;
    if (e != nullptr) {
        status = e->isPlaying() ? MprisPlayer::Status::Playing : MprisPlayer::Status::Paused;
    }
    m_mpris->setStatus(status);
    m_mpris->setCanPlay(e != nullptr);
    m_mpris->setCanPause(e != nullptr);
    m_mpris->setCanSeek(e != nullptr && !live && e->duration() > 0);
    m_mpris->setCanGoNext(m_screen->hasNextEpisode());
    m_mpris->setCanGoPrevious(m_screen->hasPreviousEpisode());
    // Without an engine the last volume is kept, while the position goes back to 0.
    if (e != nullptr) {
        m_mpris->setVolume(e->volume() / 100.0);
        m_mpris->setPositionUs(micros(e->position()));
    } else {
        m_mpris->setPositionUs(0);
    }
}

// After 10.0 s, a report of 10.25 only updates the position, while 15.0 or 4.0 differs by more
// than kSeekJump and is announced. The first report of an engine has nothing to be compared with.
void PlayerMediaControls::onPosition()
{
    const PlayerEngine *e = engine();
    if (e == nullptr) {
        return;
    }
    const double position = e->position();
    m_mpris->setPositionUs(micros(position));
    // The engine reports positions several times a second; a jump is a seek, made here or
    // elsewhere (the control bar, the keyboard), and the desktop is told of it.
    if (m_lastPosition >= 0 && std::abs(position - m_lastPosition) > kSeekJump) {
        m_mpris->announceSeek(micros(position));
    }
    m_lastPosition = position;
}

void PlayerMediaControls::seekTo(double seconds)
{
    PlayerEngine *e = engine();
    if (e == nullptr) {
        return;
    }
    e->seek(seconds);
    // Noting the target keeps onPosition() from announcing the same seek again when the engine
    // reports a position near it.
    m_lastPosition = seconds;
    m_mpris->announceSeek(micros(seconds));
}

void PlayerMediaControls::next()
{
    if (m_screen->hasNextEpisode()) {
        // This replaces the screen and may destroy this object with it, so no member may be used
        // after the call.
        m_screen->openEpisode(m_screen->request().episodeIndex + 1);
    }
}

void PlayerMediaControls::previous()
{
    if (m_screen->hasPreviousEpisode()) {
        m_screen->openEpisode(m_screen->request().episodeIndex - 1);
    }
}

} // namespace quillar
