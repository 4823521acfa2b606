#pragma once

class QWindow;

namespace quillar {

// Hides the title bar of a macOS window while keeping the system's window
// buttons over the app's content.
void applyMacTitleBarStyle(QWindow *window, bool hidden);

} // namespace quillar
