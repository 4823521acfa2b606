#pragma once

// Helpers of the live channel player tests: channel records and list pages as the service sends
// them; the local service's control endpoint comes with them.

#include "service/Api.h"
#include "ServiceControl.h"
#include "TestSession.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillar::test {

// A channel record of country `code` as "/live-tv" lists it.
inline QJsonObject channelRecord(qint64 id, const QString &name, const QString &code = "ZZ",
                                 const QString &country = "Zedland")
{
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"logo_url", ""},
                       {"country_code", code},
                       {"country_name", country}};
}

// `count` channels with ids first, first + 1, ... named "<prefix> <id>".
inline QList<QJsonObject> channelRecords(qint64 first, int count, const QString &prefix = "Channel")
{
    QList<QJsonObject> out;
    for (int i = 0; i < count; ++i) {
        out.append(channelRecord(first + i, QStringLiteral("%1 %2").arg(prefix).arg(first + i)));
    }
    return out;
}

inline QByteArray listPage(const QList<QJsonObject> &channels, int page, int totalPages)
{
    QJsonArray data;
    for (const QJsonObject &c : channels) {
        data.append(c);
    }
    return QJsonDocument(QJsonObject{{"data", data},
                                     {"page", page},
                                     {"per_page", 60},
                                     {"total_pages", totalPages},
                                     {"total", static_cast<int>(channels.size())}})
        .toJson(QJsonDocument::Compact);
}

inline QByteArray playbackAnswer(const QString &url)
{
    return QJsonDocument(QJsonObject{{"playback_url", url}, {"status", "ready"}})
        .toJson(QJsonDocument::Compact);
}

// Every live channel of country `code` as the signed-in service lists them, page by page, in
// its order.
inline QList<QJsonObject> countryChannels(const QString &code)
{
    QList<QJsonObject> out;
    for (int page = 1;; ++page) {
        const QJsonValue reply = QCoro::waitFor(Api::get(
            QStringLiteral("/live-tv?country=%1&per_page=60&page=%2").arg(code).arg(page)));
        for (const QJsonValue &c : reply[QLatin1String("data")].toArray()) {
            out.append(c.toObject());
        }
        if (page >= reply[QLatin1String("total_pages")].toInt()) {
            return out;
        }
    }
}

} // namespace quillar::test
