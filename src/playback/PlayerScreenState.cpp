#include "playback/PlayerScreenState.h"

#include "app/DesktopFullscreen.h"
#include "platform/Log.h"
#include "platform/Navigator.h"
#include "platform/Timings.h"
#include "platform/WindowControl.h"
#include "playback/PlaybackSession.h"
#include "playback/PlayerEngineFactory.h"
#include "service/Api.h"
#include "service/Errors.h"

#include <memory>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QQmlEngine>
#include <utility>

namespace quillar {

namespace {

const QString kOpenFailed = QStringLiteral("The source could not be opened. Please retry.");
const QString kDidNotStart =
    QStringLiteral("The source did not start within 35 seconds. Retry or choose another source.");
const QString kUnableToPlay = QStringLiteral("Unable to play this source. ");
const QString kGaveUp = QStringLiteral("The original stream took too long to prepare.");

// Where an engine's open and its time limit meet: whichever settles first decides. Held by a
// shared pointer so the open can finish after the waiting side has gone.
class OpenRace : public QObject
{
    Q_OBJECT
public:
    bool isSettled() const { return m_settled; }
    bool failed() const { return m_failed; }
    void settle(bool failed)
    {
        if (m_settled) {
            return;
        }
        m_settled = true;
        m_failed = failed;
        Q_EMIT settled();
    }
Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    bool m_failed = false;
};

QCoro::Task<> runOpen(QCoro::Task<> open, std::shared_ptr<OpenRace> race)
{
    try {
        co_await std::move(open);
        race->settle(false);
    } catch (const std::exception &e) {
        qCWarning(lcPlayback) << "Opening the source failed:" << maskStreamUrls(errorText(e));
        race->settle(true);
    }
}

// Releases an engine that nobody shows any more and deletes it once the release has finished;
// nothing waits for it.
QCoro::Task<> releaseAndDelete(QPointer<PlayerEngine> engine)
{
    if (!engine) {
        co_return;
    }
    try {
        co_await engine->release();
    } catch (const std::exception &e) {
        qCWarning(lcPlayback) << "Releasing the player failed:" << e.what();
    }
    if (engine) {
        engine->deleteLater();
    }
}

} // namespace

NativeExoPlayerScreenState::NativeExoPlayerScreenState(QObject *parent)
    : QObject(parent), m_status(QStringLiteral("Preparing original stream…"))
{
    m_startTimer.setObjectName(QStringLiteral("start-watchdog"));
    m_startTimer.setSingleShot(true);
    m_stallTimer.setObjectName(QStringLiteral("stall-check"));
    m_stallTimer.setSingleShot(true);
    m_countdownTimer.setObjectName(QStringLiteral("next-episode-countdown"));
    connect(&m_startTimer, &QTimer::timeout, this, &NativeExoPlayerScreenState::onStartTimeout);
    connect(&m_stallTimer, &QTimer::timeout, this, &NativeExoPlayerScreenState::onStallCheck);
    connect(&m_countdownTimer, &QTimer::timeout, this, &NativeExoPlayerScreenState::countdownTick);
}

NativeExoPlayerScreenState::~NativeExoPlayerScreenState()
{
    m_countdownTimer.stop();
    m_startTimer.stop();
    m_stallTimer.stop();
    dropSubscriptions();
    releaseDetached(std::exchange(m_player, nullptr));
}

// --- parameters ---

void NativeExoPlayerScreenState::setContentId(qint64 id)
{
    if (m_contentId != id) {
        m_contentId = id;
        Q_EMIT parametersChanged();
    }
}

void NativeExoPlayerScreenState::setContentType(const QString &type)
{
    if (m_contentType != type) {
        m_contentType = type;
        Q_EMIT parametersChanged();
    }
}

void NativeExoPlayerScreenState::setStreamUrl(const QString &url)
{
    if (m_streamUrl != url) {
        m_streamUrl = url;
        Q_EMIT parametersChanged();
    }
}

void NativeExoPlayerScreenState::setEpisodes(const QVariantList &episodes)
{
    m_episodes = episodeQueueFromVariant(episodes);
    Q_EMIT parametersChanged();
    Q_EMIT changed();
}

void NativeExoPlayerScreenState::setEpisodeIndex(int index)
{
    if (m_episodeIndex != index) {
        m_episodeIndex = index;
        Q_EMIT parametersChanged();
        Q_EMIT changed();
    }
}

// --- what the screen shows ---

QVariantList NativeExoPlayerScreenState::subtitlesForQml() const
{
    QVariantList out;
    for (const QJsonObject &subtitle : m_subtitles) {
        out.append(subtitle.toVariantMap());
    }
    return out;
}

QString NativeExoPlayerScreenState::countdownText() const
{
    return QStringLiteral("Next episode in ") + QString::number(m_countdown);
}

bool NativeExoPlayerScreenState::hasNextEpisode() const
{
    return m_episodeIndex >= 0 && m_episodeIndex + 1 < m_episodes.size();
}

bool NativeExoPlayerScreenState::hasPreviousEpisode() const
{
    return m_episodeIndex > 0;
}

void NativeExoPlayerScreenState::setStatus(const QString &status)
{
    m_status = status;
    Q_EMIT changed();
}

void NativeExoPlayerScreenState::setError(const QString &error)
{
    m_error = error;
    Q_EMIT changed();
}

QString NativeExoPlayerScreenState::url(const QString &text) const
{
    return absolutePlaybackUrl(text);
}

// --- negotiation ---

void NativeExoPlayerScreenState::begin()
{
    if (m_begun) {
        return;
    }
    m_begun = true;
    start();
}

QCoro::Task<> NativeExoPlayerScreenState::start()
{
    QPointer self(this);
    try {
        co_await negotiate();
    } catch (const std::exception &e) {
        if (self) {
            qCInfo(lcPlayback) << "Playback failed:" << maskStreamUrls(errorText(e));
            self->setError(errorText(e));
        }
    }
}

QCoro::Task<> NativeExoPlayerScreenState::negotiate()
{
    QPointer self(this);
    if (!m_streamUrl.isEmpty()) {
        // A live channel's address is ready: used as it is, with no session.
        co_await open(m_streamUrl, QJsonObject{});
        co_return;
    }

    const JsonFields body{
        {QStringLiteral("content_type"), m_contentType},
        {QStringLiteral("content_id"), QJsonValue(m_contentId)},
        {QStringLiteral("quality"), QStringLiteral("1080p")},
        {QStringLiteral("client_mode"), QStringLiteral("native")},
        {QStringLiteral("direct_play_supported"), true},
    };
    QJsonValue raw = co_await Api::post(QStringLiteral("/playback/sessions"), body);
    if (!self) {
        co_return;
    }
    PlaybackSessionReply reply = PlaybackSessionReply::read(raw);

    const int attempts = timings().pollAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!self) {
            co_return;
        }
        if (reply.ready) {
            co_await open(absolutePlaybackUrl(reply.playbackUrl), raw);
            co_return;
        }
        m_progress = reply.progress;
        setStatus(preparingStatus(m_progress));

