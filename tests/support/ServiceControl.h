#pragma once

// The local service's control endpoint (/__control: faults, the request log, the configuration),
// for tests that run against the service.

#include <QByteArray>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QUrl>

namespace quillar::test {

// A request to the control endpoint of the service at `origin`; answers the body of its answer
// (empty when none came). It blocks on its own socket without running the event loop, so nothing
// under test moves while the test looks.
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

// How many polls a new playback session answers "preparing" before it is ready.
inline void setPollSteps(const QString &origin, int steps)
{
    control(origin, "POST", "/__control/config",
            QByteArray("{\"poll_steps\":") + QByteArray::number(steps) + "}");
}

// "METHOD path?query" of the service's logged requests whose path starts with `prefix`, oldest
// first.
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
