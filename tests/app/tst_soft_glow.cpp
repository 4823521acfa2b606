// The soft glow (focus glow of the cards, shadow of the account button) drawn
// in a real window: full colour over the item, a fade beyond its edges that is
// gone at its reach, rounder and weaker towards the corners, nothing while it
// is hidden.
#include "app/SoftGlow.h"
#include "ScreenPixels.h"
#include "ViewHarness.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// How much of the glow's colour a pixel shows over the page colour, from 0 to 1.
double coverage(const QImage &frame, QPoint at, const QColor &page, const QColor &glow)
{
    const QColor shown = frame.pixelColor(at);
    const double channels[3][2] = {
        {page.redF(), glow.redF()}, {page.greenF(), glow.greenF()}, {page.blueF(), glow.blueF()}};
    const double values[3] = {shown.redF(), shown.greenF(), shown.blueF()};
    // The channel where the glow and the page differ most says it best.
    int best = 0;
    for (int c = 1; c < 3; ++c) {
        if (std::abs(channels[c][1] - channels[c][0]) >
            std::abs(channels[best][1] - channels[best][0])) {
            best = c;
        }
    }
    return (values[best] - channels[best][0]) / (channels[best][1] - channels[best][0]);
}

} // namespace

class SoftGlowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useAppStyle(); }

    void drawsAFadeAroundTheItem_data()
    {
        QTest::addColumn<QColor>("page");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("glowRadius");
        QTest::addColumn<double>("spread");
        // As the app's QML writes it (it grows with the glow's radius), and what it comes to.
        QTest::addColumn<QString>("cornerBinding");
        QTest::addColumn<double>("cornerRadius");
        QTest::addColumn<QSize>("size");
        // Expected share of the colour at 0, 20 and 40 pixels beyond the middle of the right edge.
        QTest::addColumn<QList<double>>("beyondEdge");

        // A poster card's focus glow on the page colour.
        QTest::newRow("card focus")
            << QColor("#07090D") << QColor::fromRgbF(0.898, 0.035, 0.078, 0.45) << 16.0 << 0.15
            << QStringLiteral("12 + glowRadius") << 28.0 << QSize(150, 245)
            << QList<double>{0.251, 0.026, 0.0};
        // The account button's shadow over a light picture.
        QTest::newRow("button shadow") << QColor("#E0E0E0") << QColor::fromRgbF(0, 0, 0, 0.55)
                                       << 10.0 << 0.1 << QStringLiteral("15 + glowRadius") << 25.0
                                       << QSize(46, 42) << QList<double>{0.234, 0.0075, 0.0};
    }

    void drawsAFadeAroundTheItem()
    {
        QFETCH(QColor, page);
        QFETCH(QColor, color);
        QFETCH(double, glowRadius);
        QFETCH(double, spread);
        QFETCH(QString, cornerBinding);
        QFETCH(double, cornerRadius);
        QFETCH(QSize, size);
        QFETCH(QList<double>, beyondEdge);
        // A corner radius bound to the glow's radius once woke itself through a shared change
        // signal (a binding loop warning for every card made).
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop")));

        ViewHarness h({600, 500});
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import Quillar
Rectangle {
    color: "%1"
    SoftGlow {
        objectName: "glow"
        x: 150; y: 100; width: %2; height: %3
        glowRadius: %4; spread: %5; cornerRadius: %6
        color: Qt.rgba(%7, %8, %9, %10)
    }
}
)")
                                   .arg(page.name())
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(glowRadius)
                                   .arg(spread)
                                   .arg(cornerBinding)
                                   .arg(color.redF())
                                   .arg(color.greenF())
                                   .arg(color.blueF())
                                   .arg(color.alphaF())
                                   .toUtf8();
        QVERIFY(h.loadQml(qml));
        auto *glow = h.find<SoftGlow>("glow");
        QVERIFY(glow != nullptr);
        QCOMPARE(glow->cornerRadius(), cornerRadius);
        const double reach = glow->reach(QSizeF(size));
        QCOMPARE(reach, glowRadius + cornerRadius);

        const QColor opaque = QColor::fromRgbF(color.redF(), color.greenF(), color.blueF());
        const double full = color.alphaF();
        const int left = 150;
        const int top = 100;
        const int right = left + size.width();
        const int bottom = top + size.height();
        const int middleY = top + size.height() / 2;
        const int middleX = left + size.width() / 2;
        const double tolerance = 3.0 / 255 / std::max(0.1, full);
        // What the screen shows, once it shows the glow over the item.
        QImage frame;
        QTRY_VERIFY((frame = ScreenPixels::read(h.view()), !frame.isNull()) &&
                    std::abs(coverage(frame, {middleX, middleY}, page, opaque) - full) < tolerance);

        // Over the item: the colour at its own strength.
        QVERIFY2(std::abs(coverage(frame, {middleX, middleY}, page, opaque) - full) < tolerance,
                 qPrintable(frame.pixelColor(middleX, middleY).name()));

        // Beyond the right edge: the expected fade, and the same on the other three sides.
        for (int i = 0; i < beyondEdge.size(); ++i) {
            const int k = 20 * i;
            const double shown = coverage(frame, {right + k, middleY}, page, opaque);
            QVERIFY2(std::abs(shown - beyondEdge[i]) < tolerance + 0.01,
                     qPrintable(QStringLiteral("%1 px beyond: %2").arg(k).arg(shown)));
            const double mirrored[3] = {coverage(frame, {left - 1 - k, middleY}, page, opaque),
                                        coverage(frame, {middleX, top - 1 - k}, page, opaque),
                                        coverage(frame, {middleX, bottom + k}, page, opaque)};
            for (double other : mirrored) {
                QVERIFY2(std::abs(other - shown) < tolerance + 0.01,
                         qPrintable(QStringLiteral("%1 against %2").arg(other).arg(shown)));
            }
        }

        // Fading all the way out, never growing again, and nothing at all past the reach.
        double previous = 1.0;
        for (int k = 0; k < static_cast<int>(reach) + 10; ++k) {
            const double shown = coverage(frame, {right + k, middleY}, page, opaque);
            QVERIFY2(shown <= previous + tolerance, qPrintable(QString::number(k)));
            previous = shown;
        }
        QCOMPARE(frame.pixelColor(right + static_cast<int>(reach) + 2, middleY), page);
        QCOMPARE(
            frame.pixelColor(left - static_cast<int>(reach) - 3, top - static_cast<int>(reach) - 3),
            page);

        // Rounded: towards a corner the glow is weaker than beside an edge.
        const int out = static_cast<int>(glowRadius / 2);
        const double besideEdge = coverage(frame, {right + out, middleY}, page, opaque);
        const double atCorner = coverage(frame, {right + out, bottom + out}, page, opaque);
        QVERIFY2(atCorner < besideEdge - 0.02,
                 qPrintable(
                     QStringLiteral("%1 at the corner, %2 beside").arg(atCorner).arg(besideEdge)));

        // Hidden, nothing of it is drawn.
        glow->setVisible(false);
        QImage hidden;
        QTRY_VERIFY(
            (hidden = ScreenPixels::read(h.view()), hidden.pixelColor(middleX, middleY) == page));
        QCOMPARE(hidden.pixelColor(right + 1, middleY), page);

        // Shown again with another colour, it is drawn in that colour.
        glow->setColor(QColor::fromRgbF(0, 1, 0, 1));
        glow->setVisible(true);
        QImage green;
        QTRY_VERIFY((green = ScreenPixels::read(h.view()),
                     green.pixelColor(middleX, middleY) == QColor(0, 255, 0)));

        // The corner radius still follows the glow's radius.
        glow->setGlowRadius(glowRadius + 4);
        QCOMPARE(glow->cornerRadius(), cornerRadius + 4);
    }
};

QTEST_MAIN(SoftGlowTest)
#include "tst_soft_glow.moc"
