#pragma once

#include <QByteArray>
#include <QString>

namespace quillar {

// How the window is drawn. With a graphics processor, Qt Quick draws through OpenGL and libmpv
// renders into the same framebuffer. Without one, OpenGL would be emulated on the CPU by Mesa's
// llvmpipe: every frame rasterised by shader code compiled with LLVM, a library of 60 MiB loaded
// and kept resident for it. Qt Quick's own software renderer and libmpv's software output
// (swscale into the window's pixels) draw the same scene for a fraction of the CPU and memory.
//
// `QUILLAR_GRAPHICS` ("opengl" or "software") decides when set. Otherwise, on Linux, a machine
// with no DRM render node (`/dev/dri/renderD*`), or with Mesa told to render in software
// (`LIBGL_ALWAYS_SOFTWARE`), is drawn in software; everything else with OpenGL.
struct GraphicsChoice
{
    enum Api
    {
        OpenGL,
        Software
    };
    Api api = OpenGL;
    // Why, for the log.
    QString reason;
};

// The choice from what the caller found: the variables' values (empty when unset) and whether
// a render node exists.
GraphicsChoice chooseGraphics(const QByteArray &graphicsSetting, const QByteArray &mesaSoftware,
                              bool hasRenderNode);

// Whether `directory` holds a DRM render node.
bool hasRenderNode(const QString &directory = QStringLiteral("/dev/dri"));

// The choice for this process, from its environment and machine.
GraphicsChoice chooseGraphicsForThisMachine();

} // namespace quillar
