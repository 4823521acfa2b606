#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace quillar {

class PlayerEngine;
class WakeLock;

// Follows the player screen's current engine for the system: keeps the display awake while the
// engine plays and lets it sleep when the engine pauses, completes, is replaced or goes, and
// when this guard goes with its screen; and pauses a playing engine when the application is
// reported suspended or hidden (Qt's application state).
class PlaybackWakeGuard : public QObject
{
    Q_OBJECT

public:
    // `lock` is the wake lock to use; none means the installed one (WakeLock::instance()),
    // looked up when the lock is needed.
    explicit PlaybackWakeGuard(QObject *parent = nullptr, WakeLock *lock = nullptr);
    ~PlaybackWakeGuard() override;

    // The engine to follow; null for none.
    void setEngine(PlayerEngine *engine);
    [[nodiscard]] PlayerEngine *engine() const { return m_engine.data(); }
    // Whether this guard asks for the display to stay awake.
    [[nodiscard]] bool isHolding() const { return m_holding; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    [[nodiscard]] WakeLock *lock() const;

    QPointer<WakeLock> m_lock;
    bool m_ownLock = false; // a lock was given: do not fall back to the installed one
    QPointer<PlayerEngine> m_engine;
    QList<QMetaObject::Connection> m_connections;
    bool m_holding = false;
};

} // namespace quillar
