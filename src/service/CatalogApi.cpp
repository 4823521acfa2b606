/*
 * Loads the catalogue: lists, single records and archive pages with their filter choices.
 * movies(), tv() and live() go through fetch(), which sends its own request without the headers of
 * Api and accepts status 200 alone; detail(), person() and the archive calls go through Api::get()
 * and so carry the user's credentials. Reading is kept apart from sending: readList(),
 * readArchivePage() and readArchiveChoices() work on a decoded JSON value. They differ in
 * strictness, since the first two throw on a wrong shape while the last gives empty choices.
 */
#include "service/CatalogApi.h"

#include "platform/Timings.h"
#include "service/Api.h"
#include "service/Errors.h"
#include "service/HttpSupport.h"
#include "service/Json.h"
#include "service/ServiceConfig.h"

#include <memory>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillar {

namespace {

// Encodes for a query, where a space is written as "+". A real plus sign has become "%2B" before
// the replacement, so the two stay distinct: "a+b c" gives "a%2Bb+c". Not for use on paths, where
// "+" means itself.
QByteArray formEncode(const QString &text)
{
    return QUrl::toPercentEncoding(text).replace("%20", "+");
}

// One record of the service: the object under "data" of the answer to `path`.
QCoro::Task<QJsonObject> record(QString path)
{
    const QJsonValue answer = co_await Api::get(std::move(path));
    // toObject() gives an empty object for any other kind of value, so an answer that is no object
    // fails the check below just like one without "data".
    const QJsonValue data = answer.toObject().value(QLatin1String("data"));
    if (!data.isObject()) {
        throw ApiError(QCoreApplication::translate("quillar::CatalogApi",
                                                   "The server returned an invalid response."));
    }
    co_return data.toObject();
}

} // namespace

QCoro::Task<QList<MediaItem>> CatalogApi::movies(QString query)
{
    // One page is requested and no further ones follow, so the result is whatever the service puts
    // on that page.
    QList<QPair<QString, QString>> params{{QStringLiteral("per_page"), QStringLiteral("60")}};
    if (!query.isEmpty()) {
        params.append({QStringLiteral("q"), query});
    }
    // The last argument is the message fetch() throws when the status is not 200; other failures
    // have their own texts.
    const QJsonArray data =
        co_await fetch(QStringLiteral("/movies"), std::move(params),
                       QCoreApplication::translate("quillar::CatalogApi", "Could not load movies"));
    QList<MediaItem> items;
    items.reserve(data.size());
    for (const QJsonValue &element : data) {
        // toObject() loses nothing here, because fetch() has already refused lists with an element
        // that is no object.
        items.append(MediaItem::fromJson(element.toObject(), QStringLiteral("movie")));
    }
    co_return items;
}

QCoro::Task<QList<MediaItem>> CatalogApi::tv()
{
    // Without parameters the address ends after the path, with no "?".
    const QJsonArray data =
        co_await fetch(QStringLiteral("/tv"), {},
                       QCoreApplication::translate("quillar::CatalogApi", "Could not load series"));
    QList<MediaItem> items;
    items.reserve(data.size());
    for (const QJsonValue &element : data) {
        items.append(MediaItem::fromJson(element.toObject(), QStringLiteral("tv")));
    }
    co_return items;
}

QCoro::Task<QList<QJsonObject>> CatalogApi::live(QString query)
{
    QList<QPair<QString, QString>> params{{QStringLiteral("per_page"), QStringLiteral("60")}};
    if (!query.isEmpty()) {
        params.append({QStringLiteral("q"), query});
    }
    const QJsonArray data = co_await fetch(
        QStringLiteral("/live-tv"), std::move(params),
        QCoreApplication::translate("quillar::CatalogApi", "Could not load Live TV"));
    // Channels stay raw JSON objects, whereas movies and series become MediaItem values.
    QList<QJsonObject> channels;
    channels.reserve(data.size());
    for (const QJsonValue &element : data) {
        channels.append(element.toObject());
    }
    co_return channels;
}

