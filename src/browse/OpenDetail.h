#pragma once

#include "service/MediaItem.h"

namespace quillar {

// Opens the detail screen of a title; returns at once (the screen stays until
// the user leaves it).
void openDetail(const MediaItem &item);

} // namespace quillar
