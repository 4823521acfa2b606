#include "app/Startup.h"

#include "platform/Log.h"
#include "platform/ScreenInfo.h"
#include "platform/WindowControl.h"
#include "service/Errors.h"
#include "service/NotificationService.h"

namespace quillar {

namespace {
// Restores, shows, raises and focuses the window; started without waiting.
QCoro::Task<> showWindow(WindowControl *window)
{
    // Nothing awaits this task, so a failure is caught and logged here and does not stop the
    // start-up.
    try {
        if (co_await window->isMinimized()) {
            co_await window->restore();
        }
        co_await window->show();
        co_await window->focus();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Showing the window failed:" << e.what();
    }
}

QCoro::Task<> applyWindowOptions(WindowControl *window)
{
    co_await window->setTitleBarHidden(true);
    if (co_await window->isFullScreen()) {
        co_await window->setFullScreen(false);
    }
    if (co_await window->isMaximized()) {
        co_await window->unmaximize();
    }
    if (co_await window->isMinimized()) {
        co_await window->restore();
    }
    // On a display smaller than the window, the window shrinks to its visible area (not below
    // the minimum size) before it is centred; what is still too large starts at the top left.
    const ScreenInfo *screens = ScreenInfo::instance();
    co_await window->setSize(
        screens != nullptr ? screens->fittedSize(WindowOptions::size, WindowOptions::minimumSize)
                           : WindowOptions::size);
    const QSize size = co_await window->size();
    if (screens != nullptr) {
        co_await window->setPosition(screens->centredPosition(size));
    }
    co_await window->setMinimumSize(WindowOptions::minimumSize);
    co_await window->setBackgroundColor(WindowOptions::background);
    co_await window->setTitle(WindowOptions::title);
}
} // namespace

// `steps` is taken by value, so the coroutine's frame keeps the callables alive across its
// suspensions.
QCoro::Task<> runStartup(StartupSteps steps)
{
    if (steps.bindToolkit) {
        steps.bindToolkit();
    }
    co_await NotificationService::instance()->prepare();
    if (steps.initialiseMediaEngine) {
        steps.initialiseMediaEngine();
    }
    WindowControl *window = WindowControl::instance();
    if (window == nullptr) {
        throw Error(QStringLiteral("No window control is registered."));
    }
    co_await window->initialise();
    co_await window->waitUntilReadyToShow();
    co_await applyWindowOptions(window);
    showWindow(window);
    if (steps.restoreSession) {
        co_await steps.restoreSession();
    }
    co_await NotificationService::instance()->sessionHook();
    if (steps.attachApp) {
        steps.attachApp();
    }
}

} // namespace quillar
