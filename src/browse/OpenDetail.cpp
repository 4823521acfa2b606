/*
 * Hands the title to DetailScreen as its "item" property, wrapped in a QVariant.
 */
#include "browse/OpenDetail.h"

#include "platform/Navigator.h"

namespace quillar {

void openDetail(const MediaItem &item)
{
    openScreen(QStringLiteral("DetailScreen"),
               {{QStringLiteral("item"), QVariant::fromValue(item)}});
}

} // namespace quillar
