/*
 * Keeps the state behind the player's controls and turns pointer, wheel and key input into engine
 * and screen calls. Input that counts as activity goes through pointerMoved(), which shows the
 * controls and restarts the single-shot hide timer. Engine signals meet in engineProgressed(),
 * which updates the text at once but passes values to the seek bar at a limited rate, with
 * m_seekBarBehind remembering what was held back. Engine and screen are held as weak pointers and
 * tested before use, so actions without them do nothing.
 */
#include "playback/PlayerControlsState.h"

#include "app/DesktopFullscreen.h"
#include "platform/BenchLog.h"
#include "platform/Log.h"
#include "platform/Timings.h"
#include "platform/WindowControl.h"
#include "playback/PlayerScreenState.h"
#include "playback/PlayerVolume.h"
#include "service/Errors.h"

#include <algorithm>
#include <cmath>

namespace quillar {

namespace {

// Asks the window itself for its present state and sets the opposite. The caller drops the
// returned task, so errors are caught and logged here; nobody else would receive them.
QCoro::Task<> toggleWindowFullScreen()
{
    try {
        WindowControl *window = WindowControl::instance();
        if (window == nullptr) {
            co_return;
        }
        const bool fullScreen = co_await window->isFullScreen();
        co_await setDesktopFullScreen(!fullScreen);
    } catch (const std::exception &e) {
        qCWarning(lcPlayback) << "Full screen could not be changed:" << errorText(e);
    }
}

// The weak pointer is taken by value, so the coroutine keeps its own copy instead of referring to
// the caller's member.
QCoro::Task<> leaveFullScreen(QPointer<PlayerScreenState> screen)
{
    try {
        if (screen) {
            co_await screen->exitFullscreen();
        }
    } catch (const std::exception &e) {
        qCWarning(lcPlayback) << "Leaving full screen failed:" << errorText(e);
    }
}

} // namespace

PlayerControlsState::PlayerControlsState(QObject *parent) : QObject(parent)
{
    m_hideTimer.setObjectName(QStringLiteral("controls-auto-hide"));
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] { setShown(false); });
    m_seekBarTimer.setObjectName(QStringLiteral("seek-bar-refresh"));
    m_seekBarTimer.setSingleShot(true);
    // Delivers the last change that came in while the bar had to wait. The refresh starts the
    // timer again, so it keeps running while changes arrive and stops after an interval without
    // one.
    connect(&m_seekBarTimer, &QTimer::timeout, this, [this] {
        if (m_seekBarBehind && m_shown) {
            refreshSeekBar();
        }
    });
    updatePositionText();
    // This signal also notifies the fullScreen property, so it is passed on even when the
    // pointer's visibility stays the same.
    connect(DesktopFullscreen::instance(), &DesktopFullscreen::changed, this,
            &PlayerControlsState::pointerHiddenChanged);
}

void PlayerControlsState::setScreen(PlayerScreenState *screen)
{
    if (m_screen != screen) {
        m_screen = screen;
        Q_EMIT screenChanged();
    }
}

void PlayerControlsState::setEngine(PlayerEngine *engine)
{
    if (m_engine == engine) {
        return;
    }
    for (const QMetaObject::Connection &c : std::as_const(m_engineConnections)) {
        disconnect(c);
    }
    m_engineConnections.clear();
    m_engine = engine;
    if (engine != nullptr) {
        const auto progressed = &PlayerControlsState::engineProgressed;
        m_engineConnections = {
            connect(engine, &PlayerEngine::positionChanged, this, progressed),
            connect(engine, &PlayerEngine::durationChanged, this, progressed),
            connect(engine, &PlayerEngine::cacheEndChanged, this, progressed),
        };
    }
    Q_EMIT engineChanged();
    // The new engine's values are taken at once, without waiting for its first signal or for the
    // seek bar's interval. With no engine the text becomes "0:00 / 0:00" and the bar goes to zero.
    updatePositionText();
    refreshSeekBar();
}

void PlayerControlsState::engineProgressed()
{
    updatePositionText();
    // Set before the test, so a change that arrives while hidden or within the interval is caught
    // up later by setShown() or the timer.
    m_seekBarBehind = true;
    if (m_shown && !m_seekBarTimer.isActive()) {
        refreshSeekBar();
    }
}

void PlayerControlsState::updatePositionText()
{
    const double position = m_engine ? m_engine->position() : 0;
    const double duration = m_engine ? m_engine->duration() : 0;
    QString text = timeText(position) + QStringLiteral(" / ") + timeText(duration);
    // Positions within one second give the same text: 61.2 and 61.9 both read "1:01", so the view
    // is notified once for them.
    if (text != m_positionText) {
        m_positionText = std::move(text);
        Q_EMIT positionTextChanged();
    }
}

void PlayerControlsState::refreshSeekBar()
{
    m_seekBarBehind = false;
    // Restarted on every refresh, also those from setShown() and setEngine(), so the interval
    // counts from the latest one.
    m_seekBarTimer.start(timings().seekBarRefresh);
    const double position = m_engine ? m_engine->position() : 0;
    const double buffered = m_engine ? m_engine->cacheEnd() : 0;
    if (position != m_seekBarPosition || buffered != m_seekBarBuffered) {
        m_seekBarPosition = position;
        m_seekBarBuffered = buffered;
        Q_EMIT seekBarChanged();
    }
}

bool PlayerControlsState::isFullScreen() const
{
    return DesktopFullscreen::instance()->value();
}

bool PlayerControlsState::isPointerHidden() const
{
    return !m_shown && isFullScreen();
}