        co_await QCoro::sleepFor(timings().pollInterval);
        if (!self) {
            co_return; // a closed screen sends no further poll
        }
        raw = co_await Api::get(QStringLiteral("/playback/sessions/") + reply.sessionId);
        if (!self) {
            co_return;
        }
        reply = PlaybackSessionReply::read(raw);
    }
    throw ApiError(kGaveUp);
}

QCoro::Task<> NativeExoPlayerScreenState::open(QString url, QJsonValue reply)
{
    m_playbackUrl = url;
    const PlaybackSessionReply read = PlaybackSessionReply::read(reply);
    if (read.hasSubtitles) {
        m_subtitles = read.subtitles;
    }
    Q_EMIT changed();
    co_await openDesktop(url);
}

void NativeExoPlayerScreenState::restartPlayback()
{
    restart();
}

QCoro::Task<> NativeExoPlayerScreenState::restart()
{
    QPointer self(this);
    m_error.clear();
    setStatus(QStringLiteral("Reopening the original source…"));
    if (self) {
        co_await start();
    }
}

void NativeExoPlayerScreenState::retry()
{
    if (m_playbackUrl.isEmpty()) {
        restartPlayback();
    } else {
        openDesktopDetached(m_playbackUrl);
    }
}

// --- the engine ---

QCoro::Task<> NativeExoPlayerScreenState::openDesktopDetached(QString url)
{
    QPointer self(this);
    try {
        co_await openDesktop(url);
    } catch (const std::exception &e) {
        if (self) {
            self->setError(errorText(e));
        }
    }
}

