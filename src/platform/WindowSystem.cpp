#include "platform/WindowSystem.h"

#include <QGuiApplication>

namespace quillar {

bool compositorPlacesWindows()
{
    // Qt's Wayland platform plug-ins are named "wayland" or "wayland-<shell>".
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace quillar
