#include "service/HttpSupport.h"

#include <coroutine>
#include <memory>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

namespace quillar::http {

namespace {

// One wait on one reply. Whichever comes first (finished, time-out, too
// large) settles it; everything after that is ignored. The waiting coroutine
// is resumed from the event loop, never from inside the reply's signal.
//
// Written by hand rather than with QCoro 0.8's waitForFinished(timeout): that
// one resumes through a queued connection which still fires after its awaiter
// is gone when the answer and the time-out land in one pass of the event loop,
// and it cannot watch the body size while it waits.
struct WaitState
{
    std::coroutine_handle<> handle;
    bool settled = false;
    Outcome outcome = Outcome::Finished;
    QMetaObject::Connection finished;
    QMetaObject::Connection progress;
    QPointer<QTimer> timer;
};

void settle(const std::shared_ptr<WaitState> &state, Outcome outcome)
{
    if (state->settled) {
        return;
    }
    state->settled = true;
    state->outcome = outcome;
    QObject::disconnect(state->finished);
    QObject::disconnect(state->progress);
    if (state->timer) {
        state->timer->stop();
        state->timer->deleteLater();
    }
    const std::coroutine_handle<> handle = state->handle;
    QTimer::singleShot(0, [handle] { handle.resume(); });
}

class ReplyWait
{
public:
    ReplyWait(QNetworkReply *reply, std::chrono::milliseconds timeout)
        : m_reply(reply), m_timeout(timeout), m_state(std::make_shared<WaitState>())
    {}

    bool await_ready() const noexcept { return m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto state = m_state;
        state->handle = handle;
        QNetworkReply *reply = m_reply;
        state->finished = QObject::connect(reply, &QNetworkReply::finished, reply,
                                           [state] { settle(state, Outcome::Finished); });
        state->progress =
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [state, reply](qint64 received, qint64 total) {
                                 if (received > kMaxBodyBytes || total > kMaxBodyBytes) {
                                     settle(state, Outcome::TooLarge);
                                     abortRunning(reply);
                                 }
                             });
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        state->timer = timer;
        QObject::connect(timer, &QTimer::timeout, timer, [state, guarded = QPointer(reply)] {
            settle(state, Outcome::TimedOut);
            // Settled first, so the finished signal that abort() emits is not
            // taken for an answer.
            if (guarded) {
                abortRunning(guarded);
            }
        });
        timer->start(m_timeout);
    }

    Outcome await_resume() const noexcept
    {
        return m_state->settled ? m_state->outcome : Outcome::Finished;
    }

private:
    QNetworkReply *m_reply;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<WaitState> m_state;
};

} // namespace

QCoro::Task<Outcome> waitForReply(QNetworkReply *reply, std::chrono::milliseconds timeout)
{
    co_return co_await ReplyWait(reply, timeout);
}

bool abortRunning(QNetworkReply *reply)
{
    if (reply == nullptr || reply->isFinished() || reply->error() != QNetworkReply::NoError) {
        return false;
    }
    reply->abort();
    return true;
}

bool isTransportFailure(QNetworkReply *reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError) {
        return false;
    }
    // Connection-level errors (1-99) and proxy errors (100-199) are failures
    // to talk to the service, even when part of an answer came before them.
    if (error < QNetworkReply::ContentAccessDenied) {
        return true;
    }
    return statusOf(reply) == 0;
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

std::optional<QString> decodeText(const QByteArray &body, const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset") {
            continue;
        }
        charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
            charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (charset.isEmpty()) {
        if (mediaType == "application/json") {
            charset = "UTF-8";
        } else {
            return QString::fromLatin1(body);
        }
    }
    QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    QString text = decoder.decode(body);
    if (decoder.hasError()) {
        // Bytes that are not valid in the named charset: the body cannot be
        // read, rather than read with replacement characters in it.
        return std::nullopt;
    }
    return text;
}

std::optional<QJsonValue> parseJson(const QString &text)
{
    // QJsonDocument only takes an object or an array at the top, so the text
    // is parsed as the single element of an array.
    QByteArray wrapped;
    const QByteArray utf8 = text.toUtf8();
    wrapped.reserve(utf8.size() + 2);
    wrapped.append('[').append(utf8).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = document.array();
    if (array.size() != 1) {
        return std::nullopt; // empty text, or "1, 2"
    }
    return array.at(0);
}

QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace quillar::http