QCoro::Task<> NativeExoPlayerScreenState::openDesktop(QString url)
{
    QPointer self(this);
    // A later open supersedes this one until this one has made its engine.
    const int generation = ++m_openGeneration;

    m_audioTracks.clear();
    m_initialAudioId.clear();
    m_startTimer.stop();
    m_stallTimer.stop();
    dropSubscriptions();

    PlayerEngine *previous = std::exchange(m_player, nullptr);
    m_playerUrl.clear();
    m_error.clear();
    Q_EMIT changed(); // the overlay with the status line replaces the video

    if (previous != nullptr) {
        QPointer<PlayerEngine> old(previous);
        try {
            co_await previous->release();
        } catch (const std::exception &e) {
            qCWarning(lcPlayback) << "Releasing the player failed:" << e.what();
        }
        if (old) {
            old->deleteLater();
        }
    }
    if (!self || generation != m_openGeneration) {
        co_return;
    }

    // Every open puts the window in full screen.
    try {
        co_await setDesktopFullScreen(true);
    } catch (const std::exception &e) {
        qCWarning(lcPlayback) << "Full screen was refused:" << errorText(e);
    }
    if (!self || generation != m_openGeneration) {
        co_return;
    }

    PlayerEngine *engine = playerEngineFactory()(nullptr);
    if (engine == nullptr) {
        throw Error(QStringLiteral("The player could not be created."));
    }
    QQmlEngine::setObjectOwnership(engine, QQmlEngine::CppOwnership);
    m_player = engine;
    m_playerUrl = url;
    m_status.clear();
    Q_EMIT changed(); // the video view replaces the overlay

    m_subscriptions = {
        connect(engine, &PlayerEngine::errorOccurred, this,
                [this, engine](const QString &text) { onEngineError(engine, text); }),
        connect(engine, &PlayerEngine::completed, this,
                [this, engine] { onEngineCompleted(engine); }),
        connect(engine, &PlayerEngine::positionChanged, this,
                [this, engine] { onEnginePosition(engine); }),
    };

    m_startTimerEngine = engine;
    m_startTimer.start(timings().startWatchdog);

    QPointer<PlayerEngine> mine(engine);
    auto stillCurrent = [&self, &mine] { return self && mine && self->m_player == mine.data(); };

    if (m_softwareDecoder) {
        bool refused = false;
        try {
            co_await engine->setSoftwareDecoding();
        } catch (const std::exception &e) {
            qCWarning(lcPlayback) << "Software decoding was refused:" << errorText(e);
            refused = true;
        }
        if (refused) {
            if (stillCurrent()) {
                self->setError(kOpenFailed);
            }
            co_return;
        }
        if (!stillCurrent()) {
            co_return;
        }
    }

    const QUrl target(url);
    auto race = std::make_shared<OpenRace>();
    QCoro::Task<> opening = runOpen(engine->open(engineMediaUrl(engine, target), {}), race);
    if (!race->isSettled()) {
        // The engine is not stopped when the time runs out; the open may still finish later.
        QTimer::singleShot(timings().engineOpenTimeout, race.get(),
                           [r = race.get()] { r->settle(true); });
        co_await qCoro(race.get(), &OpenRace::settled);
    }
    if (race->failed() && stillCurrent()) {
        self->setError(kOpenFailed);
    }
}

void NativeExoPlayerScreenState::dropSubscriptions()
{
    for (const QMetaObject::Connection &c : std::as_const(m_subscriptions)) {
        disconnect(c);
    }
    m_subscriptions.clear();
}

void NativeExoPlayerScreenState::releaseDetached(PlayerEngine *engine)
{
    if (engine != nullptr) {
        releaseAndDelete(engine);
    }
}

void NativeExoPlayerScreenState::onStartTimeout()
{
    PlayerEngine *engine = m_startTimerEngine.data();
    if (engine == nullptr || engine != m_player) {
        return;
    }
    if (engine->position() == 0) {
        engine->pause();
        setError(kDidNotStart);
    }
}

