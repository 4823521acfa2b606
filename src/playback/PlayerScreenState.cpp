#include "playback/PlayerScreenState.h"

#include "app/DesktopFullscreen.h"
#include "platform/BenchLog.h"
#include "platform/Log.h"
#include "platform/MemoryRelease.h"
#include "platform/Navigator.h"
#include "platform/Timings.h"
#include "platform/WindowControl.h"
#include "playback/PlaybackWakeGuard.h"
#include "playback/PlayerControlsState.h"
#include "playback/PlayerEngineFactory.h"
#include "playback/PlayerMediaControls.h"
#include "playback/PlayerVolume.h"
#include "playback/TrackLanguageMemory.h"
#include "service/Errors.h"

#include <memory>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QQmlEngine>
#include <utility>

namespace quillar {

namespace {

const char *const kOpenFailed = QT_TRANSLATE_NOOP("quillar::PlayerScreenState",
                                                  "The source could not be opened. Please retry.");
const char *const kUnableToPlay =
    QT_TRANSLATE_NOOP("quillar::PlayerScreenState", "Unable to play this source. %1");
const char *const kReopening =
    QT_TRANSLATE_NOOP("quillar::PlayerScreenState", "Reopening the original source…");
const char *const kNotCreated =
    QT_TRANSLATE_NOOP("quillar::PlayerScreenState", "The player could not be created.");

// The end of an engine's open (true when it failed), for the screen to wait for with a time
// limit. Shared by the open and the waiting side, so the open can finish after the waiting side
// has gone.
using OpenOutcome = Completion<bool>;

QCoro::Task<> runOpen(QCoro::Task<> open, OpenOutcome outcome)
{
    try {
        co_await std::move(open);
        outcome.complete(false);
    } catch (const std::exception &e) {
        qCWarning(lcPlayback) << "Opening the source failed:" << maskStreamUrls(errorText(e));
        outcome.complete(true);
    }
}

} // namespace

PlayerScreenState::PlayerScreenState(QObject *parent) : QObject(parent)
{
    m_startTimer.setObjectName(QStringLiteral("start-watchdog"));
    m_startTimer.setSingleShot(true);
    m_stallTimer.setObjectName(QStringLiteral("stall-check"));
    m_stallTimer.setSingleShot(true);
    m_countdownTimer.setObjectName(QStringLiteral("next-episode-countdown"));
    connect(&m_startTimer, &QTimer::timeout, this, &PlayerScreenState::onStartTimeout);
    connect(&m_stallTimer, &QTimer::timeout, this, &PlayerScreenState::onStallCheck);
    connect(&m_countdownTimer, &QTimer::timeout, this, &PlayerScreenState::countdownTick);
    m_resumedTimer.setObjectName(QStringLiteral("resumed-note"));
    m_resumedTimer.setSingleShot(true);
    connect(&m_resumedTimer, &QTimer::timeout, this, [this] {
        m_resumedText.clear();
        Q_EMIT changed();
    });
    connect(&m_negotiation, &SessionNegotiation::changed, this, &PlayerScreenState::changed);

    // The desktop follows the current engine.
    m_wakeGuard = new PlaybackWakeGuard(this);
    connect(this, &PlayerScreenState::changed, m_wakeGuard,
            [this] { m_wakeGuard->setEngine(m_player); });
    m_mediaControls = new PlayerMediaControls(this);
}

PlayerScreenState::~PlayerScreenState()
{
    // The desktop lets go first (the display may sleep, the media controls go away).
    delete std::exchange(m_mediaControls, nullptr);
    delete std::exchange(m_wakeGuard, nullptr);
    m_countdownTimer.stop();
    m_startTimer.stop();
    m_stallTimer.stop();
    m_resumedTimer.stop();
    dropSubscriptions();
    m_recorder.detach();                             // the last position, before the engine goes
    releaseEngine(std::exchange(m_player, nullptr)); // not awaited
}

// --- what to play, and what the screen shows ---

void PlayerScreenState::setRequest(const PlayerRequest &request)
{
    if (m_request == request) {
        return;
    }
    m_request = request;
    m_recorder.setRequest(request);
    Q_EMIT requestChanged();
    Q_EMIT changed();
}

QVariantList PlayerScreenState::subtitlesForQml() const
{
    QVariantList out;
    for (const QJsonObject &subtitle : m_subtitles) {
        out.append(subtitle.toVariantMap());
    }
    return out;
}

QString PlayerScreenState::resumedTextFor(double seconds)
{
    return tr("Resumed at %1").arg(PlayerControlsState::timeText(seconds));
}

QString PlayerScreenState::countdownText() const
{
    return tr("Next episode in %1").arg(countdown());
}

void PlayerScreenState::setError(const QString &error)
{
    // The first verdict stands: a watchdog that runs out after a failure is shown (the start
    // watchdog after the open limit) does not replace it. An open clears it.
    if (!m_error.isEmpty()) {
        return;
    }
    m_error = error;
    Q_EMIT changed();
}

void PlayerScreenState::rememberTrackLanguage(const QString &type, const QString &language)
{
    quillar::rememberTrackLanguage(m_request, type, language);
}

QString PlayerScreenState::url(const QString &text) const
{
    return absolutePlaybackUrl(text);
}

// --- track menus ---

void PlayerScreenState::openTracks(bool audio)
{
    if (m_player == nullptr) {
        return;
    }
    if (audio) {
        m_tracks.noteInitialAudio(m_player);
    }
    closeTracks();
    m_trackMenu = new TrackMenu(audio, m_player, &m_tracks, m_subtitles, this);
    QQmlEngine::setObjectOwnership(m_trackMenu, QQmlEngine::CppOwnership);
    connect(m_trackMenu, &TrackMenu::closeRequested, this, &PlayerScreenState::closeTracks);
    connect(m_trackMenu, &TrackMenu::languageChosen, this,
            &PlayerScreenState::rememberTrackLanguage);
    Q_EMIT trackMenuChanged();
}

void PlayerScreenState::closeTracks()
{
    if (m_trackMenu.isNull()) {
        return;
    }
    // Deleted later: the menu may be in the middle of acting on a choice.
    std::exchange(m_trackMenu, nullptr)->deleteLater();
    Q_EMIT trackMenuChanged();
}

// --- the sequence: negotiate, open, retry ---

void PlayerScreenState::begin()
{
    if (m_begun) {
        return;
    }
    m_begun = true;
    start();
}

QCoro::Task<> PlayerScreenState::start()
{
    QPointer self(this);
    try {
        co_await negotiateAndOpen();
    } catch (const std::exception &e) {
        if (self) {
            qCInfo(lcPlayback) << "Playback failed:" << maskStreamUrls(errorText(e));
            self->setError(errorText(e));
        }
    }
}

QCoro::Task<> PlayerScreenState::negotiateAndOpen()
{
    QPointer self(this);
    if (!m_request.streamUrl.isEmpty()) {
        // A live channel's address is ready: used as it is, with no session.
        co_await open(m_request.streamUrl, PlaybackSessionReply{});
        co_return;
    }
    // The media engine's libraries and first core load on a worker thread while the service
    // prepares the session, rather than after it (openSource waits for them).
    preparePlayerEngine();
    const std::optional<ReadySession> ready =
        co_await m_negotiation.negotiate(m_request.contentId, m_request.contentType);
    if (!self || !ready) {
        co_return; // the screen was closed meanwhile
    }
    co_await open(ready->url, ready->reply);
}

QCoro::Task<> PlayerScreenState::open(QString url, PlaybackSessionReply reply)
{
    bench::mark("playback address ready");
    m_playbackUrl = url;
    if (reply.hasSubtitles) {
        m_subtitles = reply.subtitles;
    }
    Q_EMIT changed();
    co_await openSource(url);
}

void PlayerScreenState::restartPlayback()
{
    restart();
}

QCoro::Task<> PlayerScreenState::restart()
{
    QPointer self(this);
    m_error.clear();
    m_negotiation.setStatus(tr(kReopening));
    if (self) {
        co_await start();
    }
}

void PlayerScreenState::retry()
{
    if (m_playbackUrl.isEmpty()) {
        restartPlayback();
    } else {
        openSourceDetached(m_playbackUrl);
    }
}

// --- the engine's lifetime ---

QCoro::Task<> PlayerScreenState::openSourceDetached(QString url)
{
    QPointer self(this);
    try {
        co_await openSource(url);
    } catch (const std::exception &e) {
        if (self) {
            self->setError(errorText(e));
        }
    }
}

QCoro::Task<> PlayerScreenState::releaseEngine(PlayerEngine *engine)
{
    if (engine == nullptr) {
        co_return;
    }
    QPointer<PlayerEngine> guard(engine);
    try {
        co_await engine->release();
    } catch (const std::exception &e) {
        qCWarning(lcPlayback) << "Releasing the player failed:" << e.what();
    }
    if (guard) {
        guard->deleteLater();
    }
    // A released core leaves its threads' freed memory behind in the allocator.
    memory::releaseFreedSoon();
}

QCoro::Task<bool> PlayerScreenState::openWithinLimit(PlayerEngine *engine, QString url)
{
    const QUrl target(url);
    const OpenOutcome outcome;
    bench::mark("engine open");
    QCoro::Task<> opening = runOpen(engine->open(engineMediaUrl(engine, target)), outcome);
    if (!outcome.isComplete()) {
        // The engine is not stopped when the time runs out; the open may still finish later.
        const std::optional<bool> failed = co_await outcome.waitFor(timings().engineOpenTimeout);
        if (!failed) {
            co_return false;
        }
    }
    co_return !outcome.result();
}

QCoro::Task<> PlayerScreenState::openSource(QString url)
{
    QPointer self(this);
    // A later open supersedes this one until this one has made its engine.
    const int generation = ++m_openGeneration;
    auto superseded = [&self, generation] { return !self || generation != self->m_openGeneration; };

    m_startTimer.stop();
    m_stallTimer.stop();
    dropSubscriptions();
    m_recorder.detach();
    m_resumedTimer.stop();
    m_resumedText.clear();
    m_pictureStarted = false;
    PlayerEngine *previous = std::exchange(m_player, nullptr);
    m_playerUrl.clear();
    m_tracks.clearForOpen();
    m_error.clear();
    Q_EMIT changed(); // the overlay with the status line replaces the video

    co_await releaseEngine(previous);
    if (superseded()) {
        co_return;
    }

    // Every open puts the window in full screen.
    try {
        co_await setDesktopFullScreen(true);
    } catch (const std::exception &e) {
        qCWarning(lcPlayback) << "Full screen was refused:" << errorText(e);
    }
    bench::mark("full screen");
    if (superseded()) {
        co_return;
    }

    // The media engine's libraries (a few hundred milliseconds to load the first time) load,
    // and the first engine's core is made, on a worker thread; waiting here keeps the UI thread
    // free meanwhile. The wait ends early, with false, when the screen goes.
    const Completion<bool> engineReady = playerEngineReady();
    engineReady.completeOnDestroyed(this, false);
    if (!co_await engineReady || superseded()) {
        co_return;
    }

    bench::mark("engine wanted");
    PlayerEngine *engine = playerEngineFactory()(nullptr);
    if (engine == nullptr) {
        throw Error(tr(kNotCreated));
    }
    bench::mark("engine made");
    QQmlEngine::setObjectOwnership(engine, QQmlEngine::CppOwnership);
    m_player = engine;
    m_playerUrl = url;
    m_negotiation.setStatus({}); // the video view replaces the overlay
    engine->setPreferredLanguages(rememberedTrackLanguages(m_request));
    m_startedAt = m_recorder.nextStartPosition();
    engine->setStartPosition(m_startedAt);
    if (m_startedAt > 0) {
        bench::mark("resumed open");
    }
    m_recorder.attach(engine);
    applyPlayerVolume(*engine);

    m_subscriptions = {
        connect(engine, &PlayerEngine::errorOccurred, this,
                [this, engine](const QString &text) { onEngineError(engine, text); }),
        connect(engine, &PlayerEngine::completed, this,
                [this, engine] { onEngineCompleted(engine); }),
        connect(engine, &PlayerEngine::positionChanged, this,
                [this, engine] { onEnginePosition(engine); }),
    };

    m_timedEngine = engine;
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
                self->setError(tr(kOpenFailed));
            }
            co_return;
        }
        if (!stillCurrent()) {
            co_return;
        }
    }

    const bool opened = co_await openWithinLimit(engine, url);
    if (!opened && stillCurrent()) {
        self->setError(tr(kOpenFailed));
    }
    if (opened && stillCurrent() && self->m_startedAt > 0) {
        self->m_resumedText = resumedTextFor(self->m_startedAt);
        self->m_resumedTimer.start(timings().resumedNote);
        Q_EMIT self->changed();
    }
    if (opened) {
        // Making the screen and starting the engine (its probing, the first pictures' upload)
        // left freed memory in the allocator's arenas; playback will not reuse most of it.
        memory::releaseFreedSoon();
    }
}

