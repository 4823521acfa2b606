#include "playback/PlaybackSession.h"

#include "service/Errors.h"
#include "service/Json.h"
#include "service/MediaRelay.h"
#include "service/ServiceConfig.h"

#include <cmath>
#include <QJsonArray>
#include <QRegularExpression>

namespace quillar {

namespace {

bool isNullish(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

} // namespace

PlaybackSessionReply PlaybackSessionReply::read(const QJsonValue &reply)
{
    if (!reply.isObject()) {
        throw ApiError(QStringLiteral("The playback session reply is not a JSON object."));
    }
    const QJsonObject object = reply.toObject();
    PlaybackSessionReply out;

    const QJsonValue progress = object.value(QLatin1String("progress"));
    if (progress.isDouble()) {
        out.progress = progress.toDouble();
    } else if (!isNullish(progress)) {
        throw ApiError(
            QStringLiteral("The playback session reply has a \"progress\" that is not a number."));
    }

    if (object.contains(QLatin1String("subtitles"))) {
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
    out.ready = !isNullish(url) &&
                json::scalarText(object.value(QLatin1String("status"))) == QLatin1String("ready");
    return out;
}

QString preparingStatus(double progress)
{
    if (progress > 0) {
        // std::round rounds halves away from zero.
        return QStringLiteral("Preparing original stream · %1%")
            .arg(static_cast<qint64>(std::round(progress)));
    }
    return QStringLiteral("Opening the original file…");
}

QString absolutePlaybackUrl(const QString &text)
{
    if (text.startsWith(QLatin1String("http"))) {
        return text;
    }
    QString origin = ServiceConfig::origin().toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
    if (!text.startsWith(QLatin1Char('/'))) {
        origin += QLatin1Char('/');
    }
    return origin + text;
}

QUrl engineMediaUrl(PlayerEngine *engine, const QUrl &url)
{
    return MediaRelay::instance()->address(engine, url);
}

QString maskStreamUrls(const QString &text)
{
    static const QRegularExpression address(QStringLiteral("https?://\\S+"));
    QString masked = text;
    masked.replace(address, QStringLiteral("[stream]"));
    return masked;
}

bool needsDesktopSoftwareDecoder(const QString &text)
{
    static const QRegularExpression decoder(
        QStringLiteral("hardware|hwdec|d3d11va|dxva2|videotoolbox|video decoder"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression failure(QStringLiteral("fail|error|unsupported|not supported"),
                                            QRegularExpression::CaseInsensitiveOption);
    return decoder.match(text).hasMatch() && failure.match(text).hasMatch();
}

} // namespace quillar