// Sends one GET and returns the array under "data" (every element checked to
// be an object). A fresh access manager per request: nothing is shared with
// other requests and the connection closes with it.
QCoro::Task<QJsonArray> CatalogApi::fetch(QString path, QList<QPair<QString, QString>> query,
                                          QString failure)
{
    // The slash is exempt from encoding so that the path keeps its separators.
    QByteArray address = ServiceConfig::apiBase().toString(QUrl::FullyEncoded).toUtf8() +
                         QUrl::toPercentEncoding(path, "/");
    for (qsizetype i = 0; i < query.size(); ++i) {
        // The first parameter is introduced by "?" and later ones by "&": a movie search for
        // "night train" ends in "/movies?per_page=60&q=night+train".
        address += (i == 0 ? '?' : '&') + formEncode(query.at(i).first) + '=' +
                   formEncode(query.at(i).second);
    }
    // The address is fully encoded by now; StrictMode takes it as it is instead of repairing it.
    const QNetworkRequest request(QUrl::fromEncoded(address, QUrl::StrictMode));

    // Lives in the coroutine's frame, so it survives the wait below. The reply is its child and
    // needs no owner of its own.
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setAutoDeleteReplies(false);
    QNetworkReply *reply = manager->get(request);
    const http::Outcome outcome = co_await http::waitForReply(reply, timings().catalogTimeout);
    if (outcome == http::Outcome::TimedOut) {
        // Already aborted by the wait; the manager and the reply go with this call.
        throw TimeoutError(QCoreApplication::translate("quillar::CatalogApi",
                                                       "The service did not answer in time."));
    }
    if (outcome == http::Outcome::TooLarge) {
        throw Error(QCoreApplication::translate("quillar::CatalogApi",
                                                "The server returned an invalid response."));
    }
    if (http::isTransportFailure(reply)) {
        throw NetworkError(
            QCoreApplication::translate("quillar::CatalogApi", "Cannot reach the service: ") +
            reply->errorString());
    }
    // Stricter than Api::decodeAnswer(), which accepts 200-299. The body of a refused answer is
    // not read, so a message from the service is not shown.
    if (http::statusOf(reply) != 200) {
        throw Error(failure);
    }
    const std::optional<QString> text =
        http::decodeText(reply->readAll(), reply->rawHeader("Content-Type"));
    // Text that cannot be decoded and text that is not JSON both end up as an empty value and
    // share one message.
    const std::optional<QJsonValue> value = text ? http::parseJson(*text) : std::nullopt;
    if (!value) {
        throw Error(QCoreApplication::translate("quillar::CatalogApi",
                                                "The server returned an invalid response."));
    }
    co_return readList(*value);
}

QJsonArray CatalogApi::readList(const QJsonValue &answer)
{
    if (!answer.isObject()) {
        throw TypeError(QCoreApplication::translate("quillar::CatalogApi",
                                                    "The server's answer is not a JSON object."));
    }
    const QJsonValue data = answer.toObject().value(QLatin1String("data"));
    // A missing or null "data" counts as an empty list, not as a failure.
    if (data.isUndefined() || data.isNull()) {
        return {};
    }
    if (!data.isArray()) {
        throw TypeError(QCoreApplication::translate("quillar::CatalogApi",
                                                    "The server's \"data\" is not a list."));
    }
    QJsonArray array = data.toArray();
    // A single wrong entry rejects the whole list, which lets callers convert the elements without
    // checking. std::as_const keeps the loop from detaching the array.
    for (const QJsonValue &element : std::as_const(array)) {
        if (!element.isObject()) {
            throw TypeError(QCoreApplication::translate(
                "quillar::CatalogApi", "An entry of the server's \"data\" is not an object."));
        }
    }
    return array;
}

QCoro::Task<QJsonObject> CatalogApi::detail(MediaItem item)
{
    // Any type other than "tv" is looked up as a movie: type "tv" with id 42 gives "/tv/42", an
    // empty type gives "/movies/42".
    const QString kind =
        item.type == QLatin1String("tv") ? QStringLiteral("/tv/") : QStringLiteral("/movies/");
    co_return co_await record(kind + QString::number(item.id));
}

QCoro::Task<QJsonObject> CatalogApi::person(qint64 id)
{
    co_return co_await record(QStringLiteral("/people/") + QString::number(id));
}

// ---- archives

namespace {

// Marked for translation here, translated where it is thrown.
const char *const kArchiveInvalid =
    QT_TRANSLATE_NOOP("quillar::CatalogApi", "The server returned an invalid response.");

// A count of the page answer: `fallback` when missing or null, the whole part
// of a number, and a failure for anything else.
qint64 archiveCount(const QJsonObject &answer, QLatin1String key, qint64 fallback)
{
    // A fallback covers absence only. A value that json::wholeNumber() cannot turn into a number
    // fails the whole page instead of being replaced by the fallback.
    const QJsonValue value = answer.value(key);
    if (json::isAbsent(value)) {
        return fallback;
    }
    const std::optional<qint64> number = json::wholeNumber(value, json::Overflow::Saturate);
    if (!number) {
        throw ApiError(QCoreApplication::translate("quillar::CatalogApi", kArchiveInvalid));
    }
    return *number;
}

} // namespace

// A type that is neither "movie" nor "tv" gets the live list, while archiveFiltersPath() falls
// back to the series filters. A new type therefore needs a branch in both.
QString CatalogApi::archivePath(const QString &type)
{
    if (type == QLatin1String("movie")) {
        return QStringLiteral("/catalog/movies");
    }
    if (type == QLatin1String("tv")) {
        return QStringLiteral("/tv/archive");
    }
    return QStringLiteral("/live-tv");
}

