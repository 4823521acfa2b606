// What lies under a screen that hides the whole window, in a real window over the real
// navigation stack: under a covering screen the window frame is not drawn once the stack has
// settled; a screen that does not cover leaves it as it was, and so does going back. Under a
// covering screen the window lets go of its cached graphics resources once, and both the screen
// and, after going back, the page are still drawn.
#include "app/ScreenCover.h"
#include "ScreenPixels.h"
#include "StackWindow.h"
#include "ViewHarness.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// A page, and what the cover makes of the window.
constexpr const char *kPage = R"(
import QtQuick
import Quillar
Rectangle {
    readonly property bool frameHidden: ScreenCover.hidden
    color: "#2e7d32"
    Text { anchors.centerIn: parent; text: "Page"; color: "white" }
}
)";

// A screen on top of the page; `covers` says whether it hides the window.
constexpr const char *kScreen = R"(
import QtQuick
Rectangle {
    property bool covers
    readonly property bool coversWindow: covers
    color: "#1565c0"
    Text { anchors.centerIn: parent; text: "Screen"; color: "white" }
}
)";

// Whether the window shows `color` at `at`, give or take the renderer's rounding.
bool shows(QQuickWindow *window, QPoint at, QColor color)
{
    const QImage shown = ScreenPixels::read(window);
    if (shown.isNull()) {
        return false;
    }
    const QColor drawn = shown.pixelColor(at);
    return qAbs(drawn.red() - color.red()) <= 3 && qAbs(drawn.green() - color.green()) <= 3 &&
           qAbs(drawn.blue() - color.blue()) <= 3;
}

} // namespace

class ScreenCoverTest : public QObject
{
    Q_OBJECT

    StackWindow m_window;

    QQuickItem *push(const char *qml, const QVariantMap &properties)
    {
        auto *component = new QQmlComponent(m_window.engine(), m_window.stack());
        component->setData(qml, QUrl(QStringLiteral("qrc:/test/Screen.qml")));
        if (!component->isReady()) {
            qWarning() << component->errorString();
            return nullptr;
        }
        QVariant result;
        QMetaObject::invokeMethod(m_window.stack(), "pushScreen", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, QVariant::fromValue(component)),
                                  Q_ARG(QVariant, properties));
        return result.value<QQuickItem *>();
    }

    // The engine's own ScreenCover, the one the pages bind to.
    ScreenCover *cover() const
    {
        const int type = qmlTypeId("Quillar", 1, 0, "ScreenCover");
        return m_window.engine()->singletonInstance<ScreenCover *>(type);
    }

private slots:
    void initTestCase() { useAppStyle(); }

    void init()
    {
        const QString failure = m_window.open({1100, 800});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanup() { m_window.close(); }

    void pageUnderAScreen_data()
    {
        QTest::addColumn<bool>("covers");
        QTest::newRow("a screen that hides the window") << true;
        QTest::newRow("a screen that does not") << false;
    }
    void pageUnderAScreen()
    {
        QFETCH(bool, covers);
        QPointer<QQuickItem> page = push(kPage, {});
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.busy(), 5000);
        QVERIFY(!page->property("frameHidden").toBool());
        ScreenCover *const screenCover = cover();
        QVERIFY(screenCover != nullptr);
        QCOMPARE(screenCover->window(), m_window.window());
        const int releases = screenCover->releases();
        const QPoint corner(20, 20);
        QTRY_VERIFY_WITH_TIMEOUT(shows(m_window.window(), corner, QColor("#2e7d32")), 5000);

        QPointer<QQuickItem> screen = push(kScreen, {{QStringLiteral("covers"), covers}});
        QVERIFY(screen);
        // While the screen slides in, the page under it still shows.
        QVERIFY(m_window.busy());
        QVERIFY(!page->property("frameHidden").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.busy() && !page->isVisible(), 5000);
        QCOMPARE(page->property("frameHidden").toBool(), covers);
        // The release follows as soon as the page has left the screen, and only under a cover.
        if (covers) {
            QTRY_COMPARE_WITH_TIMEOUT(screenCover->releases(), releases + 1, 5000);
        } else {
            QTest::qWait(200);
            QCOMPARE(screenCover->releases(), releases);
        }
        // What was shown before is drawn again with the next frame.
        m_window.window()->update();
        QTRY_VERIFY_WITH_TIMEOUT(shows(m_window.window(), corner, QColor("#1565c0")), 5000);

        m_window.navigator()->pop(screen);
        QVERIFY(!page->property("frameHidden").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!screen, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.busy(), 5000);
        QVERIFY(page->isVisible());
        QVERIFY(!page->property("frameHidden").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(shows(m_window.window(), corner, QColor("#2e7d32")), 5000);
        QCOMPARE(screenCover->releases(), releases + (covers ? 1 : 0));
    }
};

QTEST_MAIN(ScreenCoverTest)
#include "tst_screen_cover.moc"
