#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillar {

// Header names and values, in the order they are sent.
using HeaderList = QList<QPair<QString, QString>>;
// A JSON object whose keys keep the order they were given in.
using JsonFields = QList<QPair<QString, QJsonValue>>;

// The client for the service's REST interface, with the signed-in user's
// credentials. No instances: one process-wide HTTP client, made at first use.
//
// Failures: ApiError for every answer that came back (with the service's
// message, "Request failed" or "The server returned an invalid response."),
// TimeoutError when no complete answer came within timings().apiTimeout, and
// NetworkError when the service could not be reached.
class Api
{
public:
    Api() = delete;

    // "Content-Type: application/json", then "Authorization: Bearer <token>"
    // when signed in. A new list at each call.
    static HeaderList headers();

    // GET the API base followed by `path` (which starts with "/" and may carry
    // a query) and return the decoded JSON value of the answer.
    static QCoro::Task<QJsonValue> get(QString path);

    // POST `body` as a JSON object (UTF-8, keys in the given order; an empty
    // list sends "{}") and return the decoded JSON value of the answer.
    static QCoro::Task<QJsonValue> post(QString path, JsonFields body = {});

    // The headers to send with a media address: headers() when the address is
    // on the service's own origin (same scheme, host and port; the host's
    // letter case and the path do not matter), otherwise none. Plain http gets
    // them only when the origin itself is on loopback, so the token never
    // crosses a network in clear text.
    static HeaderList mediaHeaders(const QUrl &url);

    // The JSON text of `body`, keys in order. Exposed for tests.
    static QByteArray serialise(const JsonFields &body);

    // The value of a complete answer: its body read by the Content-Type's
    // charset and parsed as JSON. A status of 200-299 gives the value; any
    // other throws ApiError with the service's "error.message" when there is
    // one with text to show, else "Request failed"; a body that cannot be read throws
    // ApiError("The server returned an invalid response.").
    static QJsonValue decodeAnswer(const QByteArray &body, const QByteArray &contentType,
                                   int status);

private:
    static QNetworkAccessManager *client();
    static QCoro::Task<QJsonValue> send(QByteArray method, QString path, QByteArray body);
};

} // namespace quillar
