#include "browse/DetailSupport.h"

#include "platform/MessageQueue.h"
#include "platform/Navigator.h"
#include "service/Errors.h"

#include <cmath>
#include <QCoro/QCoroTask>

namespace quillar::detail {

namespace {

// Owns nothing of any screen: it only waits for the pushed screen to close.
QCoro::Task<> pushAndForget(QString screen, QVariantMap properties)
{
    try {
        Navigator *navigator = Navigator::instance();
        if (navigator == nullptr) {
            throw Error(QStringLiteral("The screen %1 could not be opened.").arg(screen));
        }
        co_await navigator->push(std::move(screen), std::move(properties));
    } catch (const std::exception &e) {
        showMessage(nullptr, errorText(e));
    }
}

} // namespace

QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::abs(d) < 9.0e15) {
            return QString::number(static_cast<qint64>(d));
        }
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = std::trunc(value.toDouble());
    constexpr double kLimit = 9223372036854775807.0; // 2^63
    if (!std::isfinite(d) || d >= kLimit || d < -kLimit) {
        return std::nullopt;
    }
    // toInteger() keeps whole numbers beyond 2^53 exact.
    return d == value.toDouble() ? value.toInteger(static_cast<qint64>(d)) : static_cast<qint64>(d);
}

void openScreen(const QString &screen, const QVariantMap &properties)
{
    pushAndForget(screen, properties);
}

} // namespace quillar::detail
