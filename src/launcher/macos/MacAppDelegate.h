#pragma once

namespace quillar {

// Makes the application delegate answer AppKit's "does the application
// support secure restorable state?" with yes. Call after the QGuiApplication
// exists (it installs the delegate) and before the event loop starts.
void supportSecureRestorableState();

} // namespace quillar