void NativeExoPlayerScreenState::onEngineError(PlayerEngine *engine, const QString &text)
{
    if (engine != m_player) {
        return;
    }
    const QString masked = maskStreamUrls(text);
    if (needsDesktopSoftwareDecoder(masked) && !m_softwareDecoder) {
        qCInfo(lcPlayback) << "Hardware decoding failed; reopening with software decoding:"
                           << masked;
        m_softwareDecoder = true;
        openDesktopDetached(m_playerUrl);
        return;
    }
    m_stallTimer.stop();
    m_stallTimerEngine = engine;
    m_stallPosition = engine->position();
    m_stallText = masked;
    m_stallTimer.start(timings().stallCheck);
}

void NativeExoPlayerScreenState::onStallCheck()
{
    PlayerEngine *engine = m_stallTimerEngine.data();
    if (engine == nullptr || engine != m_player) {
        return;
    }
    if (engine->isPlaying() && engine->position() <= m_stallPosition && !engine->isCompleted()) {
        setError(kUnableToPlay + m_stallText);
    }
}

void NativeExoPlayerScreenState::onEnginePosition(PlayerEngine *engine)
{
    if (engine != m_player || !hasNextEpisode()) {
        return;
    }
    const double duration = engine->duration();
    if (duration <= 30) {
        return;
    }
    const double remaining = duration - engine->position();
    if (remaining > 10) {
        m_nextDismissed = false; // moved away from the end: the next episode is armed again
    } else if (remaining > 0 && remaining <= 5 && !m_nextDismissed) {
        scheduleNextEpisode();
    }
}

void NativeExoPlayerScreenState::onEngineCompleted(PlayerEngine *engine)
{
    if (engine == m_player && !m_nextDismissed) {
        scheduleNextEpisode();
    }
}

void NativeExoPlayerScreenState::togglePause()
{
    if (m_player != nullptr) {
        m_player->togglePause();
    }
}

// --- next episode ---

void NativeExoPlayerScreenState::scheduleNextEpisode()
{
    if (!hasNextEpisode() || m_countdownTimer.isActive()) {
        return;
    }
    m_countdown = timings().countdownStart;
    Q_EMIT changed();
    m_countdownTimer.start(timings().countdownTick);
}

void NativeExoPlayerScreenState::countdownTick()
{
    if (m_countdown > 1) {
        --m_countdown;
        Q_EMIT changed();
        return;
    }
    m_countdownTimer.stop();
    openEpisode(m_episodeIndex + 1);
}

void NativeExoPlayerScreenState::cancelNextEpisode()
{
    m_countdownTimer.stop();
    m_nextDismissed = true;
    m_countdown = 0;
    Q_EMIT changed();
}

void NativeExoPlayerScreenState::playNow()
{
    openEpisode(m_episodeIndex + 1);
}

void NativeExoPlayerScreenState::openEpisode(int index)
{
    if (index < 0 || index >= m_episodes.size()) {
        return;
    }
    cancelNextEpisode();
    if (m_player != nullptr) {
        m_player->pause();
    }
    Navigator *navigator = Navigator::instance();
    if (navigator == nullptr) {
        return;
    }
    // Replaced, not pushed: Back from the next episode returns to the screen below this one.
    // This screen may be gone once replace() returns.
    navigator->replace(this, QStringLiteral("NativeExoPlayerScreen"),
                       {{QStringLiteral("contentId"), m_episodes.at(index).id},
                        {QStringLiteral("contentType"), QStringLiteral("episode")},
                        {QStringLiteral("streamUrl"), QString()},
                        {QStringLiteral("episodes"), episodeQueueToVariant(m_episodes)},
                        {QStringLiteral("episodeIndex"), index}});
}

// --- leaving ---

QCoro::Task<> NativeExoPlayerScreenState::exitDesktopFullscreen()
{
    WindowControl *window = WindowControl::instance();
    if (window == nullptr) {
        co_return;
    }
    const bool fullScreen = co_await window->isFullScreen();
    if (fullScreen) {
        co_await setDesktopFullScreen(false);
    }
}

void NativeExoPlayerScreenState::back()
{
    goBack();
}

QCoro::Task<> NativeExoPlayerScreenState::goBack()
{
    QPointer self(this);
    try {
        co_await exitDesktopFullscreen();
    } catch (const std::exception &e) {
        qCWarning(lcPlayback) << "Leaving full screen failed:" << errorText(e);
    }
    if (self) {
        if (Navigator *navigator = Navigator::instance()) {
            navigator->pop(self);
        }
    }
}

} // namespace quillar

#include "PlayerScreenState.moc"
