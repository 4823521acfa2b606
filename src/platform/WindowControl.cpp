/*
 * Keeps the installed window control in a QPointer, so instance() gives null once that object is
 * destroyed.
 */
#include "platform/WindowControl.h"

#include <QPointer>

namespace quillar {

namespace {
QPointer<WindowControl> &current()
{
    static QPointer<WindowControl> c;
    return c;
}
} // namespace

WindowControl *WindowControl::instance()
{
    return current();
}

void WindowControl::setInstance(WindowControl *control)
{
    current() = control;
}

} // namespace quillar
