#pragma once

// Helpers of the live channel player tests: channel records and
// list pages as the service sends them, and the local service's control endpoint.

#include "TestSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>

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

// A request to the local service's control endpoint. It blocks on its own socket without
// running the event loop, so nothing under test moves while the test looks.
inline QByteArray control(const QString &origin, const QByteArray &method, const QString &path,
                          const QByteArray &body = {})
{
    const QUrl url(origin);
    QTcpSocket socket;
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!socket.waitForConnected(5000)) {
        qWarning() << "control: no connection";
        return {};
    }
    QByteArray request = method + " " + path.toUtf8() +
                         " HTTP/1.1\r\nHost: " + url.authority().toUtf8() +
                         "\r\nConnection: close\r\n";
    if (!body.isEmpty()) {
        request +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n";
    }
    socket.write(request + "\r\n" + body);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) {
        answer += socket.readAll();
    }
    answer += socket.readAll();
    const qsizetype split = answer.indexOf("\r\n\r\n");
    return split < 0 ? QByteArray() : answer.mid(split + 4);
}

// "METHOD path?query" of the local service's logged requests whose path starts with `prefix`,
// oldest first.
inline QStringList loggedRequests(const QString &origin, const QString &prefix)
{
    QStringList out;
    const QJsonArray log =
        QJsonDocument::fromJson(control(origin, "GET", "/__control/requests")).array();
    for (const QJsonValue &entry : log) {
        const QString path = entry[QLatin1String("path")].toString();
        if (path.startsWith(prefix)) {
            const QString query = entry[QLatin1String("query")].toString();
            out << entry[QLatin1String("method")].toString() + " " + path +
                       (query.isEmpty() ? QString() : "?" + query);
        }
    }
    return out;
}

} // namespace quillar::test
