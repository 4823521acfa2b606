#pragma once

#include <mpv/render.h>

namespace quillar {

// The window system's display connection that libmpv's OpenGL output is given, so that its
// hardware decoders can hand their pictures to the window's OpenGL context without a copy
// (VA-API through GLX or EGL): the X display on X11 (xcb), the wl_display on Wayland. Where the
// app runs on neither, or where the window is drawn in software, there is none: the parameter is
// MPV_RENDER_PARAM_INVALID. The connection is the application's and lives as long as it does.
[[nodiscard]] mpv_render_param mpvWindowDisplay(bool software);

} // namespace quillar
