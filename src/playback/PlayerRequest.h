#pragma once

#include "playback/EpisodeQueue.h"
#include "service/MediaItem.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// What a player screen plays: a movie or an episode of a series (asked of the service by id),
// or a live channel (by its ready address). The screen's one input; fixed for its life.
//
// It travels through QML as this C++ value, so the 64-bit ids in it are never turned into
// JavaScript numbers (which hold 53 bits): QML only reads the text of the id.
struct PlayerRequest
{
    Q_GADGET
    QML_VALUE_TYPE(playerRequest)
    Q_PROPERTY(QString contentId READ contentIdText)
    Q_PROPERTY(QString contentType MEMBER contentType)
    Q_PROPERTY(QString streamUrl MEMBER streamUrl)
    Q_PROPERTY(int episodeIndex MEMBER episodeIndex)
    Q_PROPERTY(int episodeCount READ episodeCount)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString seriesId READ seriesIdText)
    Q_PROPERTY(QString seriesName MEMBER seriesName)
    Q_PROPERTY(QString posterUrl MEMBER posterUrl)

public:
    qint64 contentId = 0;  // the movie or episode; 0 for a live channel
    QString contentType;   // "movie", "episode" or "live"
    QString streamUrl;     // a live channel's address; empty otherwise
    EpisodeQueue episodes; // the series' queue; empty unless an episode is played
    int episodeIndex = -1; // where in `episodes` the played episode is; -1 when not in it
    // What the desktop's media controls show: the movie's or episode's title, and for an
    // episode its series (by id and name); the poster's address.
    QString title{};
    qint64 seriesId{0};
    QString seriesName{};
    QString posterUrl{};
    // The title whose page started playback (the movie, or the episode's series), as the viewing
    // history keeps it for the home page's card.
    MediaItem item{};
    // "Start over": from the beginning even when the title is in progress.
    bool fromStart = false;

    static PlayerRequest movie(qint64 id);
    // The episode at `index` of `queue`, with the whole queue.
    static PlayerRequest episode(const EpisodeQueue &queue, int index);
    static PlayerRequest live(const QString &streamUrl);
    // This request moved to the episode at `index` of its queue: the same series and queue,
    // that episode's id and title.
    [[nodiscard]] PlayerRequest atEpisode(int index) const;

    [[nodiscard]] QString contentIdText() const { return QString::number(contentId); }
    [[nodiscard]] QString seriesIdText() const { return QString::number(seriesId); }
    [[nodiscard]] int episodeCount() const { return static_cast<int>(episodes.size()); }
    [[nodiscard]] bool hasNextEpisode() const;
    [[nodiscard]] bool hasPreviousEpisode() const;

    friend bool operator==(const PlayerRequest &, const PlayerRequest &) = default;
};

// Opens the player screen for `request`. With `replacing` (the current screen or anything in
// it), that screen is replaced instead, so Back leads to the screen below it. Returns at once.
void openPlayer(const PlayerRequest &request, QObject *replacing = nullptr);

} // namespace quillar

Q_DECLARE_METATYPE(quillar::PlayerRequest)
