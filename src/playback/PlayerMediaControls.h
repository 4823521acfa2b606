#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace quillar {

class MprisPlayer;
class MprisService;
class PlayerEngine;
class PlayerScreenState;

// The player screen as the desktop's media controls see it: publishes the screen's title,
// series, poster, length, status and position through an MPRIS player for as long as the
// screen exists, and turns the desktop's commands (play/pause, seek, next and previous
// episode, volume) into the screen's own actions.
class PlayerMediaControls : public QObject
{
    Q_OBJECT

public:
    // Attaches to `service` (none: the installed one; none installed: nothing is published).
    explicit PlayerMediaControls(PlayerScreenState *screen, MprisService *service = nullptr);
    ~PlayerMediaControls() override;

    [[nodiscard]] MprisPlayer *mprisPlayer() const { return m_mpris; }

    // A position jump larger than this (in seconds, beyond the time passed) is a seek.
    static constexpr double kSeekJump = 2.0;

private:
    void refresh();
    void followEngine(PlayerEngine *engine);
    void onPosition();
    [[nodiscard]] PlayerEngine *engine() const;
    void seekTo(double seconds);
    void next();
    void previous();

    PlayerScreenState *m_screen;
    MprisPlayer *m_mpris;
    QPointer<PlayerEngine> m_engine;
    QList<QMetaObject::Connection> m_engineConnections;
    double m_lastPosition = -1; // seconds; -1 until the engine reports one
};

} // namespace quillar
