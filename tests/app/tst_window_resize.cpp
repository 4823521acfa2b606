// The frameless main window under a real window manager (openbox on this
// test's X display): a drag on the resize border's bottom-right corner grows
// the window, the minimum size still holds, and the border is off while the
// window is maximized.
#include "app/AppHost.h"
#include "app/DesktopShellState.h"
#include "AppFacilities.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// Runs xdotool with `arguments`; true when it succeeded.
bool xdotool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Presses the first button at `from` (screen coordinates), moves to `to` in
// steps as a hand would, and lets go: real pointer events through the X server.
bool drag(QPoint from, QPoint to)
{
    if (!xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y())})) {
        return false;
    }
    QTest::qWait(100);
    if (!xdotool({"mousedown", "1"})) {
        return false;
    }
    QTest::qWait(200);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        const QPoint at = from + (to - from) * i / kSteps;
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(60);
    }
    QTest::qWait(200);
    return xdotool({"mouseup", "1"});
}

} // namespace

class WindowResizeTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_windowManager;

    // True once a window manager has announced itself on the root window.
    static bool windowManagerRunning()
    {
        QProcess p;
        p.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
        return p.waitForFinished(5000) &&
               p.readAllStandardOutput().contains(QByteArrayLiteral("window id"));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("Needs an X display (run through ctest, which starts Xvfb).");
        }
        for (const char *tool : {"openbox", "xdotool", "xprop"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QFAIL(qPrintable(QStringLiteral("%1 is missing: run scripts/setup").arg(tool)));
            }
        }
        m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
        QVERIFY(m_windowManager.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRunning(), 10000);

        installAppFacilities(m_dir, this);
    }

    void cleanupTestCase()
    {
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            m_windowManager.waitForFinished(5000);
        }
    }

    void dragOnTheCornerResizes()
    {
        AppHost host;
        QQuickWindow *window = startApp(host);
        QVERIFY(window != nullptr);
        QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));
        QTRY_COMPARE(window->size(), QSize(1440, 900));
        QCOMPARE(window->minimumSize(), QSize(960, 600));

        auto *corner = window->findChild<QQuickItem *>("resize-bottom-right");
        QVERIFY(corner);
        QTRY_VERIFY(corner->isVisible());
        QCOMPARE(corner->width(), 8.0);
        QCOMPARE(corner->height(), 8.0);
        QCOMPARE(corner->property("cursorShape").toInt(), int(Qt::SizeFDiagCursor));
        const QPointF inScene = corner->mapToScene(QPointF(4, 4));
        QCOMPARE(inScene.toPoint(), QPoint(1440 - 4, 900 - 4));

        // Outward: the window grows by about the distance dragged.
        QPoint grip = window->mapToGlobal(inScene.toPoint());
        QVERIFY(drag(grip, grip + QPoint(160, 100)));
        QTRY_VERIFY_WITH_TIMEOUT(window->width() >= 1440 + 100 && window->height() >= 900 + 60,
                                 5000);
        const QSize grown = window->size();

        // Inward, far past the minimum: the window stops at 960 by 600.
        QTRY_COMPARE(corner->mapToScene(QPointF(4, 4)).toPoint(),
                     QPoint(grown.width() - 4, grown.height() - 4));
        grip = window->mapToGlobal(corner->mapToScene(QPointF(4, 4)).toPoint());
        QVERIFY(drag(grip, grip - QPoint(grown.width(), grown.height()) + QPoint(200, 200)));
        QTRY_VERIFY_WITH_TIMEOUT(window->width() < grown.width(), 5000);
        QTest::qWait(300);
        QVERIFY2(window->width() >= 960 && window->height() >= 600,
                 qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));

        // Maximized, the border is off.
        window->showMaximized();
        QTRY_VERIFY(window->windowStates().testFlag(Qt::WindowMaximized));
        QTRY_VERIFY(!corner->isVisible());
        window->showNormal();
        QTRY_VERIFY(corner->isVisible());
    }

    // Each grip's edges and pointer shape.
    void gripsCoverEveryEdge_data()
    {
        QTest::addColumn<int>("edges");
        QTest::addColumn<int>("cursor");
        QTest::newRow("top") << int(Qt::TopEdge) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << int(Qt::BottomEdge) << int(Qt::SizeVerCursor);
        QTest::newRow("left") << int(Qt::LeftEdge) << int(Qt::SizeHorCursor);
        QTest::newRow("right") << int(Qt::RightEdge) << int(Qt::SizeHorCursor);
        QTest::newRow("top left") << int(Qt::TopEdge | Qt::LeftEdge) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom right")
            << int(Qt::BottomEdge | Qt::RightEdge) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top right") << int(Qt::TopEdge | Qt::RightEdge) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom left")
            << int(Qt::BottomEdge | Qt::LeftEdge) << int(Qt::SizeBDiagCursor);
        QTest::newRow("none") << 0 << int(Qt::ArrowCursor);
    }
    void gripsCoverEveryEdge()
    {
        QFETCH(int, edges);
        QFETCH(int, cursor);
        QCOMPARE(DesktopShellState::cursorFor(edges), cursor);
    }
};

QTEST_MAIN(WindowResizeTest)
#include "tst_window_resize.moc"
