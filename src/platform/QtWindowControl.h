#pragma once

#include "platform/WindowControl.h"

#include <functional>
#include <QPointer>
#include <QWindow>

namespace quillar {

// Window control over the app's QWindow. Requests take effect at once; the
// window-state signals follow what the window system reports.
class QtWindowControl : public WindowControl
{
    Q_OBJECT
public:
    explicit QtWindowControl(QObject *parent = nullptr);

    // The window to control; requests made before it is set fail.
    void setWindow(QWindow *window);
    [[nodiscard]] QWindow *window() const { return m_window; }

    // How the title bar is hidden on this platform. The default makes the
    // window frameless (we draw our own title bar); macOS keeps its buttons.
    void setTitleBarStyler(std::function<void(QWindow *, bool hidden)> styler);

    QCoro::Task<> initialise() override;
    QCoro::Task<> waitUntilReadyToShow() override;
    QCoro::Task<> setTitleBarHidden(bool hidden) override;
    QCoro::Task<> setSize(QSize size) override;
    QCoro::Task<QSize> size() override;
    QCoro::Task<> setMinimumSize(QSize size) override;
    QCoro::Task<> setPosition(QPoint topLeft) override;
    QCoro::Task<> setBackgroundColor(QColor color) override;
    QCoro::Task<> setTitle(QString title) override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;
    QCoro::Task<> maximize() override;
    QCoro::Task<> unmaximize() override;
    QCoro::Task<> minimize() override;
    QCoro::Task<> restore() override;
    QCoro::Task<> close() override;
    QCoro::Task<> setFullScreen(bool fullScreen) override;
    QCoro::Task<> startDragging() override;
    QCoro::Task<> startResizing(Qt::Edges edges) override;
    QCoro::Task<bool> isMaximized() override;
    QCoro::Task<bool> isMinimized() override;
    QCoro::Task<bool> isFullScreen() override;

private:
    QWindow *checkedWindow() const;
    void onStateChanged(Qt::WindowStates states);

    QPointer<QWindow> m_window;
    Qt::WindowStates m_lastStates = Qt::WindowNoState;
    std::function<void(QWindow *, bool)> m_styler;
};

} // namespace quillar