void PlayerScreenState::dropSubscriptions()
{
    for (const QMetaObject::Connection &c : std::as_const(m_subscriptions)) {
        disconnect(c);
    }
    m_subscriptions.clear();
}

// --- the engine's events and the watchdogs ---

void PlayerScreenState::onStartTimeout()
{
    PlayerEngine *engine = m_timedEngine.data();
    if (engine == nullptr || engine != m_player) {
        return;
    }
    if (sourceDidNotStart(engine->position(), m_startedAt)) {
        engine->pause();
        setError(didNotStartText(timings().startWatchdog));
    }
}

void PlayerScreenState::onEngineError(PlayerEngine *engine, const QString &text)
{
    if (engine != m_player) {
        return;
    }
    const QString masked = maskStreamUrls(text);
    if (needsSoftwareDecoder(masked) && !m_softwareDecoder) {
        qCInfo(lcPlayback) << "Hardware decoding failed; reopening with software decoding:"
                           << masked;
        m_softwareDecoder = true;
        openSourceDetached(m_playerUrl);
        return;
    }
    // Each error restarts the check: only playback that stays stuck after it is reported.
    m_stallTimer.stop();
    m_timedEngine = engine;
    m_positionAtError = engine->position();
    m_errorText = masked;
    m_stallTimer.start(timings().stallCheck);
}

