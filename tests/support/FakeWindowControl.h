#pragma once

#include "platform/ScreenInfo.h"
#include "platform/WindowControl.h"
#ifndef Q_MOC_RUN // moc cannot read <coroutine>
#include "platform/Completion.h"
#endif

#include <QHash>
#include <QStringList>
#include <QVariant>

namespace quillar::test {

// A window that records every request in `calls` (for example "setSize 1440x900")
// and lets a test fail a request or hold it until the test releases it.
class FakeWindowControl : public WindowControl
{
    Q_OBJECT
public:
    using WindowControl::WindowControl;

    QStringList calls;
    bool fullScreen = false;
    bool maximizedState = false;
    bool minimizedState = false;
    QSize currentSize{800, 600};

    // Requests whose name is listed here throw.
    QStringList failing;
    // Requests whose name is listed here wait for release(); held ones are
    // released in the order the test chooses.
    QStringList holding;
    // Releases the held request number `index` (0 = first held), optionally
    // failing it.
    void release(int index, bool fail = false);
    [[nodiscard]] int heldCount() const { return static_cast<int>(m_held.size()); }
    // How many held requests have resumed after their release.
    int resumed = 0;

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

signals:
    void released(int id, bool fail);

private:
    // Records the call, then fails or waits as configured.
    QCoro::Task<> request(QString name, QString detail = {});
    QList<int> m_held;
    QHash<int, Completion<QVariant>> m_releases;
    int m_nextId = 0;
};

class FakeScreenInfo : public ScreenInfo
{
public:
    QList<Display> screens;
    QPoint pointer;
    [[nodiscard]] QList<Display> displays() const override { return screens; }
    [[nodiscard]] QPoint pointerPosition() const override { return pointer; }
};

} // namespace quillar::test
