#pragma once

#include "platform/ScreenInfo.h"

namespace quillar {

// Screen information from QGuiApplication's screens and the cursor.
class QtScreenInfo : public ScreenInfo
{
public:
    // The pointer position where the window system does not tell it (Wayland): far outside
    // every display.
    static constexpr QPoint kUnknownPointer{-1'000'000'000, -1'000'000'000};

    [[nodiscard]] QList<Display> displays() const override;
    [[nodiscard]] QPoint pointerPosition() const override;
};

} // namespace quillar
