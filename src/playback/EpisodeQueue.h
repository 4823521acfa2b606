#pragma once

#include <QJsonObject>
#include <QList>
#include <QVariantList>

namespace quillar {

// One playable episode of a series, by its content id.
struct EpisodePlaybackItem
{
    qint64 id = 0;
    friend bool operator==(const EpisodePlaybackItem &, const EpisodePlaybackItem &) = default;
};

using EpisodeQueue = QList<EpisodePlaybackItem>;

// The episodes of a series' detail record that can be played, in the service's
// order of seasons and episodes: those whose "source_count" is above 0.
EpisodeQueue playableEpisodeQueue(const QJsonObject &detail);

// The queue as it travels between screens (a list of ids), and back.
QVariantList episodeQueueToVariant(const EpisodeQueue &queue);
EpisodeQueue episodeQueueFromVariant(const QVariant &value);

} // namespace quillar