void PlayerScreenState::onStallCheck()
{
    PlayerEngine *engine = m_timedEngine.data();
    if (engine == nullptr || engine != m_player) {
        return;
    }
    if (playbackStalled(engine->isPlaying(), engine->isCompleted(), engine->position(),
                        m_positionAtError)) {
        setError(tr(kUnableToPlay).arg(m_errorText));
    }
}

void PlayerScreenState::onEnginePosition(PlayerEngine *engine)
{
    if (engine != m_player) {
        return;
    }
    // The engine reports a position once playback runs, with the first picture.
    if (!m_pictureStarted && engine->position() > 0) {
        m_pictureStarted = true;
        Q_EMIT changed();
    }
    if (!hasNextEpisode()) {
        return;
    }
    const auto decision =
        m_countdown.position(engine->position(), engine->duration(), timings().countdownStart);
    if (decision == NextEpisodeCountdown::Decision::StartCounting) {
        startCountdown();
    }
}

void PlayerScreenState::onEngineCompleted(PlayerEngine *engine)
{
    if (engine != m_player || !hasNextEpisode()) {
        return;
    }
    if (m_countdown.completed(timings().countdownStart) ==
        NextEpisodeCountdown::Decision::StartCounting) {
        startCountdown();
    }
}

void PlayerScreenState::togglePause()
{
    if (m_player != nullptr) {
        m_player->togglePause();
    }
}

