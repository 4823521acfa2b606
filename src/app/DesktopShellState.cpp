/*
 * Ties the window frame to the window control, the shared full-screen flag and the app's key
 * router. Full-screen changes go through the flag: a confirmed request or a window event sets it,
 * and its signal then updates the copy held here. The maximized state follows window events alone.
 * start() makes the connections once and the destructor undoes them.
 */
#include "app/DesktopShellState.h"

#include "app/DesktopFullscreen.h"
#include "platform/Log.h"
#include "platform/WindowControl.h"

#include <QKeyEvent>
#include <QPointer>

namespace quillar {

namespace {
// Runs a window request without waiting; a refused request changes nothing.
QCoro::Task<> windowRequest(QCoro::Task<> request, const char *what)
{
    // Callers drop the returned task, so a failure that left this coroutine would reach nobody.
    try {
        co_await std::move(request);
    } catch (const std::exception &e) {
        qCWarning(lcApp) << what << "refused:" << e.what();
    }
}
} // namespace

DesktopShellState::DesktopShellState(QObject *parent) : QObject(parent) {}

DesktopShellState::~DesktopShellState()
{
    if (!m_started) {
        return;
    }
    // The handler holds a bare pointer to this object, so it must leave the router before the
    // object is gone.
    KeyRouter::instance()->remove(m_keyHandler);
    disconnect(m_fullscreenListener);
    for (const auto &c : std::as_const(m_windowEvents)) {
        disconnect(c);
    }
}

void DesktopShellState::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    DesktopFullscreen *flag = DesktopFullscreen::instance();
    m_fullscreen = flag->value();
    emit fullscreenChanged();
    emit resizableChanged();
    m_fullscreenListener =
        connect(flag, &DesktopFullscreen::changed, this, &DesktopShellState::fullscreenFlagChanged);
    if (WindowControl *window = WindowControl::instance()) {
        // The full-screen events write the shared flag, not m_fullscreen, so its other listeners
        // hear of them too. set() ignores a value that a request has already recorded.
        m_windowEvents = {
            connect(window, &WindowControl::maximized, this, [this] { setMaximized(true); }),
            connect(window, &WindowControl::restored, this, [this] { setMaximized(false); }),
            connect(window, &WindowControl::enteredFullScreen, this,
                    [] { DesktopFullscreen::instance()->set(true); }),
            connect(window, &WindowControl::leftFullScreen, this,
                    [] { DesktopFullscreen::instance()->set(false); }),
        };
    }
    m_keyHandler = KeyRouter::instance()->add([this](QKeyEvent *e) { return key(e); });
    // Runs after the listener is connected, because the answer reaches m_fullscreen only through
    // the flag's signal.
    syncWindowState();
}

QCoro::Task<> DesktopShellState::syncWindowState()
{
    // The object may be destroyed while the window answers; self is then null and the answer is
    // dropped.
    QPointer self(this);
    WindowControl *window = WindowControl::instance();
    if (window == nullptr) {
        co_return;
    }
    // Read without raising it: a request made during the wait changes the count, and the older
    // answer must not overwrite that request's result.
    const int count = DesktopFullscreen::instance()->requestCount();
    bool full = false;
    try {
        full = co_await window->isFullScreen();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Could not read the window's full-screen state:" << e.what();
        co_return;
    }
    if (self && DesktopFullscreen::instance()->requestCount() == count) {
        DesktopFullscreen::instance()->set(full);
    }
}

void DesktopShellState::fullscreenFlagChanged()
{
    const bool value = DesktopFullscreen::instance()->value();
    if (m_fullscreen != value) {
        m_fullscreen = value;
        emit fullscreenChanged();
        // resizable is computed from both states, so its signal accompanies a change of either.
        emit resizableChanged();
    }
}

void DesktopShellState::setMaximized(bool value)
{
    if (m_maximized != value) {
        m_maximized = value;
        emit maximizedChanged();
        emit resizableChanged();
    }
}

bool DesktopShellState::key(QKeyEvent *event)
{
    // Without the repeat check, holding F11 down would keep switching full screen on and off.
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) {
        return false;
    }
    if (event->key() == Qt::Key_F11) {
        requestDesktopFullScreen(!m_fullscreen);
        return true;
    }
    // Outside full screen Escape is reported as not handled.
    if (event->key() == Qt::Key_Escape && m_fullscreen) {
        requestDesktopFullScreen(false);
        return true;
    }
    return false;
}

void DesktopShellState::toggleFullScreen()
{
    requestDesktopFullScreen(!m_fullscreen);
}

void DesktopShellState::minimize()
{
    if (WindowControl *w = WindowControl::instance()) {
        windowRequest(w->minimize(), "Minimize");
    }
}

void DesktopShellState::toggleMaximized()
{
    if (WindowControl *w = WindowControl::instance()) {
        windowRequest(m_maximized ? w->unmaximize() : w->maximize(), "Maximize");
    }
}

void DesktopShellState::close()
{
    if (WindowControl *w = WindowControl::instance()) {
        windowRequest(w->close(), "Close");
    }
}

void DesktopShellState::startDrag()
{
    if (WindowControl *w = WindowControl::instance()) {
        windowRequest(w->startDragging(), "Window drag");
    }
}

void DesktopShellState::startResize(int edges)
{
    const Qt::Edges from = Qt::Edges::fromInt(edges);
    if (!resizable() || from == Qt::Edges()) {
        return;
    }
    if (WindowControl *w = WindowControl::instance()) {
        windowRequest(w->startResizing(from), "Window resize");
    }
}

int DesktopShellState::cursorFor(int edges)
{
    const Qt::Edges e = Qt::Edges::fromInt(edges);
    const bool vertical = e.testAnyFlags(Qt::TopEdge | Qt::BottomEdge);
    const bool horizontal = e.testAnyFlags(Qt::LeftEdge | Qt::RightEdge);
    // A corner sets one flag of each pair: top with left gives the falling diagonal, top with
    // right the rising one.
    if (vertical && horizontal) {
        // The diagonal from top left to bottom right, or the other one.
        const bool falling =
            e == (Qt::TopEdge | Qt::LeftEdge) || e == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (vertical) {
        return Qt::SizeVerCursor;
    }
    if (horizontal) {
        return Qt::SizeHorCursor;
    }
    return Qt::ArrowCursor;
}

void DesktopShellState::dragAreaDoubleClicked()
{
    // toggleMaximizedAsked() uses the window without a null check, so the check has to come first.
    if (WindowControl::instance() != nullptr) {
        windowRequest(toggleMaximizedAsked(), "Maximize");
    }
}

QCoro::Task<> DesktopShellState::toggleMaximizedAsked()
{
    WindowControl *w = WindowControl::instance();
    // Asks the window itself, where toggleMaximized() relies on the state mirrored from events. A
    // failure in any of these calls passes to windowRequest(), which logs it.
    if (co_await w->isMaximized()) {
        co_await w->unmaximize();
    } else {
        co_await w->maximize();
    }
}

} // namespace quillar
