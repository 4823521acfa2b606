#pragma once

#include "platform/ScreenInfo.h"

namespace quillar {

// Screen information from QGuiApplication's screens and the cursor.
class QtScreenInfo : public ScreenInfo
{
public:
    [[nodiscard]] QList<Display> displays() const override;
    [[nodiscard]] QPoint pointerPosition() const override;
};

} // namespace quillar
