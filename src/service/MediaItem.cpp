/*
 * Turns one JSON object of the service into a MediaItem and formats the line of text shown for it.
 * Numbers go through a type check that throws TypeError, while texts are converted leniently and
 * may come from a second key. Absent or null values never reach the check, so an incomplete object
 * still gives a usable item.
 */
#include "service/MediaItem.h"

#include "service/Errors.h"
#include "service/HttpSupport.h"
#include "service/Json.h"

#include <cmath>
#include <limits>
#include <QCoreApplication>
#include <QJsonValue>
#include <QLocale>

namespace quillar {

namespace {

// Runs during static initialization of this translation unit, so both types are registered with
// the meta-type system before main() in a normally linked program.
const bool kRegistered = [] {
    qRegisterMetaType<MediaItem>();
    qRegisterMetaType<QList<MediaItem>>();
    return true;
}();

// Gives the translated noun for the error message. Null, undefined and numbers share the default,
// since requireNumber() asks only about values that are not numbers.
QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return QCoreApplication::translate("quillar::MediaItem", "a text");
    case QJsonValue::Bool:
        return QCoreApplication::translate("quillar::MediaItem", "a boolean");
    case QJsonValue::Array:
        return QCoreApplication::translate("quillar::MediaItem", "a list");
    case QJsonValue::Object:
        return QCoreApplication::translate("quillar::MediaItem", "an object");
    default:
        return QCoreApplication::translate("quillar::MediaItem", "another value");
    }
}

void requireNumber(const QJsonValue &value, const QString &key)
{
    // No text is parsed here: a rating sent as "6.8" in quotes throws, with "a text" in the
    // message.
    if (!value.isDouble()) {
        throw TypeError(QCoreApplication::translate(
                            "quillar::MediaItem", "The field \"%1\" holds %2 instead of a number.")
                            .arg(key, typeName(value)));
    }
}

// A whole number, truncated toward zero; values beyond 64 bits saturate.
qint64 integerField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (json::isAbsent(value)) {
        return 0;
    }
    requireNumber(value, key);
    return json::wholeNumber(value, json::Overflow::Saturate).value_or(0);
}

double doubleField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (json::isAbsent(value)) {
        return 0.0;
    }
    requireNumber(value, key);
    return value.toDouble();
}

// The text form of `first`, else (missing or null) of `second`, else empty.
QString textField(const QJsonObject &object, const QString &first, const QString &second = {})
{
    QJsonValue value = object.value(first);
    if (json::isAbsent(value) && !second.isEmpty()) {
        value = object.value(second);
    }
    return json::text(value);
}

} // namespace

// `type` is the caller's and is not read from the object. A TypeError leaves no partly filled item
// behind.
MediaItem MediaItem::fromJson(const QJsonObject &object, const QString &type)
{
    Q_UNUSED(kRegistered);
    MediaItem item;
    item.id = integerField(object, QStringLiteral("id"));
    item.year = integerField(object, QStringLiteral("year"));
    item.title = textField(object, QStringLiteral("title"), QStringLiteral("name"));
    item.posterUrl = textField(object, QStringLiteral("poster_url"), QStringLiteral("logo_url"));
    // Falls back to "poster_url" alone: an object with just "logo_url" gets a poster but an empty
    // backdrop.
    item.backdropUrl =
        textField(object, QStringLiteral("backdrop_url"), QStringLiteral("poster_url"));
    item.overview = textField(object, QStringLiteral("overview"));
    item.type = type;
    item.genre = textField(object, QStringLiteral("genre"), QStringLiteral("primary_category"));
    item.rating = doubleField(object, QStringLiteral("rating"));
    return item;
}

QString MediaItem::infoLine() const
{
    // The rating is written in the language's way ("6.8", "6,8"), without digit grouping.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The year bypasses the locale, so 2019 has no separator. Missing values keep their place: a
    // default item shows year 0, an empty genre and a zero rating.
    return QString::number(year) + QStringLiteral("  •  ") + genre + QStringLiteral("  •  ★ ") +
           locale.toString(rating, 'f', 1);
}

} // namespace quillar
