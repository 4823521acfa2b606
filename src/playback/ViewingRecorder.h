#pragma once

#include "playback/PlayerEngine.h"
#include "playback/PlayerRequest.h"
#include "service/ViewingProgress.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace quillar {

// Keeps the viewing history of what one player screen plays: while a movie or an episode
// plays, its position and duration go to the history every Timings::progressSave of playback,
// on pause, at its end, when its engine is let go (the screen closes or moves on to another
// episode) and when the application quits. Live channels are never recorded.
class ViewingRecorder : public QObject
{
    Q_OBJECT

public:
    explicit ViewingRecorder(QObject *parent = nullptr);
    ~ViewingRecorder() override;

    void setRequest(const PlayerRequest &request) { m_request = request; }

    // Where the next open of the request starts: the title's resume point while it is in
    // progress, else 0. "Start over" opens the first time from the beginning; later opens of
    // the same screen (a retry) resume.
    [[nodiscard]] double nextStartPosition();

    // Records the engine's playback from now on (an engine already attached is detached first).
    void attach(PlayerEngine *engine);
    // Records the attached engine's position once more and stops recording it.
    void detach();

    // The history entry of the request's title, without its progress.
    [[nodiscard]] static ViewingEntry titleOf(const PlayerRequest &request);
    [[nodiscard]] static bool recordable(const PlayerRequest &request);

private:
    void recordNow(bool reachedEnd = false);
    void followPlaying();

    PlayerRequest m_request;
    bool m_opened = false;
    QPointer<PlayerEngine> m_engine;
    // The attached engine has shown a position: before that, its 0 is no position at all.
    bool m_positionKnown = false;
    QList<QMetaObject::Connection> m_connections;
    QTimer m_timer{this};
};

} // namespace quillar
