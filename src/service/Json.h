#pragma once

// Reading values out of the service's JSON replies.

#include <optional>
#include <QJsonValue>
#include <QObject>
#include <QString>

namespace quillar::json {

// Missing or null.
inline bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// The text a JSON value stands for: nothing for missing or null, a text as
// itself, anything else as its compact JSON text ("3", "true", "[1,2]").
QString text(const QJsonValue &value);

// The text of a JSON scalar as a page shows it: a text as it is, a number
// without a needless fraction ("3", "2.5"), true/false, and nothing (empty)
// for null, a missing key, an array or an object.
QString scalarText(const QJsonValue &value);

enum class Overflow
{
    Refuse,   // a number beyond 64 bits gives nothing
    Saturate, // a number beyond 64 bits gives the nearest 64-bit limit
};

// A JSON number as a whole number, truncated toward zero and exact beyond
// 2^53; nothing for any other value (missing, null, a text, NaN).
std::optional<qint64> wholeNumber(const QJsonValue &value, Overflow overflow = Overflow::Refuse);

} // namespace quillar::json

namespace quillar {

// Deleter for owning pointers to QObjects that may still be in the middle of
// delivering a signal: the object goes at the next turn of the event loop.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object) {
            object->deleteLater();
        }
    }
};

} // namespace quillar
