#include "browse/OpenDetail.h"

#include "platform/Navigator.h"

namespace quillar {

void openDetail(const MediaItem &item)
{
    if (Navigator *navigator = Navigator::instance()) {
        navigator->open(QStringLiteral("DetailScreen"),
                        {{QStringLiteral("item"), QVariant::fromValue(item)}});
    }
}

} // namespace quillar
