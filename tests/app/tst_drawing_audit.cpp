// The drawing audit of scripts/screenshot: it finds, among the items showing in a real window,
// those that Qt Quick's software renderer does not draw as OpenGL does, and nothing else.
#include "app/DrawingAudit.h"
#include "ViewHarness.h"

#include <algorithm>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

// Each data row holds the QML of one item, which the test wraps in a root Item, loads into a 400
// by 300 view and passes to the audit through the harness's root. A row gives either the start of
// a finding that must be listed or an empty string, which demands an empty list. So the rows
// expecting nothing guard against false alarms, while the others tolerate further findings beside
// their own. The app's style is set once before the rows run, because what a Button draws depends
// on it.
class DrawingAuditTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useAppStyle(); }

    void findsWhatSoftwareDoesNotDraw_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("found"); // the finding's start, or empty for none
        QTest::newRow("plain rectangle")
            << QByteArray("Rectangle { width: 50; height: 50; radius: 8; color: 'red' }")
            << QString();
        QTest::newRow("shader effect")
            << QByteArray("ShaderEffect { objectName: 'fx'; width: 50; height: 50 }")
            << QStringLiteral("shader effect: QQuickShaderEffect in - 'fx'");
        QTest::newRow("layer with an effect")
            << QByteArray("Rectangle { objectName: 'shadowed'; width: 50; height: 50; "
                          "layer.enabled: true; layer.effect: ShaderEffect {} }")
            << QStringLiteral("layer with an effect: QQuickRectangle in - 'shadowed'");
        QTest::newRow("layer without an effect")
            << QByteArray("Rectangle { width: 50; height: 50; layer.enabled: true }") << QString();
        // The child is 80 wide in a parent of 50, so the clip really cuts something, and at 30
        // degrees its edges are no longer parallel to the window's.
        QTest::newRow("clip under a rotation")
            << QByteArray("Item { objectName: 'turned'; width: 50; height: 50; rotation: 30; "
                          "clip: true; Rectangle { width: 80; height: 80 } }")
            << QStringLiteral("clip under a rotation: QQuickItem in - 'turned'");
        // A scale of 1.1 resizes the clip but keeps its edges parallel to the window's, so the
        // same clipping is no finding here.
        QTest::newRow("clip under a scale")
            << QByteArray("Item { width: 50; height: 50; scale: 1.1; clip: true; "
                          "Rectangle { width: 80; height: 80 } }")
            << QString();
        // The expected text stops before the type and name, so the row doesn't depend on which of
        // the style's items carries the layer.
        QTest::newRow("style's filled button")
            << QByteArray("Button { objectName: 'filled'; text: 'Retry'; highlighted: true }")
            << QStringLiteral("layer with an effect: ");
        // Replacing the background is enough to clear the finding, which ties it to the style's
        // background and not to Button itself.
        QTest::newRow("button with a plain background")
            << QByteArray("Button { text: 'Retry'; background: Rectangle { color: 'red' } }")
            << QString();
        QTest::newRow("hidden shader effect")
            << QByteArray("ShaderEffect { visible: false; width: 50; height: 50 }") << QString();
    }
    void findsWhatSoftwareDoesNotDraw()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, found);
        ViewHarness h({400, 300});
        QVERIFY(h.loadQml("import QtQuick\nimport QtQuick.Controls\nItem {\n" + item + "\n}"));
        const QStringList findings = DrawingAudit::findings(h.root());
        if (found.isEmpty()) {
            // Joining the findings into the message shows what was wrongly reported when this
            // fails.
            QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QLatin1Char('\n'))));
        } else {
            // A layer's effect is an item of its own as well, itself a shader effect.
            const bool listed = std::any_of(findings.begin(), findings.end(),
                                            [&](const QString &f) { return f.startsWith(found); });
            QVERIFY2(listed, qPrintable(findings.join(QLatin1Char('\n'))));
        }
    }
};

QTEST_MAIN(DrawingAuditTest)
#include "tst_drawing_audit.moc"
