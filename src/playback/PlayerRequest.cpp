/*
 * Builds the values that say what a player screen plays, and opens that screen through the
 * Navigator. Moving within a series goes through atEpisode(), which makes a new request and leaves
 * the current one unchanged.
 */
#include "playback/PlayerRequest.h"

#include "platform/Navigator.h"
#include "playback/PlayerEngineFactory.h"

namespace quillar {

namespace {
const QString kPlayerScreen = QStringLiteral("PlayerScreen");
} // namespace

PlayerRequest PlayerRequest::movie(qint64 id)
{
    return PlayerRequest{id, QStringLiteral("movie"), {}, {}, -1};
}

PlayerRequest PlayerRequest::episode(const EpisodeQueue &queue, int index)
{
    // An index outside the queue gives id 0, index -1 and no title, but the queue is still kept.
    const bool inQueue = index >= 0 && index < queue.size();
    PlayerRequest request{inQueue ? queue.at(index).id : 0,
                          QStringLiteral("episode"),
                          {},
                          queue,
                          inQueue ? index : -1};
    if (inQueue) {
        request.title = queue.at(index).title;
    }
    return request;
}

PlayerRequest PlayerRequest::atEpisode(int index) const
{
    // episode() sets the new id, title and index, and the series fields are copied after it.
    // fromStart is not carried over, so it is false in the result.
    PlayerRequest next = episode(episodes, index);
    next.seriesId = seriesId;
    next.seriesName = seriesName;
    next.posterUrl = posterUrl;
    next.item = item;
    return next;
}

PlayerRequest PlayerRequest::live(const QString &streamUrl)
{
    return PlayerRequest{0, QStringLiteral("live"), streamUrl, {}, -1};
}

bool PlayerRequest::hasNextEpisode() const
{
    // In a queue of three, index 1 has a next episode and index 2 has none. Without the first
    // test, -1 would pass, as -1 + 1 is less than 3.
    return episodeIndex >= 0 && episodeIndex + 1 < episodes.size();
}

bool PlayerRequest::hasPreviousEpisode() const
{
    return episodeIndex > 0;
}

void openPlayer(const PlayerRequest &request, QObject *replacing)
{
    // Without a navigator nothing happens, and the engine is not loaded either.
    Navigator *navigator = Navigator::instance();
    if (navigator == nullptr) {
        return;
    }
    // The media engine loads while the screen opens; its first core is made while the session
    // is negotiated (the screen waits for both without blocking once it has an address).
    preloadPlayerEngines();
    const QVariantMap properties{{QStringLiteral("request"), QVariant::fromValue(request)}};
    if (replacing != nullptr) {
        navigator->replace(replacing, kPlayerScreen, properties);
    } else {
        navigator->open(kPlayerScreen, properties);
    }
}

} // namespace quillar
