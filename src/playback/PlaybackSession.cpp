/*
 * Gets a playable address for a piece of content by opening a session at the service and polling
 * until it is ready. negotiate() posts the request, passes the replies it examines through
 * PlaybackSessionReply::read() and, while the session is not ready, publishes the progress and
 * sleeps before asking again. It ends with a ready session, with nullopt when the object was
 * destroyed meanwhile, or with an exception for a failed request, a malformed reply or too many
 * attempts. The free functions build the paths, status texts and addresses; the live channel
 * player shares the one that makes addresses absolute.
 */
#include "playback/PlaybackSession.h"

#include "platform/BenchLog.h"
#include "platform/OwnedSleep.h"
#include "platform/Timings.h"
#include "service/Api.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MediaRelay.h"
#include "service/ServiceConfig.h"

#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <utility>

namespace quillar {

namespace {

// A key missing from a QJsonObject reads as undefined, so this treats a missing field and an
// explicit null alike.
bool isNullish(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

} // namespace

PlaybackSessionReply PlaybackSessionReply::read(const QJsonValue &reply)
{
    if (!reply.isObject()) {
        throw ApiError(QCoreApplication::translate(
            "quillar::SessionNegotiation", "The playback session reply is not a JSON object."));
    }
    const QJsonObject object = reply.toObject();
    PlaybackSessionReply out;

    const QJsonValue progress = object.value(QLatin1String("progress"));
    // A missing or null progress leaves the default in place; other types, even "40" as text, are
    // refused.
    if (progress.isDouble()) {
        out.progress = progress.toDouble();
    } else if (!isNullish(progress)) {
        throw ApiError(QCoreApplication::translate(
            "quillar::SessionNegotiation",
            "The playback session reply has a \"progress\" that is not a number."));
    }

    if (object.contains(QLatin1String("subtitles"))) {
        // Set by the mere presence of the key, so a null or empty list can be told apart from a
        // reply that does not mention subtitles.
        out.hasSubtitles = true;
        const QJsonValue subtitles = object.value(QLatin1String("subtitles"));
        if (subtitles.isArray()) {
            for (const QJsonValue &entry : subtitles.toArray()) {
                if (!entry.isObject()) {
                    throw ApiError(QStringLiteral(
                        "The playback session reply has \"subtitles\" that are not all objects."));
                }
                out.subtitles.append(entry.toObject());
            }
        } else if (!subtitles.isNull()) {
            throw ApiError(QStringLiteral(
                "The playback session reply has \"subtitles\" that are not a list."));
        }
    }

    const QJsonValue url = object.value(QLatin1String("playback_url"));
    out.playbackUrl = json::scalarText(url);
    out.sessionId = json::scalarText(object.value(QLatin1String("session_id")));
    // Ready takes both parts: a status of "ready" with a null or missing address counts as not
    // ready yet, and negotiate() goes on polling.
    out.ready = !isNullish(url) &&
                json::scalarText(object.value(QLatin1String("status"))) == QLatin1String("ready");
    if (out.ready && (!url.isString() || out.playbackUrl.isEmpty())) {
        // Opened as it stands, a list, an object or "" would become the service's own root.
        throw ApiError(QStringLiteral(
            "The playback session reply has a \"playback_url\" that is not an address."));
    }
    return out;
}

SessionNegotiation::SessionNegotiation(QObject *parent) : QObject(parent) {}

void SessionNegotiation::setStatus(const QString &status)
{
    m_status = status;
    Q_EMIT changed();
}

QCoro::Task<std::optional<ReadySession>> SessionNegotiation::negotiate(qint64 contentId,
                                                                       QString contentType)
{
    QPointer self(this);
    const JsonFields body{
        {QStringLiteral("content_type"), contentType},
        {QStringLiteral("content_id"), QJsonValue(contentId)},
        {QStringLiteral("quality"), QStringLiteral("1080p")},
        {QStringLiteral("client_mode"), QStringLiteral("native")},
        {QStringLiteral("direct_play_supported"), true},
    };
    bench::mark("session asked");
    QJsonValue raw = co_await Api::post(QStringLiteral("/playback/sessions"), body);

    const int attempts = timings().pollAttempts;
    // The first turn examines the reply to the POST and later turns those to the polls, so a
    // session that is ready at once returns without any sleep.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!self) {
            co_return std::nullopt;
        }
        // Each reply is read when its attempt examines it: the reply to the last poll is not.
        PlaybackSessionReply reply = PlaybackSessionReply::read(raw);
        if (reply.ready) {
            // Worked out before the next line moves the reply, and its address text with it, into
            // the result.
            QString url = absolutePlaybackUrl(reply.playbackUrl);
            co_return ReadySession{std::move(url), std::move(reply)};
        }
        // Stored before setStatus(), so that a listener to its changed() signal finds progress and
        // status in step.
        m_progress = reply.progress;
        setStatus(preparingStatus(m_progress));

        // Ends early when this negotiation is destroyed with its screen.
        co_await sleepWhileAlive(this, timings().pollInterval);
        if (!self) {
            co_return std::nullopt; // a closed screen sends no further poll
        }
        // The id comes from the reply just read, not from the first one, so each reply that is not
        // ready has to carry it.
        raw = co_await Api::get(sessionPollPath(reply.sessionId));
    }
    if (!self) {
        co_return std::nullopt;
    }
    throw ApiError(SessionNegotiation::tr(kGaveUp));
}

// The id is encoded to stay one path segment: "a/b" is sent as "a%2Fb".
QString sessionPollPath(const QString &sessionId)
{
    return QStringLiteral("/playback/sessions/") +
           QString::fromLatin1(QUrl::toPercentEncoding(sessionId));
}

QString preparingStatus(double progress)
{
    // Zero and negative values get the text without a figure. Above that, 0.4 shows as 0%, 99.5 as
    // 100%, and 250 is capped to 100%.
    if (progress > 0) {
        // A service that reports more than done is shown as done; capped first, so the rounded
        // figure always fits the integer it is shown as. std::round rounds halves away from zero.
        return SessionNegotiation::tr("Preparing original stream · %1%")
            .arg(static_cast<qint64>(std::round(std::min(progress, 100.0))));
    }
    return SessionNegotiation::tr("Opening the original file…");
}

QString absolutePlaybackUrl(const QString &text)
{
    if (text.startsWith(QLatin1String("http"))) {
        return text;
    }
    // The origin comes without a trailing slash and one is added only when the text does not start
    // with it, so "media/7" and "/media/7" both end up as the origin followed by "/media/7".
    QString origin = ServiceConfig::origin().toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
    if (!text.startsWith(QLatin1Char('/'))) {
        origin += QLatin1Char('/');
    }
    return origin + text;
}

// The address to open comes from the relay, which is asked for this engine and url together, so
// callers should use the result in place of the url they passed in.
QUrl engineMediaUrl(PlayerEngine *engine, const QUrl &url)
{
    return MediaRelay::instance()->address(engine, url);
}

} // namespace quillar