QString PlayerControlsState::timeText(double seconds)
{
    // Infinite and NaN values become 0 before the cast, which would be undefined for them;
    // negative values become 0 as well. For example, 3725.9 gives 3725 whole seconds, so h = 1, m
    // = 62 % 60 = 2 and s = 5: "1:02:05".
    const qint64 total = std::isfinite(seconds) ? qint64(std::floor(std::max(0.0, seconds))) : 0;
    const qint64 h = total / 3600;
    const qint64 m = (total / 60) % 60;
    const qint64 s = total % 60;
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    if (h > 0) {
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(ss);
    }
    return QStringLiteral("%1:%2").arg(m).arg(ss);
}

// --- showing and hiding ---

void PlayerControlsState::setShown(bool shown)
{
    if (m_shown == shown) {
        return;
    }
    // Taken before m_shown changes, since the pointer's visibility depends on it; in a window that
    // is not full screen both readings are false and no pointer signal follows.
    const bool pointerWasHidden = isPointerHidden();
    m_shown = shown;
    // Done before shownChanged, so the bar already has current values when the view reacts.
    if (shown && m_seekBarBehind) {
        refreshSeekBar();
    }
    Q_EMIT shownChanged();
    if (pointerWasHidden != isPointerHidden()) {
        Q_EMIT pointerHiddenChanged();
    }
}

void PlayerControlsState::start()
{
    pointerMoved();
}

void PlayerControlsState::pointerMoved()
{
    setShown(true);
    // Starting a running timer begins its time anew, so steady movement keeps the controls up.
    m_hideTimer.start(timings().controlsAutoHide);
}

void PlayerControlsState::pointerAt(double x, double y)
{
    const QPointF at(x, y);
    if (at != m_pointer) {
        m_pointer = at;
        pointerMoved();
    }
}

void PlayerControlsState::pointerLeft()
{
    m_hideTimer.stop();
    setShown(false);
}

// --- keys ---

bool PlayerControlsState::key(int key)
{
    // Any key brings the controls back for their time, as a pointer movement does.
    pointerMoved();
    switch (key) {
    case Qt::Key_Space:
        togglePause();
        return true;
    case Qt::Key_F:
        toggleFullScreen();
        return true;
    case Qt::Key_Escape:
        exitFullScreen();
        return true;
    case Qt::Key_Left:
        bench::mark("key received");
        seekBy(-10);
        return true;
    case Qt::Key_Right:
        bench::mark("key received");
        seekBy(10);
        return true;
    default:
        return false;
    }
}

bool PlayerControlsState::overlayKey(int key)
{
    // Under the status or failure overlay the control set is off; full screen still answers.
    switch (key) {
    case Qt::Key_F:
        toggleFullScreen();
        return true;
    case Qt::Key_Escape:
        exitFullScreen();
        return true;
    default:
        return false;
    }
}

// --- actions ---

void PlayerControlsState::togglePause()
{
    if (m_engine) {
        m_engine->togglePause();
    }
}

void PlayerControlsState::toggleMute()
{
    if (m_engine) {
        const bool muted = !m_engine->isMuted();
        rememberPlayerMuted(muted);
        m_engine->setMuted(muted);
    }
}

void PlayerControlsState::setVolume(double volume)
{
    if (m_engine) {
        // The bound for every volume change made here, including steps: from 98, one step up asks
        // for 103 and gets 100.
        const double v = std::clamp(volume, 0.0, 100.0);
        rememberPlayerVolume(v);
        m_engine->setVolume(v);
    }
}

void PlayerControlsState::stepVolume(int steps)
{
    if (m_engine && steps != 0) {
        setVolume(m_engine->volume() + double(steps * kVolumeStep));
    }
}

void PlayerControlsState::wheel(int angleDelta)
{
    m_wheelRest += angleDelta;
    const int steps = m_wheelRest / kWheelStep; // toward zero: a partial turn waits for more
    // The remainder keeps its sign and carries over to the next event. Three deltas of 50 add up
    // to 150, which makes one step and leaves 30; -150 makes one step down and leaves -30.
    m_wheelRest -= steps * kWheelStep;
    stepVolume(steps);
}

void PlayerControlsState::dragStarted(double y)
{
    m_dragFrom = y;
}

void PlayerControlsState::dragMoved(double y)
{
    // Upward (smaller y) raises the volume.
    const int steps = int(std::trunc((m_dragFrom - y) / kDragStep));
    if (steps != 0) {
        // The origin moves by whole steps only, so leftover pixels still count. A drag from 200 to
        // 150 covers 50 pixels: two steps up, and the origin becomes 152. The next step up comes
        // at 128, and one down at 176.
        m_dragFrom -= steps * kDragStep;
        stepVolume(steps);
    }
}

void PlayerControlsState::seek(double seconds)
{
    if (m_engine) {
        m_engine->seek(seconds);
    }
}

void PlayerControlsState::seekBy(double seconds)
{
    if (m_engine) {
        // The target may be negative: going back 10 seconds from position 4 asks the engine for
        // -6.
        m_engine->seek(m_engine->position() + seconds);
    }
}

void PlayerControlsState::toggleFullScreen()
{
    toggleWindowFullScreen();
}

void PlayerControlsState::exitFullScreen()
{
    leaveFullScreen(m_screen);
}

void PlayerControlsState::previousEpisode()
{
    // Does nothing when the screen is gone or reports no earlier episode; the new index is counted
    // from the request the screen currently holds.
    if (m_screen && m_screen->hasPreviousEpisode()) {
        m_screen->openEpisode(m_screen->request().episodeIndex - 1);
    }
}

void PlayerControlsState::nextEpisode()
{
    if (m_screen && m_screen->hasNextEpisode()) {
        m_screen->openEpisode(m_screen->request().episodeIndex + 1);
    }
}

} // namespace quillar
