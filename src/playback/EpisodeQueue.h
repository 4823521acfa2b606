#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>

namespace quillar {

// One playable episode of a series, by its content id, with its title for the desktop's media
// controls and its season and episode numbers for the viewing history (0 when unknown).
struct EpisodePlaybackItem
{
    qint64 id = 0;
    QString title{};
    int seasonNumber = 0;
    int episodeNumber = 0;
    friend bool operator==(const EpisodePlaybackItem &, const EpisodePlaybackItem &) = default;
};

using EpisodeQueue = QList<EpisodePlaybackItem>;

// The episodes of a series' detail record that can be played, in the service's
// order of seasons and episodes: those whose "source_count" is above 0.
EpisodeQueue playableEpisodeQueue(const QJsonObject &detail);

// Where the episode with content id `id` is in `queue`; -1 when it is not there.
qsizetype indexOfEpisode(const EpisodeQueue &queue, qint64 id);

// The queue as it travels between screens, and back: a list of maps {"id": decimal text,
// "title"}, so it comes back as it went. Taken back, a bare number counts as an id without a
// title; entries without an id within 64 bits are left out.
QVariantList episodeQueueToVariant(const EpisodeQueue &queue);
EpisodeQueue episodeQueueFromVariant(const QVariant &value);

} // namespace quillar
