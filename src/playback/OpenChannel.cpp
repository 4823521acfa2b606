#include "playback/OpenChannel.h"

#include "platform/Navigator.h"
#include "playback/LiveChannel.h"

namespace quillar {

void openChannel(const QJsonObject &channel)
{
    if (Navigator *navigator = Navigator::instance()) {
        // The record goes as a C++ value: its 64-bit id must not pass through a
        // JavaScript number on its way.
        navigator->open(
            QStringLiteral("LiveChannelPlayer"),
            {{QStringLiteral("channel"), QVariant::fromValue(LiveChannel::of(channel))}});
    }
}

} // namespace quillar
