#pragma once

#include "platform/KeyRouter.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;

namespace quillar {

// State of the window frame with our own title bar: mirrors the full-screen
// flag (which decides whether the title bar shows) and the maximized state, and
// handles F11 and Escape for the whole app.
class DesktopShellState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool maximized READ maximized NOTIFY maximizedChanged)
    // The resize border around the frameless window is live: not in full
    // screen, not while maximized.
    Q_PROPERTY(bool resizable READ resizable NOTIFY resizableChanged)
    Q_PROPERTY(int resizeBorder READ resizeBorder CONSTANT)
public:
    // Thickness of the resize border along every edge, in logical pixels.
    static constexpr int kResizeBorder = 8;

    explicit DesktopShellState(QObject *parent = nullptr);
    ~DesktopShellState() override;

    [[nodiscard]] bool fullscreen() const { return m_fullscreen; }
    [[nodiscard]] bool maximized() const { return m_maximized; }
    [[nodiscard]] bool resizable() const { return !m_fullscreen && !m_maximized; }
    [[nodiscard]] static int resizeBorder() { return kResizeBorder; }

    // A press on the resize border at `edges` (Qt::Edges): the window system
    // resizes from there. Ignored while the border is off.
    Q_INVOKABLE void startResize(int edges);
    // The pointer shape over the border at `edges` (a Qt::CursorShape).
    Q_INVOKABLE static int cursorFor(int edges);

    // Title-bar actions.
    Q_INVOKABLE void toggleFullScreen();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void toggleMaximized();
    Q_INVOKABLE void close();
    Q_INVOKABLE void startDrag();
    Q_INVOKABLE void dragAreaDoubleClicked();

    // The app-wide key handler: answers whether it handled the key.
    bool key(QKeyEvent *event);

    // Connects to the full-screen flag, the window and the key router; runs
    // once, when the frame is first shown (called by QML when the object is
    // complete, or directly in tests).
    void start();

    void classBegin() override {}
    void componentComplete() override { start(); }

signals:
    void fullscreenChanged();
    void maximizedChanged();
    void resizableChanged();

private:
    QCoro::Task<> syncWindowState();
    QCoro::Task<> toggleMaximizedAsked();
    void fullscreenFlagChanged();
    void setMaximized(bool value);

    bool m_started = false;
    bool m_fullscreen = false;
    bool m_maximized = false;
    KeyRouter::Id m_keyHandler = 0;
    QMetaObject::Connection m_fullscreenListener;
    QList<QMetaObject::Connection> m_windowEvents;
};

} // namespace quillar