// --- next episode ---

void PlayerScreenState::startCountdown()
{
    Q_EMIT changed(); // the card shows the first number
    m_countdownTimer.start(timings().countdownTick);
}

void PlayerScreenState::countdownTick()
{
    const auto decision = m_countdown.tick();
    if (decision == NextEpisodeCountdown::Decision::OpenNext) {
        m_countdownTimer.stop();
        openEpisode(m_request.episodeIndex + 1);
        return;
    }
    Q_EMIT changed();
}

void PlayerScreenState::cancelNextEpisode()
{
    m_countdownTimer.stop();
    m_countdown.dismiss();
    Q_EMIT changed();
}

void PlayerScreenState::playNow()
{
    openEpisode(m_request.episodeIndex + 1);
}

void PlayerScreenState::openEpisode(int index)
{
    if (index < 0 || index >= m_request.episodes.size()) {
        return;
    }
    cancelNextEpisode();
    if (m_player != nullptr) {
        m_player->pause();
    }
    // Replaced, not pushed: Back from that episode returns to the screen below this one.
    // This screen may be gone once openPlayer() returns.
    openPlayer(m_request.atEpisode(index), this);
}

// --- leaving ---

QCoro::Task<> PlayerScreenState::exitFullscreen()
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

void PlayerScreenState::back()
{
    goBack();
}

QCoro::Task<> PlayerScreenState::goBack()
{
    QPointer self(this);
    try {
        co_await exitFullscreen();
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
