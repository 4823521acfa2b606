/*
 * Sends JSON requests to the service and turns each answer into a value or an exception. get() and
 * post() both go through send(), which adds headers(), waits for the reply under a time limit,
 * throws for timeouts, oversized answers and transport failures, and hands the rest to
 * decodeAnswer(). The requests share one network manager, made at first use, and a counter of
 * running requests that apiRequestsInFlight() reports. mediaHeaders() stands apart: it decides
 * whether a media address gets the same headers, token included.
 */
#include "service/Api.h"

#include "platform/Timings.h"
#include "service/Errors.h"
#include "service/HttpSupport.h"
#include "service/Json.h"
#include "service/RequestsInFlight.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"

#include <memory>
#include <QCoreApplication>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillar {

namespace {

// Held untranslated and translated at the throw, so the message follows the language in use at
// that time.
const char *const kInvalidResponse =
    QT_TRANSLATE_NOOP("quillar::Api", "The server returned an invalid response.");

// The app keeps no cookies between requests.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace

HeaderList Api::headers()
{
    HeaderList list{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    // The token is read at each call, so signing in or out takes effect with the next request.
    if (const std::optional<QString> token = Session::instance()->token()) {
        list.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token});
    }
    return list;
}

HeaderList Api::mediaHeaders(const QUrl &url)
{
    const QUrl origin = ServiceConfig::origin();
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    // The check for an empty host keeps an address without one from matching an origin that has
    // none either.
    if (host.isEmpty() || scheme != origin.scheme().toLower() ||
        host.compare(origin.host(), Qt::CaseInsensitive) != 0) {
        return {};
    }
    const int defaultPort = scheme == QLatin1String("https")  ? 443
                            : scheme == QLatin1String("http") ? 80
                                                              : -1;
    if (url.port(defaultPort) != origin.port(defaultPort)) {
        return {};
    }
    const bool secure = scheme == QLatin1String("https");
    // Testing the origin's host is enough, as the address has been found to have the same host
    // above.
    const bool onLoopback =
        scheme == QLatin1String("http") && ServiceConfig::isLoopbackHost(origin.host());
    if (!secure && !onLoopback) {
        return {}; // never in clear text across a network
    }
    return headers();
}

QByteArray Api::serialise(const JsonFields &body)
{
    // The object is written by hand because QJsonObject sorts its keys: the fields "b" = 1, "a" =
    // 2 must come out as {"b":1,"a":2}. A key given twice is written twice.
    QByteArray text("{");
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (i > 0) {
            text.append(',');
        }
        text.append(http::jsonText(QJsonValue(body.at(i).first)));
        text.append(':');
        text.append(http::jsonText(body.at(i).second));
    }
    text.append('}');
    return text;
}

QNetworkAccessManager *Api::client()
{
    // The manager has no parent and is not deleted. As a QObject it belongs to the thread of the
    // first call, so later requests must come from that thread too.
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager;
        // Redirects are followed only to the same scheme, host and port, so the
        // Authorization header never reaches another host.
        m->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        // The manager takes ownership of the jar.
        m->setCookieJar(new NoCookieJar(m));
        // Replies are left to their requester; send() holds each one in a smart pointer.
        m->setAutoDeleteReplies(false);
        return m;
    }();
    return manager;
}

QCoro::Task<QJsonValue> Api::get(QString path)
{
    co_return co_await send(QByteArrayLiteral("GET"), std::move(path), {});
}

QCoro::Task<QJsonValue> Api::post(QString path, JsonFields body)
{
    co_return co_await send(QByteArrayLiteral("POST"), std::move(path), serialise(body));
}

namespace {

int &inFlight()
{
    // A plain int without a lock, so requests must start and end on one thread.
    static int count = 0;
    return count;
}

// Counts one request for as long as its coroutine runs.
struct InFlight
{
    InFlight() { ++inFlight(); }
    ~InFlight() { --inFlight(); }
    // A copy would count down a second time without having counted up.
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
    InFlight(InFlight &&) = delete;
    InFlight &operator=(InFlight &&) = delete;
};

} // namespace

int apiRequestsInFlight()
{
    return inFlight();
}

// The parameters are taken by value because the coroutine suspends, and references could outlive
// what they refer to.
QCoro::Task<QJsonValue> Api::send(QByteArray method, QString path, QByteArray body)
{
    // Declared first, so the count drops again on every way out, exceptions included.
    const InFlight counted;
    const QUrl url(ServiceConfig::apiBase().toString(QUrl::FullyEncoded) + path);
    if (!url.isValid()) {
        throw Error(QCoreApplication::translate("quillar::Api",
                                                "Cannot make a request address from \"%1\".")
                        .arg(path));
    }
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers()) {
        request.setRawHeader(name.toLatin1(), value.toUtf8());
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);

    // Any method other than "POST" is sent as GET, and its body is ignored.
    QNetworkReply *reply =
        method == "POST" ? client()->post(request, body) : client()->get(request);
    const std::unique_ptr<QNetworkReply, DeleteLater> owned(reply);
    const http::Outcome outcome = co_await http::waitForReply(reply, timings().apiTimeout);
    if (outcome == http::Outcome::TimedOut) {
        // The wait has aborted the request; a late answer cannot reach anyone.
        throw TimeoutError(
            QCoreApplication::translate("quillar::Api", "The service did not answer in time."));
    }
    if (outcome == http::Outcome::TooLarge) {
        throw ApiError(QCoreApplication::translate("quillar::Api", kInvalidResponse));
    }
    // What gets past this point goes on with its status, so that decodeAnswer() can read the
    // service's own message from an error answer.
    if (http::isTransportFailure(reply)) {
        throw NetworkError(
            QCoreApplication::translate("quillar::Api", "Cannot reach the service: ") +
            reply->errorString());
    }
    co_return decodeAnswer(reply->readAll(), reply->rawHeader("Content-Type"),
                           http::statusOf(reply));
}

QJsonValue Api::decodeAnswer(const QByteArray &body, const QByteArray &contentType, int status)
{
    // The body is decoded before the status is looked at: a 502 with an HTML page therefore gives
    // the invalid-response message, not "Request failed".
    const std::optional<QString> text = http::decodeText(body, contentType);
    const std::optional<QJsonValue> value = text ? http::parseJson(*text) : std::nullopt;
    if (!value) {
        throw ApiError(QCoreApplication::translate("quillar::Api", kInvalidResponse));
    }
    if (status >= 200 && status <= 299) {
        return *value;
    }
    if (value->isObject()) {
        const QJsonValue error = value->toObject().value(QLatin1String("error"));
        if (error.isObject()) {
            const QJsonValue message = error.toObject().value(QLatin1String("message"));
            // An empty or blank message would show the user nothing: the general text
            // stands in for it.
            const QString shown = json::text(message);
            // Null and missing messages are ruled out on their own, whatever text json::text()
            // makes of them.
            if (!message.isNull() && !message.isUndefined() && !shown.trimmed().isEmpty()) {
                throw ApiError(shown);
            }
        }
    }
    throw ApiError(QCoreApplication::translate("quillar::Api", "Request failed"));
}

} // namespace quillar
