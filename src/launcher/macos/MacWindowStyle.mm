#include "MacWindowStyle.h"

#import <AppKit/AppKit.h>
#include <QWindow>

namespace quillar {

void applyMacTitleBarStyle(QWindow *window, bool hidden)
{
    auto *view = reinterpret_cast<NSView *>(window->winId());
    NSWindow *nsWindow = view.window;
    if (nsWindow == nil) {
        return;
    }
    nsWindow.titlebarAppearsTransparent = hidden ? YES : NO;
    nsWindow.titleVisibility = hidden ? NSWindowTitleHidden : NSWindowTitleVisible;
    if (hidden) {
        nsWindow.styleMask |= NSWindowStyleMaskFullSizeContentView;
    } else {
        nsWindow.styleMask &= ~NSWindowStyleMaskFullSizeContentView;
    }
}

} // namespace quillar
