/*
 * Changes the window's full-screen state and keeps the last confirmed value for listeners. Each
 * request takes a number, awaits the window, and records its result only if its number is still
 * the latest.
 */
#include "app/DesktopFullscreen.h"

#include "platform/Log.h"
#include "platform/WindowControl.h"
#include "service/Errors.h"

#include <QCoreApplication>

namespace quillar {

DesktopFullscreen *DesktopFullscreen::instance()
{
    static auto *state = new DesktopFullscreen(QCoreApplication::instance());
    return state;
}

void DesktopFullscreen::set(bool value)
{
    if (m_value == value) {
        return;
    }
    m_value = value;
    emit changed(value);
}

QCoro::Task<> setDesktopFullScreen(bool fullScreen)
{
    DesktopFullscreen *state = DesktopFullscreen::instance();
    const int mine = state->raiseRequestCount();
    WindowControl *window = WindowControl::instance();
    if (window == nullptr) {
        throw Error(QCoreApplication::translate("quillar::DesktopFullscreen",
                                                "The window is not available."));
    }
    co_await window->setFullScreen(fullScreen);
    // If requests 1 and 2 overlap, the first resumes to find a count of 2 and leaves the recording
    // to the second.
    if (state->requestCount() == mine) {
        state->set(fullScreen);
    }
}

namespace {
QCoro::Task<> requestDetached(bool fullScreen)
{
    // Nobody awaits this task, so a refusal has to be caught here to reach the log.
    try {
        co_await setDesktopFullScreen(fullScreen);
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Full screen request refused:" << e.what();
    }
}
} // namespace

void requestDesktopFullScreen(bool fullScreen)
{
    requestDetached(fullScreen);
}

} // namespace quillar
