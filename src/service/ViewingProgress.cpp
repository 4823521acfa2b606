/*
 * Classifies a playback position as not started, in progress or finished, derives the resume point
 * from that, and converts viewing entries to and from JSON. resumePosition() and
 * ViewingEntry::inProgress() both ask viewingState(), so its thresholds govern all three. Reading
 * is lenient: only a bad id or an unknown type rejects an object, while other missing or mistyped
 * fields become empty, false or zero.
 */
#include "service/ViewingProgress.h"

#include <algorithm>
#include <cmath>

namespace quillar {

namespace {
const QString kMovie = QStringLiteral("movie");
const QString kEpisode = QStringLiteral("episode");

bool known(double seconds)
{
    return std::isfinite(seconds) && seconds > 0;
}
} // namespace

ViewingState viewingState(double position, double duration, bool reachedEnd)
{
    // Comes first so that reaching the end counts even when the duration is unknown.
    if (reachedEnd) {
        return ViewingState::Finished;
    }
    if (!known(duration) || !std::isfinite(position)) {
        return ViewingState::NotStarted;
    }
    // For 6000 s, 5% is 300, capped at 120, so the title is finished from 5880 s; for 1000 s it is
    // finished from 950 s. This must be tested before the lower threshold, which such positions
    // also pass.
    if (position >= duration - std::min(120.0, 0.05 * duration)) {
        return ViewingState::Finished;
    }
    // A 6000 s film is in progress from 60 s, a 300 s episode from 30 s.
    if (position >= std::min(60.0, 0.10 * duration)) {
        return ViewingState::InProgress;
    }
    return ViewingState::NotStarted;
}

double resumePosition(double position, double duration)
{
    if (viewingState(position, duration) != ViewingState::InProgress) {
        return 0;
    }
    // At 100 s of 6000 s playback resumes at 90 s. At 5 s of 50 s the step back is 5 s, giving 0.
    return std::max(0.0, position - std::min(10.0, 0.10 * duration));
}

QString ViewingEntry::keyOf(const QString &type, qint64 id)
{
    // The type is part of the key because a movie and an episode may share an id: "movie:7" and
    // "episode:7" are two entries.
    return type + QLatin1Char(':') + QString::number(id);
}

double ViewingEntry::fraction() const
{
    if (!known(duration) || !std::isfinite(position)) {
        return 0;
    }
    // A position past the duration gives 1, a negative one 0. The check above also keeps a zero
    // duration from being divided by.
    return std::clamp(position / duration, 0.0, 1.0);
}

QJsonObject ViewingEntry::toJson() const
{
    // Ids as text: a JSON number read back as a double keeps only 53 bits.
    QJsonObject o{
        {QStringLiteral("id"), QString::number(contentId)},
        {QStringLiteral("type"), contentType},
        {QStringLiteral("title"), title},
        {QStringLiteral("poster_url"), posterUrl},
        {QStringLiteral("backdrop_url"), backdropUrl},
        {QStringLiteral("item_id"), QString::number(itemId)},
        {QStringLiteral("item_type"), itemType},
        {QStringLiteral("item_title"), itemTitle},
        {QStringLiteral("overview"), overview},
        {QStringLiteral("genre"), genre},
        {QStringLiteral("year"), QString::number(year)},
        {QStringLiteral("rating"), rating},
        {QStringLiteral("position"), position},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("watched"), watched},
        {QStringLiteral("updated_at"), QString::number(updatedAt)},
    };
    if (contentType == kEpisode) {
        o.insert(QStringLiteral("season_number"), seasonNumber);
        o.insert(QStringLiteral("episode_number"), episodeNumber);
    }
    return o;
}

std::optional<ViewingEntry> ViewingEntry::fromJson(const QJsonObject &o)
{
    ViewingEntry e;
    bool ok = false;
    // The id must be text: toString() of a JSON number is empty, the conversion then fails, and
    // the object is refused.
    e.contentId = o.value(QLatin1String("id")).toString().toLongLong(&ok);
    e.contentType = o.value(QLatin1String("type")).toString();
    if (!ok || (e.contentType != kMovie && e.contentType != kEpisode)) {
        return std::nullopt;
    }
    auto number = [](const QJsonValue &v) {
        const double d = v.toDouble();
        return std::isfinite(d) ? d : 0.0;
    };
    e.title = o.value(QLatin1String("title")).toString();
    e.posterUrl = o.value(QLatin1String("poster_url")).toString();
    e.backdropUrl = o.value(QLatin1String("backdrop_url")).toString();
    e.itemId = o.value(QLatin1String("item_id")).toString().toLongLong();
    e.itemType = o.value(QLatin1String("item_type")).toString();
    e.itemTitle = o.value(QLatin1String("item_title")).toString();
    e.overview = o.value(QLatin1String("overview")).toString();
    e.genre = o.value(QLatin1String("genre")).toString();
    e.year = o.value(QLatin1String("year")).toString().toLongLong();
    e.rating = number(o.value(QLatin1String("rating")));
    e.seasonNumber = o.value(QLatin1String("season_number")).toInt();
    e.episodeNumber = o.value(QLatin1String("episode_number")).toInt();
    e.position = std::max(0.0, number(o.value(QLatin1String("position"))));
    e.duration = std::max(0.0, number(o.value(QLatin1String("duration"))));
    e.watched = o.value(QLatin1String("watched")).toBool();
    // An unreadable time becomes 0, so the entry sorts as the oldest and is the first to be
    // trimmed.
    e.updatedAt = o.value(QLatin1String("updated_at")).toString().toLongLong();
    return e;
}

} // namespace quillar
