/*
 * Turns the followed engine's state into paired acquire and release calls on a wake lock, and
 * pauses playback when the application leaves the foreground. setEngine() swaps the signal
 * connections and then runs update(), which compares the wanted state with m_holding and touches
 * the lock on a difference. The event filter leaves the lock alone: it pauses the engine, and the
 * playingChanged signal leads back to update().
 */
#include "playback/PlaybackWakeGuard.h"

#include "platform/Log.h"
#include "platform/WakeLock.h"
#include "playback/PlayerEngine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QtGui/qevent.h>

namespace quillar {

namespace {
const char *const kReason = QT_TRANSLATE_NOOP("quillar::PlaybackWakeGuard", "Playing video");
} // namespace

PlaybackWakeGuard::PlaybackWakeGuard(QObject *parent, WakeLock *lock)
    : QObject(parent), m_lock(lock), m_ownLock(lock != nullptr)
{
    // Qt announces every change of the application's state with this event to the
    // application object, just before its applicationStateChanged signal.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

PlaybackWakeGuard::~PlaybackWakeGuard()
{
    if (m_holding) {
        if (WakeLock *l = lock()) {
            l->release();
        }
    }
}

WakeLock *PlaybackWakeGuard::lock() const
{
    // A given lock that has since been destroyed yields null here, not the installed lock, so a
    // release cannot reach a lock this guard never acquired.
    return m_ownLock ? m_lock.data() : WakeLock::instance();
}

void PlaybackWakeGuard::setEngine(PlayerEngine *engine)
{
    if (m_engine == engine) {
        return;
    }
    for (const QMetaObject::Connection &c : std::as_const(m_connections)) {
        disconnect(c);
    }
    m_connections.clear();
    m_engine = engine;
    if (engine != nullptr) {
        // QPointers are already cleared when destroyed is emitted, so update() then sees no engine
        // and releases the lock.
        m_connections = {
            connect(engine, &PlayerEngine::playingChanged, this, &PlaybackWakeGuard::update),
            connect(engine, &PlayerEngine::completedChanged, this, &PlaybackWakeGuard::update),
            connect(engine, &QObject::destroyed, this, &PlaybackWakeGuard::update),
        };
    }
    // Replacing one playing engine with another leaves the wanted state true, so the lock is kept
    // without a release in between.
    update();
}

void PlaybackWakeGuard::update()
{
    const PlayerEngine *engine = m_engine.data();
    const bool hold = engine != nullptr && engine->isPlaying() && !engine->isCompleted();
    if (hold == m_holding) {
        return;
    }
    m_holding = hold;
    WakeLock *l = lock();
    if (l == nullptr) {
        return;
    }
    if (hold) {
        l->acquire(tr(kReason));
    } else {
        l->release();
    }
}

bool PlaybackWakeGuard::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object is shown the events of other objects too, hence the check
    // of the receiver.
    if (event->type() == QEvent::ApplicationStateChange &&
        watched == QCoreApplication::instance()) {
        const auto state = static_cast<QApplicationStateChangeEvent *>(event)->applicationState();
        if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
            if (PlayerEngine *engine = m_engine.data(); engine != nullptr && engine->isPlaying()) {
                qCInfo(lcPlayback) << "The application was suspended: pausing";
                engine->pause();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillar
