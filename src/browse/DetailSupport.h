#pragma once

// Small pieces shared by the title and person pages.

#include <QString>
#include <QVariantMap>

namespace quillar::detail {

// Pushes `screen` without waiting for it; a failure to open it is shown as a
// message instead of being lost.
void openScreen(const QString &screen, const QVariantMap &properties);

} // namespace quillar::detail
