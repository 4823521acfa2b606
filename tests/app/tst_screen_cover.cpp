// What lies under a screen that hides the whole window, in a real window over the real
// navigation stack, with pictures from a loopback server: the page under a covering screen lets
// its pictures go while it is hidden, and gets them back before it shows again, so it never shows
// without them; a screen that does not cover leaves the page as it was.
#include "app/ImageCache.h"
#include "HttpFixture.h"
#include "StackWindow.h"
#include "ViewHarness.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// Image.Null, Image.Ready and Image.Loading in QML.
constexpr int kNull = 0;
constexpr int kReady = 1;
constexpr int kLoading = 2;

// Larger than what Qt keeps of pictures no item shows (2 MiB), so one let go is gone.
QByteArray posterPng()
{
    QImage image(1000, 700, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A page with one network picture, and what the cover makes of the window.
constexpr const char *kPage = R"(
import QtQuick
import Quillar
Item {
    property string picture
    readonly property int pictureStatus: image.status
    readonly property bool frameHidden: ScreenCover.hidden
    NetworkImage { id: image; width: 1000; height: 700; source: parent.picture }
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

    HttpFixture m_server;
    StackWindow m_window;
    std::unique_ptr<QTemporaryDir> m_cache;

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

    [[nodiscard]] int pictureRequests() const
    {
        int n = 0;
        for (const RecordedRequest &r : m_server.requests()) {
            n += r.path == QLatin1String("/posters/1.png") ? 1 : 0;
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        useAppStyle();
        // Slow enough that a page shown before its picture is back would show without it.
        m_server.on("GET", QStringLiteral("/posters/1.png"),
                    FixtureResponse::text(posterPng(), "image/png")
                        .withDelay(std::chrono::milliseconds(120))
                        .withHeader("Cache-Control", "no-store"));
    }

    void init()
    {
        m_cache = std::make_unique<QTemporaryDir>();
        QVERIFY(m_cache->isValid());
        const QString failure = m_window.open({1100, 800});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_window.engine()->addImageProvider(QStringLiteral("net"),
                                            new NetworkImageProvider(m_cache->path()));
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
        const QString picture = m_server.origin().toString() + QStringLiteral("/posters/1.png");
        QPointer<QQuickItem> page = push(kPage, {{QStringLiteral("picture"), picture}});
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.busy(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(page->property("pictureStatus").toInt(), kReady, 10000);
        const int loaded = pictureRequests();

        QPointer<QQuickItem> screen = push(kScreen, {{QStringLiteral("covers"), covers}});
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.busy() && !page->isVisible(), 5000);
        // Hidden under a covering screen the picture is let go, and the frame is not drawn.
        QCOMPARE(page->property("pictureStatus").toInt(), covers ? kNull : kReady);
        QCOMPARE(page->property("frameHidden").toBool(), covers);

        // The status of the picture at the moment the page shows again.
        int statusWhenShown = -1;
        connect(page.data(), &QQuickItem::visibleChanged, this, [&] {
            if (page->isVisible() && statusWhenShown < 0) {
                statusWhenShown = page->property("pictureStatus").toInt();
            }
        });
        m_window.navigator()->pop(screen);
        QTRY_VERIFY_WITH_TIMEOUT(!screen, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.busy(), 5000);
        QCOMPARE(statusWhenShown, kReady);
        QCOMPARE(page->property("pictureStatus").toInt(), kReady);
        QVERIFY(!page->property("frameHidden").toBool());
        // The picture came again from the server only when it had been let go.
        QCOMPARE(pictureRequests() > loaded, covers);
    }

    // A picture that cannot come back in time does not hold the page back for long.
    void closingWaitsOnlyAMoment()
    {
        const QString picture = m_server.origin().toString() + QStringLiteral("/posters/slow.png");
        m_server.on("GET", QStringLiteral("/posters/slow.png"), FixtureResponse::silent());
        QPointer<QQuickItem> page = push(kPage, {{QStringLiteral("picture"), picture}});
        QVERIFY(page);
        QPointer<QQuickItem> screen = push(kScreen, {{QStringLiteral("covers"), true}});
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.busy() && !page->isVisible(), 5000);
        QCOMPARE(page->property("pictureStatus").toInt(), kNull);
        m_window.navigator()->pop(screen);
        QCOMPARE(page->property("pictureStatus").toInt(), kLoading);
        QVERIFY(screen); // still waiting for the picture
        QTRY_VERIFY_WITH_TIMEOUT(!screen, 5000);
        QVERIFY(page->isVisible());
    }
};

QTEST_MAIN(ScreenCoverTest)
#include "tst_screen_cover.moc"
