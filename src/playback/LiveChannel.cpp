/*
 * Wraps a channel's JSON record as a value and reads its texts from it on demand.
 */
#include "playback/LiveChannel.h"

#include "service/Json.h"

namespace quillar {

LiveChannel LiveChannel::of(const QJsonObject &record)
{
    // The initialiser of a function's static runs once, so the converter is registered on the
    // first call however many channels are wrapped.
    static const bool registered = QMetaType::registerConverter<LiveChannel, QJsonObject>(
        [](const LiveChannel &channel) { return channel.record; });
    Q_UNUSED(registered);
    return LiveChannel{record};
}

QString LiveChannel::idText() const
{
    return json::text(record.value(QLatin1String("id")));
}

QString LiveChannel::name() const
{
    return json::text(record.value(QLatin1String("name")));
}

} // namespace quillar
