/*
 * Turns the service's JSON records into the plain maps and lists that the archive screens show:
 * one map for a channel card, and one map for each drop-down of the filter sheet. A drop-down is
 * made in two stages. choicesOf() puts an "all" entry in front of the elements of a JSON array,
 * each read by an entry function, and filterRow() then looks up the query's current value among
 * them. The result is a snapshot, so the rows have to be built again after the query or the
 * choices change.
 */
#include "archive/ArchiveRecords.h"

#include "service/Json.h"

#include <QCoreApplication>

namespace quillar {

namespace {

const QString kMovie = QStringLiteral("movie");
const QString kTv = QStringLiteral("tv");
const QString kSeparator = QStringLiteral(" \u00B7 ");

// `value` is the text a query field stores and `label` the text on screen; filterRow() reads
// entries by these same two keys.
QVariantMap choice(const QString &value, const QString &label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

// One drop-down of the filter sheet: its "all" entry (or none, for the sort)
// and the choices, with the entry that holds `current`.
QVariantMap filterRow(const QString &field, const QVariantList &choices, const QString &current)
{
    // These defaults stay when no entry holds `current`: with the year "1987" and only the "all"
    // entry present, the row gets index -1 and still shows "1987" as its label.
    int index = -1;
    QString label = current;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const QVariantMap entry = choices.at(i).toMap();
        // Values are compared as exact text, and the first match wins if two entries hold the same
        // value.
        if (entry.value(QStringLiteral("value")).toString() == current) {
            index = static_cast<int>(i);
            label = entry.value(QStringLiteral("label")).toString();
            break;
        }
    }
    return {{QStringLiteral("field"), field},
            {QStringLiteral("choices"), choices},
            {QStringLiteral("currentIndex"), index},
            {QStringLiteral("currentLabel"), label}};
}

// "All …" followed by one choice per element of `source` (none when it is not
// a list); `entry` gives an element's value and label.
template<typename Entry>
QVariantList choicesOf(const QString &allLabel, const QJsonValue &source, Entry entry)
{
    // The "all" entry has the empty value, which is also what a cleared query field holds, so
    // filterRow() finds it at index 0.
    QVariantList list{choice(QString(), allLabel)};
    // A key absent from the answer gives an undefined value, which toArray() turns into an empty
    // array instead of failing.
    const QJsonArray array = source.toArray();
    for (const QJsonValue &element : array) {
        const auto [value, label] = entry(element);
        list.append(choice(value, label));
    }
    return list;
}

QPair<QString, QString> plainEntry(const QJsonValue &element)
{
    const QString text = json::text(element);
    return {text, text};
}

// The query stores the id while the user reads the name; an element that is not an object is read
// as an empty one.
QPair<QString, QString> categoryEntry(const QJsonValue &element)
{
    const QJsonObject record = element.toObject();
    return {json::text(record.value(QLatin1String("id"))),
            json::text(record.value(QLatin1String("name")))};
}

// The space between flag and name stays even when the flag's text is empty.
QPair<QString, QString> countryEntry(const QJsonValue &element)
{
    const QJsonObject record = element.toObject();
    return {json::text(record.value(QLatin1String("code"))),
            json::text(record.value(QLatin1String("flag"))) + QLatin1Char(' ') +
                json::text(record.value(QLatin1String("name")))};
}

// Built on each call, so the labels come from the translation installed at that time. The context
// is spelled out because a free function has no tr() of its own.
QVariantList sortChoices()
{
    return {
        choice(QStringLiteral("popular"),
               QCoreApplication::translate("quillar::ArchiveRecords", "Sort: Popular")),
        choice(QStringLiteral("recent"),
               QCoreApplication::translate("quillar::ArchiveRecords", "Sort: Latest upload")),
        choice(QStringLiteral("rating"),
               QCoreApplication::translate("quillar::ArchiveRecords", "Sort: Rating")),
        choice(QStringLiteral("year"),
               QCoreApplication::translate("quillar::ArchiveRecords", "Sort: Release year")),
        choice(QStringLiteral("title"),
               QCoreApplication::translate("quillar::ArchiveRecords", "Sort: A–Z")),
    };
}

} // namespace

QVariantMap channelCard(const QJsonObject &channel)
{
    const QJsonValue quality = channel.value(QLatin1String("quality"));
    // With the country "Norway" and the quality "HD" the line reads "Norway · HD"; with an empty
    // quality text it ends in the translated "Live".
    const QString qualityText = json::text(quality);
    return {
        {QStringLiteral("name"), json::text(channel.value(QLatin1String("name")))},
        {QStringLiteral("logoUrl"), json::text(channel.value(QLatin1String("logo_url")))},
        {QStringLiteral("detailLine"),
         json::text(channel.value(QLatin1String("country_name"))) + kSeparator +
             (qualityText.isEmpty() ? QCoreApplication::translate("quillar::ArchiveRecords", "Live")
                                    : qualityText)},
    };
}

QVariantList archiveFilterRows(const QString &type, const CatalogApi::ArchiveQuery &query,
                               const QJsonArray &countries, const QJsonObject &choices)
{
    // Rows appear in the order they are appended: sort, year and genre for movies, year and status
    // for series, country and category for live channels.
    QVariantList rows;
    if (type == kMovie) {
        rows.append(filterRow(QStringLiteral("sort"), sortChoices(), query.sort));
    }
    if (type == QLatin1String("live")) {
        rows.append(filterRow(
            QStringLiteral("country"),
            choicesOf(QCoreApplication::translate("quillar::ArchiveRecords", "All countries"),
                      countries, countryEntry),
            query.country));
    } else {
        rows.append(
            filterRow(QStringLiteral("year"),
                      choicesOf(QCoreApplication::translate("quillar::ArchiveRecords", "All years"),
                                choices.value(QLatin1String("years")), plainEntry),
                      query.year));
    }
    if (type == kMovie) {
        rows.append(filterRow(
            QStringLiteral("genre"),
            choicesOf(QCoreApplication::translate("quillar::ArchiveRecords", "All genres"),
                      choices.value(QLatin1String("genres")), plainEntry),
            query.genre));
    } else if (type == kTv) {
        rows.append(filterRow(
            QStringLiteral("status"),
            choicesOf(QCoreApplication::translate("quillar::ArchiveRecords", "All series statuses"),
                      choices.value(QLatin1String("statuses")), plainEntry),
            query.status));
    } else {
        rows.append(filterRow(
            QStringLiteral("category"),
            choicesOf(QCoreApplication::translate("quillar::ArchiveRecords", "All categories"),
                      choices.value(QLatin1String("categories")), categoryEntry),
            query.category));
    }
    return rows;
}

} // namespace quillar
