#pragma once

// Pieces shared by the service client and the catalogue client.

#include <chrono>
#include <optional>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

class QNetworkReply;

namespace quillar::http {

// Bodies larger than this are refused (the reply is aborted) instead of held.
inline constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;

enum class Outcome
{
    Finished, // the reply finished (successfully or not)
    TimedOut, // the time ran out first; the reply was aborted
    TooLarge, // the body passed kMaxBodyBytes; the reply was aborted
};

// Waits for `reply` to finish, at most `timeout`. On time-out the reply is
// aborted, so its connection goes back to the network manager's pool (which
// holds only six per host) instead of waiting on an answer nobody reads. Never
// resumes the caller twice: an answer that comes later is not seen by this
// wait. The caller keeps ownership of `reply`.
QCoro::Task<Outcome> waitForReply(QNetworkReply *reply, std::chrono::milliseconds timeout);

// True when the reply failed at the transport (refused, host not found, TLS,
// dropped mid-body, refused redirect) rather than with an HTTP answer.
bool isTransportFailure(QNetworkReply *reply);

// Aborts `reply` if it is still running and has not failed. One that has failed already (an
// HTTP error status whose body is still arriving) is left alone: aborting would fail it a second
// time, which Qt refuses with "this method must only be called once"; deleting the reply ends
// its transfer. Answers whether it aborted.
bool abortRunning(QNetworkReply *reply);

// The HTTP status of a finished reply, or 0 when none came.
int statusOf(QNetworkReply *reply);

// Reads `body` as text by the Content-Type's charset: application/json
// without one is UTF-8, any other type without one is Latin-1. Returns
// nothing for an unknown charset or bytes that are invalid in it.
std::optional<QString> decodeText(const QByteArray &body, const QByteArray &contentType);

// Parses any JSON value (also a bare true, 3 or "text"); nothing when `text`
// is not exactly one valid JSON value (empty, trailing garbage, too deep).
std::optional<QJsonValue> parseJson(const QString &text);

// The compact JSON text of one value ("7", "\"a\"", "{...}").
QByteArray jsonText(const QJsonValue &value);

} // namespace quillar::http
