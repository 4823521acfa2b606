#pragma once

// Small pieces shared by the title and person pages.

#include <optional>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

namespace quillar::detail {

// The text form of a JSON value as the page shows it: a text as it is, a
// number without a needless fraction ("3", "2.5"), true/false, and nothing
// (empty) for null, a missing key, an array or an object.
QString textOf(const QJsonValue &value);

// A JSON number as a whole number, truncated toward zero; nothing for any
// other value (missing, null, a text, a number beyond 64 bits).
std::optional<qint64> wholeNumber(const QJsonValue &value);

// Pushes `screen` without waiting for it; a failure to open it is shown as a
// message instead of being lost.
void openScreen(const QString &screen, const QVariantMap &properties);

} // namespace quillar::detail
