#include "playback/EpisodeQueue.h"

#include "service/Json.h"

#include <cmath>
#include <limits>
#include <optional>
#include <QJsonArray>
#include <QVariantMap>

namespace quillar {

namespace {

constexpr double kLimit = 9223372036854775808.0; // 2^63

const QString kIdKey = QStringLiteral("id");
const QString kTitleKey = QStringLiteral("title");

// A finite number as a whole id, truncated toward zero; nothing beyond 64 bits. Such a number
// names no episode the service can have, and no nearest value may stand in for it: every one of
// them would become the same id, one that may well belong to another episode.
std::optional<qint64> wholeId(double d)
{
    const double whole = std::trunc(d);
    if (!std::isfinite(whole) || whole >= kLimit || whole < -kLimit) {
        return std::nullopt;
    }
    return static_cast<qint64>(whole);
}

// An id as it travels: decimal text (so it never becomes a JavaScript number on the way) or a
// number that a view handed back.
std::optional<qint64> travelledId(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::UInt:
        return qint64(v.toUInt());
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        return u <= qulonglong(std::numeric_limits<qint64>::max()) ? std::optional(qint64(u))
                                                                   : std::nullopt;
    }
    case QMetaType::Double:
        return wholeId(v.toDouble());
    default:
        return std::nullopt;
    }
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
            // Without a numeric id within 64 bits the episode cannot be asked for: skip it
            // rather than lose the whole queue. toInteger() keeps whole ids beyond 2^53 exact.
            const std::optional<qint64> id =
                json::wholeNumber(episode.value(QLatin1String("id")), json::Overflow::Refuse);
            if (!id) {
                continue;
            }
            const QJsonValue seasonNumber = episode.value(QLatin1String("season_number"));
            queue.append(EpisodePlaybackItem{
                *id, json::scalarText(episode.value(QLatin1String("title"))),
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
        list.append(QVariantMap{{kIdKey, QString::number(item.id)}, {kTitleKey, item.title}});
    }
    return list;
}

EpisodeQueue episodeQueueFromVariant(const QVariant &value)
{
    EpisodeQueue queue;
    const QVariantList list = value.toList();
    for (const QVariant &v : list) {
        // An entry is {id, title} with the id as decimal text, or a bare number (an id without
        // a title). Anything without a usable id would make an episode that cannot be asked
        // for, so it is left out.
        std::optional<qint64> id;
        QString title;
        if (v.typeId() == QMetaType::QVariantMap) {
            const QVariantMap entry = v.toMap();
            const QVariant idValue = entry.value(kIdKey);
            if (idValue.typeId() == QMetaType::QString) {
                bool ok = false;
                const qint64 parsed = idValue.toString().toLongLong(&ok);
                if (ok) {
                    id = parsed;
                }
            } else {
                id = travelledId(idValue);
            }
            const QVariant titleValue = entry.value(kTitleKey);
            if (titleValue.typeId() == QMetaType::QString) {
                title = titleValue.toString();
            }
        } else {
            id = travelledId(v);
        }
        if (id) {
            queue.append(EpisodePlaybackItem{*id, title});
        }
    }
    return queue;
}

} // namespace quillar
