// The app's own pictures (the window icon and the logo) are read as the PNGs they are: the real
// app, started as the launcher starts it, shows its window with the logo without loading a
// single image-format plugin. Each logo drawn through the "asset" provider is, pixel for pixel
// and in every size, the picture an Image with the resource file as its source draws.
#include "app/AppHost.h"
#include "app/ImageCache.h"
#include "AppFacilities.h"
#include "ScreenPixels.h"
#include "ViewHarness.h"

#include <algorithm>
#include <cstdlib>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// The image-format plugins mapped into this process (Qt's plugins/imageformats folder).
QStringList loadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("(cannot read /proc/self/maps)")};
    }
    QStringList plugins;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf("/imageformats/");
        if (at >= 0) {
            const QString plugin = QString::fromLocal8Bit(line.mid(at + 14));
            if (!plugins.contains(plugin)) {
                plugins << plugin;
            }
        }
    }
    return plugins;
}

constexpr int kReady = 1; // Image.Ready

// The largest difference of one colour channel between two pictures of the same size, at
// least 1 (so that pictures alike to that point compare equal to 1).
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 1;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

class OwnPicturesTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase() { installAppFacilities(dir, this); }

    // Runs first, in a process that has read no picture yet.
    void appStartsWithoutImagePlugins()
    {
        QVERIFY2(loadedImagePlugins().isEmpty(), qPrintable(loadedImagePlugins().join(", ")));

        // The window icon's way of reading: every PNG of a folder, at its own size.
        const QIcon icon = iconFromPngs(QStringLiteral(":/assets"));
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(626, 123)));
        QImageReader png(QStringLiteral(":/assets/quillar-logo.png"), "png");
        png.setAutoDetectImageFormat(false);
        const QImage file = png.read();
        QVERIFY(!file.isNull());
        const QImage fromIcon = icon.pixmap(QSize(626, 123)).toImage();
        QCOMPARE(fromIcon.size(), file.size());
        QCOMPARE(fromIcon.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 file.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QVERIFY2(loadedImagePlugins().isEmpty(), qPrintable(loadedImagePlugins().join(", ")));

        AppHost host;
        QQuickWindow *window = startApp(host);
        QVERIFY(window != nullptr);

        auto *logo = window->findChild<QQuickItem *>(QStringLiteral("desktop-logo"));
        QVERIFY(logo != nullptr);
        QTRY_COMPARE(logo->property("status").toInt(), kReady);
        // Drawn 22 high, its width in proportion (the file is 626 x 123).
        QCOMPARE(logo->property("paintedHeight").toReal(), 22.0);
        QCOMPARE(qRound(logo->property("paintedWidth").toReal()), 112);
        // The logo is drawn: the title bar holds more than its frame colour where it stands.
        // On the screen, once the title bar is there.
        QImage shown;
        QTRY_VERIFY((shown = ScreenPixels::read(window), !shown.isNull()) &&
                    shown.pixelColor(700, 5).rgb() == QColor(QStringLiteral("#10131B")).rgb());
        const QPointF centre = logo->mapToScene(QPointF(logo->width() / 2, logo->height() / 2));
        const QColor frame(QStringLiteral("#10131B"));
        bool drawn = false;
        for (int dx = -40; dx <= 40 && !drawn; ++dx) {
            drawn = shown.pixelColor(centre.toPoint() + QPoint(dx, 0)).rgb() != frame.rgb();
        }
        QVERIFY(drawn);

        QVERIFY2(loadedImagePlugins().isEmpty(), qPrintable(loadedImagePlugins().join(", ")));
    }

    // The check above can fail: an Image reading the same file itself loads the plugins.
    void aFileSourceLoadsThem()
    {
        ViewHarness h({200, 100});
        QVERIFY(h.loadQml("import QtQuick\n"
                          "Item { Image { objectName: \"file\"; "
                          "source: \"qrc:/assets/quillar-logo.png\" } }"));
        auto *image = h.find(QStringLiteral("file"));
        QVERIFY(image != nullptr);
        QTRY_COMPARE(image->property("status").toInt(), kReady);
        QVERIFY(!loadedImagePlugins().isEmpty());
    }

    // The same logo twice, side by side: the resource file as the source, and the asset
    // provider; same box, same sourceSize, same fill mode.
    void drawsAsTheFileDoes_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("sourceSize");

        QTest::newRow("title bar") << QSize(0, 22) << QSize(0, 68);
        QTest::newRow("side navigation") << QSize(76, 32) << QSize(0, 68);
        QTest::newRow("side navigation, compact") << QSize(76, 25) << QSize(0, 68);
        QTest::newRow("sign-in screen") << QSize(100, 34) << QSize(0, 68);
        QTest::newRow("own size") << QSize(0, 0) << QSize();
        QTest::newRow("by width") << QSize(300, 80) << QSize(200, 0);
        QTest::newRow("both sides") << QSize(300, 80) << QSize(200, 100);
        QTest::newRow("larger than the file") << QSize(900, 200) << QSize(0, 160);
    }
    void drawsAsTheFileDoes()
    {
        QFETCH(QSize, box);
        QFETCH(QSize, sourceSize);

        const auto image = [&](const char *name, const char *source, int x) {
            QByteArray qml = QByteArray("  Image {\n    objectName: \"") + name + "\"\n" +
                             "    x: " + QByteArray::number(x) + "; y: 10\n" +
                             "    source: " + source + "\n" +
                             "    fillMode: Image.PreserveAspectFit\n";
            if (box.width() > 0) {
                qml += "    width: " + QByteArray::number(box.width()) + "\n";
            }
            if (box.height() > 0) {
                qml += "    height: " + QByteArray::number(box.height()) + "\n";
            }
            if (sourceSize.width() > 0) {
                qml += "    sourceSize.width: " + QByteArray::number(sourceSize.width()) + "\n";
            }
            if (sourceSize.height() > 0) {
                qml += "    sourceSize.height: " + QByteArray::number(sourceSize.height()) + "\n";
            }
            return qml + "  }\n";
        };
        ViewHarness h({1900, 240});
        QVERIFY(h.loadQml("import QtQuick\nimport Quillar\nItem {\n" +
                          image("file", "\"qrc:/assets/quillar-logo.png\"", 10) +
                          image("asset", "Assets.logo", 950) + "}\n"));
        auto *file = h.find(QStringLiteral("file"));
        auto *asset = h.find(QStringLiteral("asset"));
        QVERIFY(file != nullptr && asset != nullptr);
        QTRY_COMPARE(file->property("status").toInt(), kReady);
        QTRY_COMPARE(asset->property("status").toInt(), kReady);

        for (const char *property : {"sourceSize", "implicitWidth", "implicitHeight", "width",
                                     "height", "paintedWidth", "paintedHeight"}) {
            const auto text = [](const QVariant &v) {
                const QSize size = v.toSize();
                return v.metaType() == QMetaType::fromType<QSize>()
                           ? QStringLiteral("%1x%2").arg(size.width()).arg(size.height())
                           : v.toString();
            };
            QVERIFY2(asset->property(property) == file->property(property),
                     qPrintable(QStringLiteral("%1: %2 against %3")
                                    .arg(QLatin1String(property), text(asset->property(property)),
                                         text(file->property(property)))));
        }
        const qreal dpr = h.view()->effectiveDevicePixelRatio();
        const QRect area = QRectF(0, 0, 930, 230).toAlignedRect();
        // On the screen, once both are there.
        QImage left;
        QImage right;
        QTRY_VERIFY([&] {
            const QImage shown = ScreenPixels::read(h.view());
            left = shown.copy(QRectF(QPointF(0, 0) * dpr, area.size() * dpr).toRect());
            right = shown.copy(QRectF(QPointF(940, 0) * dpr, area.size() * dpr).toRect());
            return !shown.isNull() && largestDifference(left, right) <= 1;
        }());
        // The two textures sit at different places in the scene graph's shared texture, and
        // smoothing samples them at slightly different points: a channel may differ by one.
        QCOMPARE(right.size(), left.size());
        QCOMPARE(largestDifference(left, right), 1);
        // Something was drawn at all: the logo is not the black background.
        bool lit = false;
        for (int y = 0; y < left.height() && !lit; ++y) {
            for (int x = 0; x < left.width() && !lit; ++x) {
                lit = (left.pixel(x, y) & 0xffffff) != 0;
            }
        }
        QVERIFY(lit);
    }
};

QTEST_MAIN(OwnPicturesTest)
#include "tst_own_pictures.moc"
