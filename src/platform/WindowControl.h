#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

namespace quillar {

// Control of the one main window. Every request is asynchronous and may fail
// by throwing; the window reports state changes through the signals.
class WindowControl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The facility the app uses; set by the launcher (or a test) before start-up.
    static WindowControl *instance();
    static void setInstance(WindowControl *control);

    virtual QCoro::Task<> initialise() = 0;
    virtual QCoro::Task<> waitUntilReadyToShow() = 0;
    // Hidden: no system title bar, the content reaches the top edge.
    virtual QCoro::Task<> setTitleBarHidden(bool hidden) = 0;
    virtual QCoro::Task<> setSize(QSize size) = 0;
    virtual QCoro::Task<QSize> size() = 0;
    virtual QCoro::Task<> setMinimumSize(QSize size) = 0;
    virtual QCoro::Task<> setPosition(QPoint topLeft) = 0;
    virtual QCoro::Task<> setBackgroundColor(QColor color) = 0;
    virtual QCoro::Task<> setTitle(QString title) = 0;
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> focus() = 0;
    virtual QCoro::Task<> maximize() = 0;
    virtual QCoro::Task<> unmaximize() = 0;
    virtual QCoro::Task<> minimize() = 0;
    virtual QCoro::Task<> restore() = 0;
    virtual QCoro::Task<> close() = 0;
    virtual QCoro::Task<> setFullScreen(bool fullScreen) = 0;
    virtual QCoro::Task<> startDragging() = 0;
    // Hands a resize from `edges` (a press on the window's resize border) to
    // the window system, which follows the pointer until the button is let go.
    virtual QCoro::Task<> startResizing(Qt::Edges edges) = 0;
    virtual QCoro::Task<bool> isMaximized() = 0;
    virtual QCoro::Task<bool> isMinimized() = 0;
    virtual QCoro::Task<bool> isFullScreen() = 0;

signals:
    void maximized();
    void restored(); // restored from maximized
    void enteredFullScreen();
    void leftFullScreen();
};

} // namespace quillar
