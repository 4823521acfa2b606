#pragma once

namespace quillar {

// Whether the window system keeps window placement to itself, as Wayland compositors do: a
// client can neither move its window to a position nor learn where the pointer is outside its
// own windows. The compositor places a new window (centred, or where its policy says) and moves
// it on request (a title-bar drag through QWindow::startSystemMove).
[[nodiscard]] bool compositorPlacesWindows();

} // namespace quillar
