/*
 * Drives one QWindow through task-returning calls and turns its state changes into signals. Each
 * operation fetches the window through one check that throws when there is none. None of the
 * coroutines awaits anything, so their work is done within the call itself, and an exception
 * reaches the caller when it awaits the task. State flows back separately, by comparing the
 * window's new states with the last ones seen.
 */
#include "platform/QtWindowControl.h"

#include "service/Errors.h"

#include <QCoreApplication>
#include <QVariant>

namespace quillar {

QtWindowControl::QtWindowControl(QObject *parent) : WindowControl(parent)
{
    // The default hides the title bar by dropping the whole frame; setTitleBarStyler() swaps in
    // another way.
    m_styler = [](QWindow *w, bool hidden) { w->setFlag(Qt::FramelessWindowHint, hidden); };
}

void QtWindowControl::setWindow(QWindow *window)
{
    // Without this, a window replaced by another would go on reporting its states here.
    if (m_window) {
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (window != nullptr) {
        // Starting from the real states keeps the first change from being misread: a window
        // already maximized when set does not emit maximized() again.
        m_lastStates = window->windowStates();
        connect(window, &QWindow::windowStateChanged, this,
                [this] { onStateChanged(m_window->windowStates()); });
    }
}

void QtWindowControl::setTitleBarStyler(std::function<void(QWindow *, bool)> styler)
{
    // The styler must not be empty, as setTitleBarHidden() calls it unchecked and an empty
    // std::function throws.
    m_styler = std::move(styler);
}

QWindow *QtWindowControl::checkedWindow() const
{
    if (!m_window) {
        throw Error(QCoreApplication::translate("quillar::QtWindowControl",
                                                "The window is not available."));
    }
    return m_window;
}

void QtWindowControl::onStateChanged(Qt::WindowStates states)
{
    const Qt::WindowStates before = m_lastStates;
    // Stored before any signal goes out, so a slot that changes the window again is compared with
    // these states and not the older ones.
    m_lastStates = states;
    const bool wasFull = before.testFlag(Qt::WindowFullScreen);
    const bool isFull = states.testFlag(Qt::WindowFullScreen);
    const bool wasMax = before.testFlag(Qt::WindowMaximized);
    const bool isMax = states.testFlag(Qt::WindowMaximized);
    // The two flags are compared independently, so one change can emit two signals. Going from
    // maximized to full screen alone gives enteredFullScreen() and then restored(), because the
    // maximized flag was lost.
    if (!wasFull && isFull) {
        emit enteredFullScreen();
    } else if (wasFull && !isFull) {
        emit leftFullScreen();
    }
    if (!wasMax && isMax) {
        emit maximized();
    } else if (wasMax && !isMax) {
        emit restored();
    }
}

QCoro::Task<> QtWindowControl::initialise()
{
    checkedWindow();
    co_return;
}

QCoro::Task<> QtWindowControl::waitUntilReadyToShow()
{
    // Creates the native window without showing it, so that it exists before the first show().
    checkedWindow()->create();
    co_return;
}

QCoro::Task<> QtWindowControl::setTitleBarHidden(bool hidden)
{
    m_styler(checkedWindow(), hidden);
    co_return;
}

QCoro::Task<> QtWindowControl::setSize(QSize size)
{
    checkedWindow()->resize(size);
    co_return;
}

QCoro::Task<QSize> QtWindowControl::size()
{
    co_return checkedWindow()->size();
}

QCoro::Task<> QtWindowControl::setMinimumSize(QSize size)
{
    checkedWindow()->setMinimumSize(size);
    co_return;
}

QCoro::Task<> QtWindowControl::setPosition(QPoint topLeft)
{
    checkedWindow()->setPosition(topLeft);
    co_return;
}

QCoro::Task<> QtWindowControl::setBackgroundColor(QColor color)
{
    // A Qt Quick window paints its background in its "color" property.
    checkedWindow()->setProperty("color", color);
    co_return;
}

QCoro::Task<> QtWindowControl::setTitle(QString title)
{
    checkedWindow()->setTitle(title);
    co_return;
}

QCoro::Task<> QtWindowControl::show()
{
    QWindow *w = checkedWindow();
    w->setVisible(true);
    w->raise();
    co_return;
}

QCoro::Task<> QtWindowControl::focus()
{
    checkedWindow()->requestActivate();
    co_return;
}

QCoro::Task<> QtWindowControl::maximize()
{
    checkedWindow()->showMaximized();
    co_return;
}

QCoro::Task<> QtWindowControl::unmaximize()
{
    // Clears every window state, so this also ends full screen.
    checkedWindow()->showNormal();
    co_return;
}

QCoro::Task<> QtWindowControl::minimize()
{
    checkedWindow()->showMinimized();
    co_return;
}

QCoro::Task<> QtWindowControl::restore()
{
    checkedWindow()->showNormal();
    co_return;
}

QCoro::Task<> QtWindowControl::close()
{
    // The task completing means only that closing was asked for; a window can refuse in its close
    // event.
    checkedWindow()->close();
    co_return;
}

QCoro::Task<> QtWindowControl::setFullScreen(bool fullScreen)
{
    QWindow *w = checkedWindow();
    if (fullScreen) {
        // Leaving is done only from full screen: showNormal() on a window that is merely maximized
        // would shrink it.
        w->showFullScreen();
    } else if (w->windowStates().testFlag(Qt::WindowFullScreen)) {
        w->showNormal();
    }
    co_return;
}

QCoro::Task<> QtWindowControl::startDragging()
{
    checkedWindow()->startSystemMove();
    co_return;
}

QCoro::Task<> QtWindowControl::startResizing(Qt::Edges edges)
{
    // Qt answers false when the platform cannot start a resize, and the caller learns of it as an
    // Error.
    if (!checkedWindow()->startSystemResize(edges)) {
        throw Error(QCoreApplication::translate("quillar::QtWindowControl",
                                                "The window system does not resize this window."));
    }
    co_return;
}

QCoro::Task<bool> QtWindowControl::isMaximized()
{
    // Reads the window's present states rather than the remembered ones, which change only with
    // the signal.
    co_return checkedWindow()->windowStates().testFlag(Qt::WindowMaximized);
}

QCoro::Task<bool> QtWindowControl::isMinimized()
{
    co_return checkedWindow()->windowStates().testFlag(Qt::WindowMinimized);
}

QCoro::Task<bool> QtWindowControl::isFullScreen()
{
    co_return checkedWindow()->windowStates().testFlag(Qt::WindowFullScreen);
}

} // namespace quillar
