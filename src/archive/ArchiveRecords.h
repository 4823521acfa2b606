#pragma once

// What the archive screens make of the service's channel and filter records.
// Pure functions of the records, without requests or state.

#include "service/CatalogApi.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace quillar {

// What a channel card shows of a channel record: "name", "logoUrl" and
// "detailLine" (the country's name and the quality, or "Live").
QVariantMap channelCard(const QJsonObject &channel);

// The drop-downs of the filter sheet of an archive kind ("movie", "tv" or
// "live"), each with its field, its choices ("value" and "label"), the index
// of the current choice (-1 for a value not offered) and its label. The
// choices come from the filter answer: `countries` for live channels, the
// "years", "genres", "statuses" or "categories" of `choices` otherwise.
QVariantList archiveFilterRows(const QString &type, const CatalogApi::ArchiveQuery &query,
                               const QJsonArray &countries, const QJsonObject &choices);

} // namespace quillar
