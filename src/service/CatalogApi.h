#pragma once

#include "service/MediaItem.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace quillar {

// The public catalogue lists. Sends no credentials and no headers of its own,
// uses a new connection for every request, waits timings().catalogTimeout and
// accepts only status 200. Holds no state: make as many as you like.
class CatalogApi
{
public:
    // GET /movies?per_page=60[&q=query]; fails with "Could not load movies".
    QCoro::Task<QList<MediaItem>> movies(QString query = {});
    // GET /tv (the whole list); fails with "Could not load series".
    QCoro::Task<QList<MediaItem>> tv();
    // GET /live-tv?per_page=60[&q=query]: the channel objects unchanged;
    // fails with "Could not load Live TV".
    QCoro::Task<QList<QJsonObject>> live(QString query);

    // The detail record of a title, with the signed-in user's credentials:
    // GET /tv/{id} for a series ("tv"), /movies/{id} otherwise; the object
    // under "data". Fails with Api's errors, and with "The server returned an
    // invalid response." when "data" is not an object.
    QCoro::Task<QJsonObject> detail(MediaItem item);
    // A person and their credits: GET /people/{id}; the object under "data",
    // failing as detail() does.
    QCoro::Task<QJsonObject> person(qint64 id);

private:
    static QCoro::Task<QJsonArray> fetch(QString path, QList<QPair<QString, QString>> query,
                                         QString failure);

public:
    // ---- The paged archives of movies, series and channels. Unlike the public
    // lists above these go through Api: the bearer token when signed in, its
    // time limit, and ApiError for a refused answer.

    // What one archive page is asked for; "" means "all" for every filter.
    struct ArchiveQuery
    {
        qint64 page = 1;
        QString search; // sent as "q" when not empty (already trimmed)
        QString country;
        QString sort = QStringLiteral("popular"); // sent for "movie" only
        QString year;
        QString genre;
        QString category;
        QString status;
    };

    // One page of an archive as the service reported it.
    struct ArchivePage
    {
        QList<QJsonObject> entries; // in the service's order
        qint64 page = 1;
        qint64 totalPages = 1;
        qint64 total = 0;
    };

    // The filter choices of an archive: for "live" the countries and the whole
    // answer; for "movie" and "tv" the answer's "data" object.
    struct ArchiveChoices
    {
        QJsonArray countries;
        QJsonObject choices;
    };

    // The list path of an archive kind: "/catalog/movies" for "movie",
    // "/tv/archive" for "tv", "/live-tv" for anything else.
    static QString archivePath(const QString &type);
    // The filter-choices path: "/live-tv/filters", "/movies/filters" or "/tv/filters".
    static QString archiveFiltersPath(const QString &type);
    // The form-encoded query of a page request, parameters in a fixed order:
    // page, per_page, q, country, sort (movies only, always), year, genre,
    // category, status; empty values are left out.
    static QByteArray archiveQuery(const QString &type, const ArchiveQuery &query);

    // GET one archive page. A missing "page" or "total_pages" counts as 1, a
    // missing "total" as the number of entries received; a "data" that is not
    // a list (or holds a non-object), counts that are not numbers and an answer
    // that is not an object fail with ApiError.
    static QCoro::Task<ArchivePage> archivePage(QString type, ArchiveQuery query);
    // GET the filter choices of an archive kind. Absent parts give empty ones.
    static QCoro::Task<ArchiveChoices> archiveChoices(QString type);

    // ---- The readers of the answers above, without the request.

    // The list under "data" of a public catalogue answer (every element an
    // object; missing or null gives an empty list); TypeError otherwise.
    static QJsonArray readList(const QJsonValue &answer);
    // An archive page answer, as archivePage() describes it.
    static ArchivePage readArchivePage(const QJsonValue &answer);
    // A filter-choices answer of an archive kind, as archiveChoices() describes it.
    static ArchiveChoices readArchiveChoices(const QString &type, const QJsonValue &answer);
};

} // namespace quillar
