// The real app under Xvfb: start-up shows the window with its options and our
// own title bar around the first screen, which is compiled before it is attached.
#include "app/AppHost.h"
#include "app/StackNavigator.h"
#include "AppFacilities.h"
#include "ScreenPixels.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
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

        // The bar is really on the screen: its frame colour sits where the bar is.
        QTRY_COMPARE(ScreenPixels::read(window).pixelColor(700, 5).rgb() & 0xffffff,
                     QColor("#10131B").rgb() & 0xffffff);

        auto *stack = window->findChild<QQuickItem *>("navigation-stack");
        QVERIFY(stack != nullptr);
        QVERIFY(stack->y() >= 0);
    }

    // The application root is compiled on the type loader's thread while start-up restores the
    // session; the first screen (the browse screen and all it shows) is part of that compile, so
    // attaching only makes objects instead of waiting for the screen's views to compile.
    void compilesTheFirstScreenWithTheRoot()
    {
        AppHost host;
        QVERIFY(host.load());
        const QUrl root(QStringLiteral("qrc:/qt/qml/Quillar/QuillarApp.qml"));
        // A component of a type the loader has finished is ready as it is made.
        const auto compiled = [&host](const QUrl &url) {
            QQmlComponent component(host.engine(), url, QQmlComponent::Asynchronous);
            return component.isReady();
        };
        QTRY_VERIFY(compiled(root));
        QVERIFY(compiled(StackNavigator::screenUrl(QStringLiteral("BrowseScreen"))));
        // A screen pushed later is compiled when it is first pushed.
        QVERIFY(!compiled(StackNavigator::screenUrl(QStringLiteral("DetailScreen"))));
    }
};

QTEST_MAIN(AppWindowTest)
#include "tst_app_window.moc"
