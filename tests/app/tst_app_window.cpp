// The real app under Xvfb: start-up shows the window with its options and our
// own title bar around the first screen.
#include "app/AppHost.h"
#include "AppFacilities.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

class AppWindowTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase() { installAppFacilities(dir, this); }

    void startsWithItsOptionsAndTitleBar()
    {
        AppHost host;
        QQuickWindow *window = startApp(host);
        QVERIFY(window != nullptr);
        QCOMPARE(window->title(), QString("Quillar"));
        QCOMPARE(window->size(), QSize(1440, 900));
        QCOMPARE(window->minimumSize(), QSize(960, 600));
        QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));

        auto *bar = window->findChild<QQuickItem *>("desktop-title-bar");
        QVERIFY(bar != nullptr);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->height(), 44.0);

        // The bar is really drawn: its frame colour sits where the bar is.
        const QImage image = window->grabWindow();
        QCOMPARE(image.pixelColor(700, 5).rgb() & 0xffffff, QColor("#10131B").rgb() & 0xffffff);

        auto *stack = window->findChild<QQuickItem *>("navigation-stack");
        QVERIFY(stack != nullptr);
        QVERIFY(stack->y() >= 0);
    }
};

QTEST_MAIN(AppWindowTest)
#include "tst_app_window.moc"
