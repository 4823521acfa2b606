#pragma once

#include <QJsonObject>

namespace quillar {

// Opens the live channel player for one channel record of the catalogue;
// returns at once (the player stays until the user leaves it).
void openChannel(const QJsonObject &channel);

} // namespace quillar
