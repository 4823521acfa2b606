#pragma once

#include <optional>
#include <QJsonObject>
#include <QString>

namespace quillar {

// How far a user got in a movie or an episode, as one pure rule set. With position p and
// duration d (seconds):
//   in progress  p >= min(60 s, 10% of d), and not finished
//   finished     p >= d - min(120 s, 5% of d), or the engine reached the end
// A finished title is marked watched and its position dropped. A title in progress resumes at
// max(0, p - min(10 s, 10% of d)), a little before where it stopped. An unknown duration (0 or
// less) never counts as progress.
enum class ViewingState
{
    NotStarted, // too little was seen to be worth resuming
    InProgress,
    Finished
};

[[nodiscard]] ViewingState viewingState(double position, double duration, bool reachedEnd = false);
// Where playback of a title at `position` of `duration` starts: the resume point while it is in
// progress, else 0 (from the beginning).
[[nodiscard]] double resumePosition(double position, double duration);

// One title in a user's viewing history, with what the home page needs to draw its card and
// open its page without asking the service: the movie itself, or the episode with its series.
struct ViewingEntry
{
    qint64 contentId = 0;
    QString contentType; // "movie" or "episode"
    QString title;       // the movie's or the episode's title
    QString posterUrl;
    QString backdropUrl;
    // The page a card opens: the movie, or the episode's series (type "tv"), with the texts its
    // header shows.
    qint64 itemId = 0;
    QString itemType;
    QString itemTitle;
    QString overview;
    QString genre;
    qint64 year = 0;
    double rating = 0;
    int seasonNumber = 0; // episodes only; 0 when unknown
    int episodeNumber = 0;

    double position = 0; // seconds; 0 once watched to the end
    double duration = 0;
    bool watched = false;
    qint64 updatedAt = 0; // milliseconds since the epoch of the last change

    [[nodiscard]] QString key() const { return keyOf(contentType, contentId); }
    static QString keyOf(const QString &type, qint64 id);
    [[nodiscard]] bool inProgress() const
    {
        return viewingState(position, duration) == ViewingState::InProgress;
    }
    // The fraction seen, 0..1.
    [[nodiscard]] double fraction() const;

    [[nodiscard]] QJsonObject toJson() const;
    // Nothing when the object lacks an id or a known type.
    static std::optional<ViewingEntry> fromJson(const QJsonObject &object);
};

} // namespace quillar
