// The real app on a display smaller than its window (run under Xvfb with a 1280x720 screen):
// the window fits the screen's visible area, its title bar and its buttons on the display.
#include "app/AppHost.h"
#include "AppFacilities.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

class WindowFitTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase() { installAppFacilities(dir, this); }

    void opensInsideASmallScreen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(area.width() < 1440 && area.height() < 900,
                 "run this on a screen smaller than the window (1280x720)");
        AppHost host;
        QQuickWindow *window = startApp(host);
        QVERIFY(window != nullptr);
        QTRY_VERIFY2(area.contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("window at %1,%2 %3x%4 in %5x%6")
                                    .arg(window->x())
                                    .arg(window->y())
                                    .arg(window->width())
                                    .arg(window->height())
                                    .arg(area.width())
                                    .arg(area.height())));
        QCOMPARE(window->size(), area.size().expandedTo(QSize(960, 600)));
        QCOMPARE(window->minimumSize(), QSize(960, 600));

        // The title bar's buttons lie on the display.
        auto *bar = window->findChild<QQuickItem *>("desktop-title-bar");
        QVERIFY(bar != nullptr);
        QTRY_VERIFY(bar->isVisible());
        const QRectF barOnScreen(window->mapToGlobal(bar->mapToScene(QPointF(0, 0)).toPoint()),
                                 bar->size());
        QVERIFY(QRectF(area).contains(barOnScreen));
    }
};

QTEST_MAIN(WindowFitTest)
#include "tst_window_fit.moc"
