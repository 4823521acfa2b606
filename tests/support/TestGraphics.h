#pragma once

// The drawing a GUI test runs with, chosen as the app chooses it: QUILLAR_GRAPHICS=software
// draws as the app does without a graphics processor (Qt Quick's software renderer on its
// threaded render loop, libmpv's software output); anything else with OpenGL, which libmpv's
// OpenGL output needs. Call before the test's first window exists.

#include <QByteArray>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace quillar::test {

inline bool drawsInSoftware()
{
    return qgetenv("QUILLAR_GRAPHICS").trimmed().toLower() == "software";
}

inline void useTestGraphics()
{
    if (drawsInSoftware()) {
        if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) {
            qputenv("QSG_RENDER_LOOP", "threaded");
        }
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    } else {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
}

} // namespace quillar::test