QString CatalogApi::archiveFiltersPath(const QString &type)
{
    if (type == QLatin1String("live")) {
        return QStringLiteral("/live-tv/filters");
    }
    if (type == QLatin1String("movie")) {
        return QStringLiteral("/movies/filters");
    }
    return QStringLiteral("/tv/filters");
}

QByteArray CatalogApi::archiveQuery(const QString &type, const ArchiveQuery &query)
{
    QList<QPair<QString, QString>> params{
        {QStringLiteral("page"), QString::number(query.page)},
        {QStringLiteral("per_page"), QStringLiteral("30")},
    };
    // Leaves empty filters out of the address altogether. The order of the calls below is the
    // order in the query.
    const auto optional = [&params](const QString &name, const QString &value) {
        if (!value.isEmpty()) {
            params.append({name, value});
        }
    };
    optional(QStringLiteral("q"), query.search);
    optional(QStringLiteral("country"), query.country);
    // Only movies send a sort order, and they send it even when it is empty, as "sort=".
    if (type == QLatin1String("movie")) {
        params.append({QStringLiteral("sort"), query.sort});
    }
    optional(QStringLiteral("year"), query.year);
    optional(QStringLiteral("genre"), query.genre);
    optional(QStringLiteral("category"), query.category);
    optional(QStringLiteral("status"), query.status);

    // For type "movie", page 2, search "night train" and sort "new", with the other filters empty,
    // this gives "page=2&per_page=30&q=night+train&sort=new".
    QByteArray text;
    for (const auto &[name, value] : params) {
        if (!text.isEmpty()) {
            text += '&';
        }
        text += formEncode(name) + '=' + formEncode(value);
    }
    return text;
}

QCoro::Task<CatalogApi::ArchivePage> CatalogApi::archivePage(QString type, ArchiveQuery query)
{
    // Percent-encoding leaves plain ASCII, so reading the query as Latin-1 loses nothing.
    const QString path =
        archivePath(type) + QLatin1Char('?') + QString::fromLatin1(archiveQuery(type, query));
    co_return readArchivePage(co_await Api::get(path));
}

CatalogApi::ArchivePage CatalogApi::readArchivePage(const QJsonValue &answer)
{
    // A wrong shape is an ApiError here, where readList() throws a TypeError; code that tells the
    // two apart depends on this.
    if (!answer.isObject()) {
        throw ApiError(QCoreApplication::translate("quillar::CatalogApi", kArchiveInvalid));
    }
    const QJsonObject object = answer.toObject();
    ArchivePage result;
    const QJsonValue data = object.value(QLatin1String("data"));
    // Absent "data" leaves the entries empty, and the counts below are still read.
    if (!json::isAbsent(data)) {
        if (!data.isArray()) {
            throw ApiError(QCoreApplication::translate("quillar::CatalogApi", kArchiveInvalid));
        }
        const QJsonArray array = data.toArray();
        result.entries.reserve(array.size());
        for (const QJsonValue &entry : array) {
            if (!entry.isObject()) {
                throw ApiError(QCoreApplication::translate("quillar::CatalogApi", kArchiveInvalid));
            }
            result.entries.append(entry.toObject());
        }
    }
    result.page = archiveCount(object, QLatin1String("page"), 1);
    result.totalPages = archiveCount(object, QLatin1String("total_pages"), 1);
    // Must come after the entries are filled, as their number is the fallback: three entries
    // without a "total" give 3.
    result.total = archiveCount(object, QLatin1String("total"), result.entries.size());
    return result;
}

QCoro::Task<CatalogApi::ArchiveChoices> CatalogApi::archiveChoices(QString type)
{
    // The type selects both the address and the way its answer is read, so both calls must get the
    // same one.
    co_return readArchiveChoices(type, co_await Api::get(archiveFiltersPath(type)));
}

CatalogApi::ArchiveChoices CatalogApi::readArchiveChoices(const QString &type,
                                                          const QJsonValue &answer)
{
    // An answer that is no object becomes an empty one, so the choices come out empty and nothing
    // is thrown.
    const QJsonObject object = answer.toObject();
    ArchiveChoices result;
    if (type == QLatin1String("live")) {
        // For live channels the choices lie at the top level of the answer, and the countries are
        // also given as a list of their own. Other types have theirs under "data" and leave
        // countries empty.
        result.countries = object.value(QLatin1String("countries")).toArray();
        result.choices = object;
    } else {
        result.choices = object.value(QLatin1String("data")).toObject();
    }
    return result;
}

} // namespace quillar
