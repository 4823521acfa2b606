#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

namespace quillar {

// One movie or series as a poster card shows it.
struct MediaItem
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(qint64 year MEMBER year)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString posterUrl MEMBER posterUrl)
    Q_PROPERTY(QString backdropUrl MEMBER backdropUrl)
    Q_PROPERTY(QString overview MEMBER overview)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString genre MEMBER genre)
    Q_PROPERTY(double rating MEMBER rating)
    Q_PROPERTY(QString infoLine READ infoLine)

public:
    qint64 id = 0;
    qint64 year = 0;
    QString title;
    QString posterUrl;
    QString backdropUrl;
    QString overview;
    QString type; // "movie" or "tv"
    QString genre;
    double rating = 0.0;

    // Reads one object of the service. Absent or null keys give the defaults;
    // "id", "year" and "rating" holding anything but a number throw TypeError.
    static MediaItem fromJson(const QJsonObject &object, const QString &type);

    // "2019  •  Drama  •  ★ 7.5": year, genre and the rating with one decimal.
    [[nodiscard]] QString infoLine() const;

    friend bool operator==(const MediaItem &, const MediaItem &) = default;
};

} // namespace quillar

Q_DECLARE_METATYPE(quillar::MediaItem)
