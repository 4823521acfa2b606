#include "MpvWindowDisplay.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

namespace quillar {

mpv_render_param mpvWindowDisplay(bool software)
{
    if (software) {
        return {MPV_RENDER_PARAM_INVALID, nullptr};
    }
#if QT_CONFIG(xcb)
    // Qt's offscreen platform answers as an X11 one too, without a display unless it uses GLX.
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        x11 != nullptr && x11->display() != nullptr) {
        return {MPV_RENDER_PARAM_X11_DISPLAY, x11->display()};
    }
#endif
    // Qt 6.4 has no public interface for the Wayland connection (QWaylandApplication comes with
    // 6.5): its platform plug-in hands it out by name. Qt's Wayland plug-ins are all named
    // "wayland" or "wayland-<shell>".
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface()) {
            if (void *display =
                    native->nativeResourceForIntegration(QByteArrayLiteral("wl_display"))) {
                return {MPV_RENDER_PARAM_WL_DISPLAY, display};
            }
        }
    }
    return {MPV_RENDER_PARAM_INVALID, nullptr};
}

} // namespace quillar
