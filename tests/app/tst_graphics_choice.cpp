// How the window is drawn: OpenGL with a graphics processor, software without one.
#include "platform/GraphicsChoice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;

// The choice takes the setting, Mesa's switch and the presence of a render node as plain
// arguments, so its rows don't depend on the graphics of the machine that runs them. On Linux a
// recognised setting wins over the other two; otherwise software is chosen when Mesa's switch is
// on or no render node exists. The search for render nodes is tested separately, on a temporary
// directory.
class GraphicsChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QByteArray>("mesaSoftware");
        QTest::addColumn<bool>("renderNode");
        QTest::addColumn<bool>("software");

        QTest::newRow("graphics processor") << QByteArray() << QByteArray() << true << false;
        QTest::newRow("none") << QByteArray() << QByteArray() << false << true;
        // The render node is present, so the switch alone must lead to software.
        QTest::newRow("Mesa told to render in software")
            << QByteArray() << QByteArray("1") << true << true;
        // The switch's value counts, not just its being set: "0" here and "false" below both leave
        // OpenGL in place.
        QTest::newRow("Mesa's switch off") << QByteArray() << QByteArray("0") << true << false;
        QTest::newRow("Mesa's switch false")
            << QByteArray() << QByteArray("false") << true << false;
        QTest::newRow("software asked for")
            << QByteArray("software") << QByteArray() << true << true;
        QTest::newRow("software asked for, any case")
            << QByteArray(" Software ") << QByteArray() << true << true;
        // Both other inputs point to software, which shows that the explicit setting overrides
        // them.
        QTest::newRow("OpenGL asked for without a processor")
            << QByteArray("opengl") << QByteArray("1") << false << false;
        QTest::newRow("unknown setting: the machine decides")
            << QByteArray("vulkan") << QByteArray() << false << true;
    }

    void choice()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QByteArray, mesaSoftware);
        QFETCH(bool, renderNode);
        // Not const, because the expected value is worked out anew on platforms other than Linux.
        QFETCH(bool, software);
#if !defined(Q_OS_LINUX)
        // Elsewhere only the setting chooses software.
        software = setting.trimmed().toLower() == "software";
#endif
        const GraphicsChoice choice = chooseGraphics(setting, mesaSoftware, renderNode);
        QCOMPARE(choice.api == GraphicsChoice::Software, software);
        QVERIFY(!choice.reason.isEmpty());
    }

    // Whichever way the machine decides, the log names the setting it did not take.
    void unknownSettingIsNamedInTheReason()
    {
        for (const bool renderNode : {true, false}) {
            const GraphicsChoice choice = chooseGraphics("vulkan", {}, renderNode);
            // Only this case has the same answer on every platform; without a render node, Linux
            // takes software while elsewhere the setting alone could ask for it.
            if (renderNode)
                QCOMPARE(choice.api, GraphicsChoice::OpenGL);
            QVERIFY2(choice.reason.contains(QLatin1String("vulkan")), qPrintable(choice.reason));
        }
    }

    // Only render nodes count: a card node alone (a display without rendering) does not.
    void renderNodeFound()
    {
        QTemporaryDir dri;
        QVERIFY(dri.isValid());
        QVERIFY(!hasRenderNode(dri.path()));
        QFile card(dri.filePath(QStringLiteral("card0")));
        QVERIFY(card.open(QIODevice::WriteOnly));
        card.close();
        QVERIFY(!hasRenderNode(dri.path()));
        // The card file stays in place, so the new name alone turns the answer to true; both files
        // are empty.
        QFile render(dri.filePath(QStringLiteral("renderD128")));
        QVERIFY(render.open(QIODevice::WriteOnly));
        render.close();
        QVERIFY(hasRenderNode(dri.path()));
        // A directory that doesn't exist gives the same answer as an empty one.
        QVERIFY(!hasRenderNode(dri.filePath(QStringLiteral("missing"))));
    }
};

QTEST_GUILESS_MAIN(GraphicsChoiceTest)
#include "tst_graphics_choice.moc"
