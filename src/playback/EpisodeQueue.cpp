#include "playback/EpisodeQueue.h"

#include "service/Json.h"

#include <cmath>
#include <limits>
#include <QJsonArray>

namespace quillar {

namespace {

constexpr double kLimit = 9223372036854775807.0; // 2^63

// A finite number as a whole id, truncated toward zero; beyond 64 bits the
// nearest 64-bit limit (a plain conversion would be undefined there).
qint64 saturatedWhole(double d)
{
    const double whole = std::trunc(d);
    if (whole >= kLimit) {
        return std::numeric_limits<qint64>::max();
    }
    if (whole < -kLimit) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(whole);
}

// A finite JSON number as a whole id; toInteger() keeps whole numbers beyond
// 2^53 exact.
qint64 wholeId(const QJsonValue &id)
{
    const double d = id.toDouble();
    const double whole = std::trunc(d);
    if (whole == d && whole < kLimit && whole >= -kLimit) {
        return id.toInteger(static_cast<qint64>(whole));
    }
    return saturatedWhole(d);
}

} // namespace

EpisodeQueue playableEpisodeQueue(const QJsonObject &detail)
{
    EpisodeQueue queue;
    const QJsonArray seasons = detail.value(QLatin1String("season_list")).toArray();
    for (const QJsonValue &season : seasons) {
        const QJsonObject seasonObject = season.toObject();
        const QJsonArray episodes = seasonObject.value(QLatin1String("episodes")).toArray();
        for (const QJsonValue &entry : episodes) {
            const QJsonObject episode = entry.toObject();
            const QJsonValue sources = episode.value(QLatin1String("source_count"));
            if (!sources.isDouble() || !(sources.toDouble() > 0)) {
                continue;
            }
            const QJsonValue id = episode.value(QLatin1String("id"));
            if (!id.isDouble() || !std::isfinite(id.toDouble())) {
                // Without a numeric id the episode cannot be asked for: skip it
                // rather than lose the whole queue.
                continue;
            }
            const QJsonValue seasonNumber = episode.value(QLatin1String("season_number"));
            queue.append(EpisodePlaybackItem{
                wholeId(id), json::scalarText(episode.value(QLatin1String("title"))),
                (seasonNumber.isDouble() ? seasonNumber
                                         : seasonObject.value(QLatin1String("season_number")))
                    .toInt(),
                episode.value(QLatin1String("episode_number")).toInt()});
        }
    }
    return queue;
}

qsizetype indexOfEpisode(const EpisodeQueue &queue, qint64 id)
{
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

QVariantList episodeQueueToVariant(const EpisodeQueue &queue)
{
    QVariantList list;
    list.reserve(queue.size());
    for (const EpisodePlaybackItem &item : queue) {
        list.append(item.id);
    }
    return list;
}

EpisodeQueue episodeQueueFromVariant(const QVariant &value)
{
    EpisodeQueue queue;
    const QVariantList list = value.toList();
    for (const QVariant &v : list) {
        // Only numbers travel here; anything else would make an item without
        // an id, so it is left out.
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            queue.append(EpisodePlaybackItem{v.toLongLong()});
            break;
        case QMetaType::Double:
            if (std::isfinite(v.toDouble())) {
                queue.append(EpisodePlaybackItem{saturatedWhole(v.toDouble())});
            }
            break;
        default:
            break;
        }
    }
    return queue;
}

} // namespace quillar
