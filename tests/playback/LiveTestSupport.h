#pragma once

// Helpers of the live channel player tests: a session with private storage, channel records and
// list pages as the service sends them, and the local service's control endpoint.

#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "service/Session.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

namespace quillar::test {

// The session with storage of its own for one test program; signs in with a made-up token (for
// scripted servers) or leaves signing in to the test.
class LiveSession
{
public:
    LiveSession()
    {
        m_prefs = std::make_unique<SettingsPreferenceStore>(m_dir.filePath("prefs.ini"));
        Session::instance()->setStorage(m_prefs.get(), &m_secrets);
    }
    ~LiveSession() { Session::instance()->setStorage(nullptr, nullptr); }
    LiveSession(const LiveSession &) = delete;
    LiveSession &operator=(const LiveSession &) = delete;

    static void signInWithTestToken()
    {
        QCoro::waitFor(Session::instance()->accept(
            QJsonObject{{QStringLiteral("token"), QStringLiteral("live-test-token")},
                        {QStringLiteral("user"),
                         QJsonObject{{QStringLiteral("name"), QStringLiteral("Tess")}}}}));
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsPreferenceStore> m_prefs;
    MemorySecretStore m_secrets;
};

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
