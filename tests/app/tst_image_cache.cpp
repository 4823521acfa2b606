// Network pictures against a real loopback server: the provider decodes them no larger than
// they are drawn, crops them to their item and rounds their corners as it decodes; and
// NetworkImage, in a real window, asks for each picture once, at the size it is drawn, and
// shows it rounded without any layer.
#include "app/ImageCache.h"
#include "app/PictureAddress.h"
#include "HttpFixture.h"
#include "ScreenPixels.h"
#include "ViewHarness.h"

#include <QBuffer>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

constexpr QSize kPoster{500, 750};

// A poster-shaped JPEG in three bands, green over red over blue, so a crop shows which part
// of the picture it kept.
QByteArray posterJpeg()
{
    QImage image(kPoster, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 500, 250, Qt::green);
    painter.fillRect(0, 250, 500, 250, Qt::red);
    painter.fillRect(0, 500, 500, 250, Qt::blue);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

bool reddish(QRgb c)
{
    return qAlpha(c) == 255 && qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

// A provider that notes every request the image engine makes of it.
class RecordingProvider : public NetworkImageProvider
{
public:
    using NetworkImageProvider::NetworkImageProvider;

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_requests.append({id, requestedSize});
        }
        return NetworkImageProvider::requestImageResponse(id, requestedSize);
    }

    QList<QPair<QString, QSize>> requests() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_requests;
    }

private:
    mutable QMutex m_mutex;
    QList<QPair<QString, QSize>> m_requests;
};

} // namespace

class ImageCacheTest : public QObject
{
    Q_OBJECT

    HttpFixture m_server;
    QTemporaryDir m_cache;

    [[nodiscard]] QString posterUrl() const
    {
        return m_server.origin().toString() + QStringLiteral("/posters/1.jpg");
    }

    // The picture the provider makes for `id` at `requested`.
    // Gives the harness's engine a provider that notes each request it gets.
    RecordingProvider *recordRequests(ViewHarness &h)
    {
        auto *provider = new RecordingProvider(m_cache.path());
        h.view()->engine()->addImageProvider(QStringLiteral("net"), provider);
        return provider;
    }

    QImage fetch(NetworkImageProvider &provider, const QString &id, const QSize &requested)
    {
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, requested));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        if (!finished.wait(10000)) {
            return {};
        }
        std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
        return factory ? factory->image() : QImage();
    }

