// What lies under a screen that hides the whole window, in a real window over the real
// navigation stack: under a covering screen the window frame is not drawn once the stack has
// settled; a screen that does not cover leaves it as it was, and so does going back.
#include "StackWindow.h"
#include "ViewHarness.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// A page, and what the cover makes of the window.
constexpr const char *kPage = R"(
import QtQuick
import Quillar
Item {
    readonly property bool frameHidden: ScreenCover.hidden
}
)";

// A screen on top of the page; `covers` says whether it hides the window.
constexpr const char *kScreen = R"(
import QtQuick
Rectangle {
    property bool covers
    readonly property bool coversWindow: covers
    color: "black"
}
)";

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

        QPointer<QQuickItem> screen = push(kScreen, {{QStringLiteral("covers"), covers}});
        QVERIFY(screen);
        // While the screen slides in, the page under it still shows.
        QVERIFY(m_window.busy());
        QVERIFY(!page->property("frameHidden").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.busy() && !page->isVisible(), 5000);
        QCOMPARE(page->property("frameHidden").toBool(), covers);

        m_window.navigator()->pop(screen);
        QVERIFY(!page->property("frameHidden").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!screen, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.busy(), 5000);
        QVERIFY(page->isVisible());
        QVERIFY(!page->property("frameHidden").toBool());
    }
};

QTEST_MAIN(ScreenCoverTest)
#include "tst_screen_cover.moc"
