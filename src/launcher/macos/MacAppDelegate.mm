#include "MacAppDelegate.h"

#import <AppKit/AppKit.h>
#include <objc/runtime.h>
#include <string>

namespace quillar {

namespace {

BOOL answerYes(id, SEL, NSApplication *)
{
    return YES;
}

} // namespace

void supportSecureRestorableState()
{
    // Qt's application delegate is the process's delegate. Qt 6.4's does not
    // answer this question (later versions answer yes themselves), so the
    // answer is added to its class here.
    id<NSApplicationDelegate> delegate = NSApp.delegate;
    const SEL question = @selector(applicationSupportsSecureRestorableState:);
    if (delegate == nil || [delegate respondsToSelector:question]) {
        return;
    }
    // Returns BOOL, takes self, _cmd and the application.
    const std::string types = std::string(@encode(BOOL)) + "@:@";
    class_addMethod([delegate class], question, reinterpret_cast<IMP>(&answerYes), types.c_str());
}

} // namespace quillar
