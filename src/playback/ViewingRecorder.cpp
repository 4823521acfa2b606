/*
 * Writes the progress of a player screen's current title to ViewingHistory. attach() subscribes to
 * an engine, followPlaying() runs the timer while it plays, and timer, pause, end, detach and
 * application quit all lead to recordNow(). The entry is built from m_request at the moment of
 * writing, so setRequest() must come before attach(), and the old engine must be detached before
 * the request changes, or its last position would be filed under the new title.
 */
#include "playback/ViewingRecorder.h"

#include "platform/Timings.h"
#include "service/ViewingHistory.h"

#include <QCoreApplication>

namespace quillar {

ViewingRecorder::ViewingRecorder(QObject *parent) : QObject(parent)
{
    m_timer.setObjectName(QStringLiteral("viewing-progress"));
    connect(&m_timer, &QTimer::timeout, this, [this] { recordNow(); });
    if (auto *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // The last position has to be handed over before the wait, or the wait would not cover
            // it.
            recordNow();
            ViewingHistory::instance()->waitForWrites();
        });
    }
}

ViewingRecorder::~ViewingRecorder()
{
    detach();
}

bool ViewingRecorder::recordable(const PlayerRequest &request)
{
    return request.contentId != 0 && (request.contentType == QLatin1String("movie") ||
                                      request.contentType == QLatin1String("episode"));
}

double ViewingRecorder::nextStartPosition()
{
    // std::exchange returns the old flag, so first is true on the first call and false afterwards,
    // also when the title is not recordable.
    const bool first = !std::exchange(m_opened, true);
    if (!recordable(m_request) || (first && m_request.fromStart)) {
        return 0;
    }
    return ViewingHistory::instance()->resumePositionOf(m_request.contentType, m_request.contentId);
}

ViewingEntry ViewingRecorder::titleOf(const PlayerRequest &request)
{
    const bool episode = request.contentType == QLatin1String("episode");
    const MediaItem &item = request.item;
    ViewingEntry e;
    e.contentId = request.contentId;
    e.contentType = request.contentType;
    e.title = request.title.isEmpty() ? item.title : request.title;
    e.posterUrl = item.posterUrl.isEmpty() ? request.posterUrl : item.posterUrl;
    e.backdropUrl = item.backdropUrl;
    // An episode with item.id 0, seriesId 12 and contentId 345 gives 12 here; a movie without an
    // item id gives its own contentId.
    e.itemId = item.id != 0 ? item.id : (episode ? request.seriesId : request.contentId);
    e.itemType = !item.type.isEmpty() ? item.type
                                      : (episode ? QStringLiteral("tv") : QStringLiteral("movie"));
    // For a movie this may fall back to e.title, which must therefore be set before.
    e.itemTitle = !item.title.isEmpty() ? item.title : (episode ? request.seriesName : e.title);
    e.overview = item.overview;
    e.genre = item.genre;
    e.year = item.year;
    e.rating = item.rating;
    // With an index outside the list, the season and episode numbers keep the defaults of
    // ViewingEntry.
    if (episode && request.episodeIndex >= 0 && request.episodeIndex < request.episodes.size()) {
        const EpisodePlaybackItem &ep = request.episodes.at(request.episodeIndex);
        e.seasonNumber = ep.seasonNumber;
        e.episodeNumber = ep.episodeNumber;
    }
    return e;
}

void ViewingRecorder::attach(PlayerEngine *engine)
{
    // Comes before the check, so a null engine or a live channel still lets go of the previous
    // engine.
    detach();
    if (engine == nullptr || !recordable(m_request)) {
        return;
    }
    m_engine = engine;
    m_positionKnown = false;
    m_connections = {
        connect(engine, &PlayerEngine::positionChanged, this,
                [this](double position) { m_positionKnown = m_positionKnown || position > 0; }),
        connect(engine, &PlayerEngine::playingChanged, this, &ViewingRecorder::followPlaying),
        connect(engine, &PlayerEngine::completed, this, [this] { recordNow(true); }),
    };
    // The engine may be playing already, in which case no playingChanged would come to start the
    // timer.
    followPlaying();
}

void ViewingRecorder::detach()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections)) {
        disconnect(c);
    }
    m_connections.clear();
    m_timer.stop();
    // An engine that has already been destroyed has no position left to read, so nothing is
    // written.
    if (m_engine) {
        recordNow();
    }
    m_engine.clear();
}

void ViewingRecorder::followPlaying()
{
    if (m_engine && m_engine->isPlaying()) {
        // Restarting a running timer would push the next save back at each repeated signal.
        if (!m_timer.isActive()) {
            m_timer.start(timings().progressSave);
        }
        return;
    }
    // A running timer means playback was being followed, so a second signal while paused writes
    // nothing more.
    if (m_timer.isActive()) {
        m_timer.stop();
        recordNow(); // paused
    }
}

void ViewingRecorder::recordNow(bool reachedEnd)
{
    PlayerEngine *engine = m_engine.data();
    if (engine == nullptr) {
        return;
    }
    // The flag can come from the completed signal or from the engine's state, so a detach after
    // the end still counts as reaching it.
    reachedEnd = reachedEnd || engine->isCompleted();
    if (!m_positionKnown && !reachedEnd) {
        return; // let go before it showed anything: what is kept stays as it was
    }
    ViewingHistory::instance()->record(titleOf(m_request), engine->position(), engine->duration(),
                                       reachedEnd);
}

} // namespace quillar
