// The window control and screen information on a Wayland session (run under with-sway), where
// the compositor alone places windows and tells nobody where the pointer is.
#include "platform/QtScreenInfo.h"
#include "platform/QtWindowControl.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using namespace quillar;

namespace {
class PlainWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkBlue);
    }
};
} // namespace

class TestWaylandWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
                 qPrintable(QGuiApplication::platformName()));
    }

    void init()
    {
        m_window = std::make_unique<PlainWindow>();
        m_window->resize(640, 400);
        m_control = std::make_unique<QtWindowControl>();
        m_control->setWindow(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 10000));
    }

    void cleanup()
    {
        m_control.reset();
        m_window.reset();
    }

    // A position asked for (the start-up placement) is the compositor's to ignore: the request
    // succeeds, and the window neither claims the position nor stops being shown.
    void positionIsTheCompositors()
    {
        const QPoint before = m_window->position();
        const QPoint asked = before + QPoint(137, 71);
        QCoro::waitFor(m_control->setPosition(asked));
        QCoreApplication::processEvents();
        QCOMPARE(m_window->position(), before);
        QVERIFY(m_window->isExposed());
    }

    // No display holds the pointer: centring falls back to the primary display.
    void noGlobalPointer()
    {
        const QtScreenInfo info;
        const QPoint pointer = info.pointerPosition();
        for (const ScreenInfo::Display &d : info.displays()) {
            QVERIFY2(!d.frame.contains(pointer), "a display claims the unknown pointer");
        }
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize size(640, 400);
        QCOMPARE(info.centredPosition(size), area.center() - QPoint(320, 200) + QPoint(1, 1));
    }

    // A compositor that does not maximize floating windows (sway) answers with the window's
    // state unchanged: the control reports it maximized and then restored, and the size stays.
    void refusedMaximizeComesBack()
    {
        QSignalSpy maximized(m_control.get(), &WindowControl::maximized);
        QSignalSpy restored(m_control.get(), &WindowControl::restored);
        QCoro::waitFor(m_control->maximize());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->windowStates().testFlag(Qt::WindowMaximized), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(restored.count(), maximized.count(), 10000);
        QVERIFY(!QCoro::waitFor(m_control->isMaximized()));
        QCOMPARE(m_window->size(), QSize(640, 400));
    }

    // Minimizing is a request the compositor may drop: the window stays usable either way.
    void minimizeLeavesAUsableWindow()
    {
        QCoro::waitFor(m_control->minimize());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->windowStates().testFlag(Qt::WindowMinimized), 10000);
        QCoro::waitFor(m_control->setFullScreen(true));
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(m_control->isFullScreen()), 10000);
        QCoro::waitFor(m_control->setFullScreen(false));
        QTRY_VERIFY_WITH_TIMEOUT(!QCoro::waitFor(m_control->isFullScreen()), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), QSize(640, 400), 10000);
    }

private:
    std::unique_ptr<PlainWindow> m_window;
    std::unique_ptr<QtWindowControl> m_control;
};

QTEST_MAIN(TestWaylandWindow)
#include "tst_wayland_window.moc"
