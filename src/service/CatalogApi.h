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
};

} // namespace quillar