private slots:
    void initTestCase()
    {
        useAppStyle();
        QVERIFY(m_cache.isValid());
        m_server.on("GET", QStringLiteral("/posters/1.jpg"),
                    FixtureResponse::text(posterJpeg(), "image/jpeg"));
    }

    // What the provider hands over for each way of asking: its size, whether a point near the
    // top-left corner is cut away, and the colour at its centre and top edge (the middle band
    // is red: a centred crop of a wide shape keeps only red).
    void decodes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("corner");
        QTest::addColumn<bool>("cornerCut");
        QTest::addColumn<bool>("topRed");

        // Without a shape the whole picture comes back, scaled down to cover the size asked.
        QTest::newRow("whole, own size")
            << QStringLiteral("") << QSize() << kPoster << QPoint(1, 1) << false << false;
        QTest::newRow("whole, drawn size") << QStringLiteral("") << QSize(150, 245)
                                           << QSize(163, 245) << QPoint(1, 1) << false << false;
        // Cropped to the item, square corners.
        QTest::newRow("filled") << QStringLiteral("fill/0/") << QSize(150, 245) << QSize(150, 245)
                                << QPoint(1, 1) << false << false;
        // A card: radius 12; (1, 1) is outside the arc, (6, 6) inside it.
        QTest::newRow("card, corner") << QStringLiteral("fill/12/") << QSize(150, 245)
                                      << QSize(150, 245) << QPoint(1, 1) << true << false;
        QTest::newRow("card, inside the arc") << QStringLiteral("fill/12/") << QSize(150, 245)
                                              << QSize(150, 245) << QPoint(6, 6) << false << false;
        // Twice the pixel density: the radius in pixels doubles, so (6, 6) is cut too.
        QTest::newRow("card, dense screen") << QStringLiteral("fill/24/") << QSize(300, 490)
                                            << QSize(300, 490) << QPoint(6, 6) << true << false;
        // A round picture.
        QTest::newRow("round") << QStringLiteral("fill/48/") << QSize(96, 96) << QSize(96, 96)
                               << QPoint(10, 10) << true << false;
        // Drawn larger than the picture: never scaled up, only cropped to the item's shape
        // (1440 x 560 at the picture's width is 500 x 194, from its middle).
        QTest::newRow("banner from a poster") << QStringLiteral("fill/0/") << QSize(1440, 560)
                                              << QSize(500, 194) << QPoint(1, 1) << false << true;
    }
    void decodes()
    {
        QFETCH(QString, shape);
        QFETCH(QSize, requested);
        QFETCH(QSize, size);
        QFETCH(QPoint, corner);
        QFETCH(bool, cornerCut);
        QFETCH(bool, topRed);

        NetworkImageProvider provider(m_cache.path());
        const QString id = shape + QString::fromLatin1(QUrl::toPercentEncoding(posterUrl()));
        const QImage image = fetch(provider, id, requested);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), size);
        QCOMPARE(qAlpha(image.pixel(corner)) == 0, cornerCut);
        QVERIFY(reddish(image.pixel(size.width() / 2, size.height() / 2)));
        QCOMPARE(reddish(image.pixel(size.width() / 2, 0)), topRed);
    }

    // A card in a real window: one request, at the card's size, cropped and rounded; the
    // window shows the poster inside the card and the background at its cut corner.
    void cardAsksOnceAtItsSize()
    {
        ViewHarness h({400, 400});
        RecordingProvider *provider = recordRequests(h);
        const QByteArray qml = "import QtQuick\nimport Quillar\n"
                               "Item {\n"
                               "  Item {\n"
                               "    x: 100; y: 50; width: 150; height: 245\n"
                               "    NetworkImage {\n"
                               "      objectName: \"poster\"\n"
                               "      anchors.fill: parent\n"
                               "      radius: 12\n"
                               "      source: \"" +
                               posterUrl().toUtf8() +
                               "\"\n"
                               "    }\n"
                               "  }\n"
                               "}\n";
        QVERIFY(h.loadQml(qml));
        auto *poster = h.find("poster");
        QVERIFY(poster != nullptr);
        QTRY_COMPARE(poster->property("status").toInt(), 1 /* Image.Ready */);

        const auto requests = provider->requests();
        QCOMPARE(requests.size(), 1);
        const qreal dpr = h.view()->effectiveDevicePixelRatio();
        QVERIFY2(requests.first().first.startsWith(QStringLiteral("fill/%1/").arg(12 * dpr)),
                 qPrintable(requests.first().first));
        QCOMPARE(requests.first().second, (QSizeF(150, 245) * dpr).toSize());

        const auto at = [dpr](qreal x, qreal y) { return QPointF(x * dpr, y * dpr).toPoint(); };
        QImage shown;
        const auto posterShown = [&] {
            shown = ScreenPixels::read(h.view());
            return reddish(shown.pixel(at(175, 172)));
        };
        QTRY_VERIFY(posterShown());
        const QRgb corner = shown.pixel(at(101, 51));
        QVERIFY2(qRed(corner) < 40 && qGreen(corner) < 40 && qBlue(corner) < 40,
                 qPrintable(QString::number(corner, 16)));
    }

    // An item without a size yet asks for nothing; once sized, it asks once, at that size.
    void noRequestBeforeTheItemHasASize()
    {
        ViewHarness h({400, 400});
        RecordingProvider *provider = recordRequests(h);
        const QByteArray qml = "import QtQuick\nimport Quillar\n"
                               "Item {\n"
                               "  NetworkImage {\n"
                               "    objectName: \"poster\"\n"
                               "    source: \"" +
                               posterUrl().toUtf8() +
                               "\"\n"
                               "  }\n"
                               "}\n";
        QVERIFY(h.loadQml(qml));
        auto *poster = h.find("poster");
        QVERIFY(poster != nullptr);
        QTest::qWait(200);
        QCOMPARE(provider->requests().size(), 0);

        poster->setSize({96, 96});
        QTRY_COMPARE(poster->property("status").toInt(), 1 /* Image.Ready */);
        const auto requests = provider->requests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().first.startsWith(QStringLiteral("fill/0/")));
        QCOMPARE(requests.first().second,
                 (QSizeF(96, 96) * h.view()->effectiveDevicePixelRatio()).toSize());
    }

    // A resized card asks for its picture again at its new size only (the address stays), and
    // a card resized back to an earlier size finds that picture in the cache at once: that must
    // not wake the picture's own address binding. A missing picture is asked for at each size.
    void resizedCard_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("asked");
        QTest::newRow("picture") << QStringLiteral("/posters/1.jpg") << 1 /* Image.Ready */
                                 << QList<int>{100, 120};
        QTest::newRow("missing picture") << QStringLiteral("/posters/none.jpg") << 3 /* Error */
                                         << QList<int>{100, 120, 100};
    }

    void resizedCard()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QList<int>, asked);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop")));
        ViewHarness h({400, 400});
        RecordingProvider *provider = recordRequests(h);
        const QByteArray qml = "import QtQuick\nimport Quillar\n"
                               "Item {\n"
                               "  NetworkImage {\n"
                               "    objectName: \"poster\"\n"
                               "    width: 100; height: 150\n"
                               "    source: \"" +
                               (m_server.origin().toString() + path).toUtf8() +
                               "\"\n"
                               "  }\n"
                               "}\n";
        QVERIFY(h.loadQml(qml));
        auto *poster = h.find("poster");
        QVERIFY(poster != nullptr);
        auto *image = poster->findChild<QQuickItem *>();
        QVERIFY(image != nullptr);
        const qreal dpr = h.view()->effectiveDevicePixelRatio();
        const auto askedSoFar = [&] {
            QList<int> widths;
            for (const auto &request : provider->requests()) {
                widths << qRound(request.second.width() / dpr);
            }
            return widths;
        };
        const auto shownAt = [&](int width) {
            return image->property("sourceSize").toSize().width() == width &&
                   poster->property("status").toInt() == status && askedSoFar().endsWith(width);
        };
        QTRY_VERIFY(shownAt(100));
        poster->setSize({120, 180});
        QTRY_VERIFY(shownAt(120));
        poster->setSize({100, 150});
        QTRY_COMPARE(poster->property("status").toInt(), status);
        QTest::qWait(100);

        QCOMPARE(askedSoFar(), asked);
        QCOMPARE(image->property("sourceSize").toSize(), QSize(100, 150));
        for (const auto &request : provider->requests()) {
            QCOMPARE(request.first, provider->requests().first().first);
        }
    }

    // The address a picture is asked for by: none without a network address, an area, or while
    // let go; the corner radius in device pixels when cropped; the network address encoded.
    void pictureAddress_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("cropped");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("released");
        QTest::addColumn<QString>("address");

        const QString url = QStringLiteral("http://h/p 1.jpg");
        const QString encoded = QStringLiteral("http%3A%2F%2Fh%2Fp%201.jpg");
        QTest::newRow("card") << url << true << 12.0 << 1.0 << QSizeF(150, 245) << false
                              << QStringLiteral("image://net/fill/12/") + encoded;
        QTest::newRow("dense screen") << url << true << 12.0 << 2.0 << QSizeF(150, 245) << false
                                      << QStringLiteral("image://net/fill/24/") + encoded;
        QTest::newRow("whole") << url << false << 12.0 << 2.0 << QSizeF(150, 245) << false
                               << QStringLiteral("image://net/") + encoded;
        QTest::newRow("no address")
            << QString() << true << 0.0 << 1.0 << QSizeF(150, 245) << false << QString();
        QTest::newRow("no width") << url << true << 0.0 << 1.0 << QSizeF(0, 245) << false
                                  << QString();
        QTest::newRow("no height")
            << url << true << 0.0 << 1.0 << QSizeF(150, 0) << false << QString();
        QTest::newRow("let go") << url << true << 0.0 << 1.0 << QSizeF(150, 245) << true
                                << QString();
    }

    void pictureAddress()
    {
        QFETCH(QString, source);
        QFETCH(bool, cropped);
        QFETCH(qreal, radius);
        QFETCH(qreal, ratio);
        QFETCH(QSizeF, size);
        QFETCH(bool, released);
        QFETCH(QString, address);
        QCOMPARE(PictureAddress::addressFor(source, cropped, radius, ratio, size, released),
                 address);
    }

    // Changes made together settle into one new address, after them; an address object that
    // goes before it settles takes its pending update with it.
    void addressSettlesOnceAfterTheChanges()
    {
        PictureAddress address;
        QSignalSpy changed(&address, &PictureAddress::addressChanged);
        address.setSource(QStringLiteral("http://h/p.jpg"));
        address.setSize({100, 0});
        address.setSize({100, 150});
        address.setRadius(8);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(address.address(), QString());
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(address.address(), QStringLiteral("image://net/fill/8/http%3A%2F%2Fh%2Fp.jpg"));

        // A resize keeps the address: the image asks again through its decode size.
        address.setSize({120, 180});
        QTest::qWait(20);
        QCOMPARE(changed.count(), 1);

        auto *gone = new PictureAddress;
        gone->setSource(QStringLiteral("http://h/p.jpg"));
        gone->setSize({100, 150});
        delete gone;
        QTest::qWait(20);
    }

    // A picture on a page hidden under a player lets its image go and takes it back when the
    // page shows again; a page merely hidden, or a picture shown over the player, keeps it.
    void pictureUnderAPlayerIsLetGo()
    {
        ViewHarness h({400, 400});
        h.view()->engine()->addImageProvider(QStringLiteral("net"),
                                             new NetworkImageProvider(m_cache.path()));
        const QByteArray url = posterUrl().toUtf8();
        const QByteArray qml = "import QtQuick\nimport Quillar\n"
                               "Item {\n"
                               "  property bool covered: false\n"
                               "  Binding { target: ScreenCover; property: \"covered\"; "
                               "value: covered }\n"
                               "  Item {\n"
                               "    objectName: \"page\"\n"
                               "    width: 100; height: 150\n"
                               "    NetworkImage { objectName: \"under\"; anchors.fill: parent;"
                               " source: \"" +
                               url +
                               "\" }\n"
                               "  }\n"
                               "  NetworkImage { objectName: \"over\"; x: 200; width: 100;"
                               " height: 150; source: \"" +
                               url +
                               "\" }\n"
                               "}\n";
        QVERIFY(h.loadQml(qml));
        QObject *root = h.view()->rootObject();
        auto *page = h.find("page");
        auto *under = h.find("under");
        auto *over = h.find("over");
        QVERIFY(page != nullptr && under != nullptr && over != nullptr);
        constexpr int ready = 1;
        constexpr int none = 0;
        QTRY_COMPARE(under->property("status").toInt(), ready);
        QTRY_COMPARE(over->property("status").toInt(), ready);

        page->setVisible(false);
        QTest::qWait(50);
        QCOMPARE(under->property("status").toInt(), ready);

        root->setProperty("covered", true);
        QTRY_COMPARE(under->property("status").toInt(), none);
        QCOMPARE(over->property("status").toInt(), ready);

        page->setVisible(true);
        QTRY_COMPARE(under->property("status").toInt(), ready);
        QCOMPARE(over->property("status").toInt(), ready);
    }
};

QTEST_MAIN(ImageCacheTest)
#include "tst_image_cache.moc"
