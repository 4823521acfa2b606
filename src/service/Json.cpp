/*
 * Converts single JSON values to text or to 64-bit whole numbers without throwing; a value that
 * does not suit gives an empty text or no number. scalarText() asks wholeNumber() first, so large
 * integers keep all their digits and only the remaining numbers go through floating-point
 * formatting.
 */
#include "service/Json.h"

#include "service/HttpSupport.h"

#include <cmath>
#include <limits>

namespace quillar::json {

QString text(const QJsonValue &value)
{
    if (isAbsent(value)) {
        return {};
    }
    if (value.isString()) {
        return value.toString();
    }
    return QString::fromUtf8(http::jsonText(value));
}

QString scalarText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // The comparison tells whole numbers from truncated ones: 3.0 gives 3 and prints as "3",
        // while 2.5 gives 2, differs, and is printed with up to 15 digits below.
        if (const std::optional<qint64> whole = wholeNumber(value);
            whole && static_cast<double>(*whole) == value.toDouble()) {
            return QString::number(*whole);
        }
        return QString::number(value.toDouble(), 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

std::optional<qint64> wholeNumber(const QJsonValue &value, Overflow overflow)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    if (std::isnan(d)) {
        return std::nullopt;
    }
    const double whole = std::trunc(d);
    constexpr double kLimit = 9223372036854775807.0; // 2^63, as a double
    // The two bounds differ because -2^63 fits in a qint64 and 2^63 does not.
    if (whole >= kLimit || whole < -kLimit) {
        if (overflow == Overflow::Refuse) {
            return std::nullopt;
        }
        // A number stored as a 64-bit integer at the very limit is still exact.
        return whole > 0 ? value.toInteger(std::numeric_limits<qint64>::max())
                         : std::numeric_limits<qint64>::min();
    }
    // toInteger() keeps integers beyond 2^53 exact; fractions were truncated above.
    return whole == d ? value.toInteger(static_cast<qint64>(whole)) : static_cast<qint64>(whole);
}

} // namespace quillar::json
