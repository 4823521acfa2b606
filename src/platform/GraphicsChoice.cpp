/*
 * Picks OpenGL or the software renderer and gives the reason as text. An explicit setting wins;
 * then, on Linux, a request for software Mesa or a missing render node selects software; otherwise
 * OpenGL is chosen. chooseGraphicsForThisMachine() gathers the inputs, and chooseGraphics()
 * decides from its arguments alone.
 */
#include "platform/GraphicsChoice.h"

#include <QDir>

namespace quillar {

GraphicsChoice chooseGraphics(const QByteArray &graphicsSetting, const QByteArray &mesaSoftware,
                              bool hasRenderNode)
{
    const QByteArray setting = graphicsSetting.trimmed().toLower();
    if (setting == "software")
        return {GraphicsChoice::Software, QStringLiteral("QUILLAR_GRAPHICS=software")};
    if (setting == "opengl")
        return {GraphicsChoice::OpenGL, QStringLiteral("QUILLAR_GRAPHICS=opengl")};
    // Any other setting leaves the choice to the machine, and says so with the reason.
    const QString ignored = setting.isEmpty()
                                ? QString()
                                : QStringLiteral(" (QUILLAR_GRAPHICS=%1 is not a choice)")
                                      .arg(QString::fromLatin1(setting));
#if defined(Q_OS_LINUX)
    const QByteArray mesa = mesaSoftware.trimmed();
    // Unset, empty, "0" and "false" in any case count as off; any other text, such as "1", selects
    // software.
    if (!mesa.isEmpty() && mesa != "0" && mesa.toLower() != "false")
        return {GraphicsChoice::Software, QStringLiteral("LIBGL_ALWAYS_SOFTWARE is set") + ignored};
    if (!hasRenderNode)
        return {GraphicsChoice::Software, QStringLiteral("no graphics processor") + ignored};
#else
    Q_UNUSED(mesaSoftware)
    Q_UNUSED(hasRenderNode)
#endif
    return {GraphicsChoice::OpenGL, QStringLiteral("a graphics processor") + ignored};
}

bool hasRenderNode(const QString &directory)
{
    // Render nodes are device files, which QDir lists only with the System filter. One match, such
    // as renderD128, is enough.
    return !QDir(directory)
                .entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files)
                .isEmpty();
}

GraphicsChoice chooseGraphicsForThisMachine()
{
#if defined(Q_OS_LINUX)
    const bool node = hasRenderNode();
#else
    const bool node = true;
#endif
    return chooseGraphics(qgetenv("QUILLAR_GRAPHICS"), qgetenv("LIBGL_ALWAYS_SOFTWARE"), node);
}

} // namespace quillar
