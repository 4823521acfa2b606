// Preferred track languages handed to real libmpv with the source: its own automatic choice
// picks the audio track of that language, and the recorded selection stays "auto".
#include "mpv/MpvEngine.h"
#include "PlaybackTestSupport.h"

#include <QtTest>

using namespace quillar;
using namespace quillar::test;

namespace {
// Opens a real clip in a fresh engine for each data row and compares the audio track id it settles
// on with the expected one. The languages are set before open(), and every wait runs the event
// loop so that the tracked coroutines can finish. Each row releases its engine, and init() checks
// that no release is pending before the next row starts. kWait bounds each wait, in milliseconds.
constexpr int kWait = 20000;
} // namespace

class TestMpvLanguages : public QObject
{
    Q_OBJECT

    std::vector<QCoro::Task<>> m_tasks;

private Q_SLOTS:
    void initTestCase()
    {
        MpvEngine::initialiseLibrary();
        QVERIFY2(QFile::exists(mediaPath("clip-40s.mkv")), "run the playback_media fixture");
    }

    void init() { QVERIFY(MpvEngine::waitForReleases(kWait)); }
    void cleanupTestCase() { QVERIFY(MpvEngine::waitForReleases(kWait)); }

    // clip-40s.mkv has an English first and a Spanish second audio track.
    void theEngineChoosesThePreferredAudio_data()
    {
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("aid");
        QTest::newRow("no preference: the first track") << QString() << QStringLiteral("1");
        QTest::newRow("Spanish") << QStringLiteral("spa") << QStringLiteral("2");
        QTest::newRow("English") << QStringLiteral("eng") << QStringLiteral("1");
        QTest::newRow("a language the source lacks")
            << QStringLiteral("jpn") << QStringLiteral("1");
        // Either half taking effect, the language or the appended aid=2, would select track 2, so
        // the expected 1 shows that the whole value was dropped.
        QTest::newRow("not a language: ignored")
            << QStringLiteral("spa,aid=2") << QStringLiteral("1");
    }
    void theEngineChoosesThePreferredAudio()
    {
        QFETCH(QString, audio);
        QFETCH(QString, aid);
        auto engine = std::make_unique<MpvEngine>(MpvEngineOptions{false}, nullptr);
        // The null audio output lets the clip play without a sound device.
        engine->setPropertyString("ao", "null");
        engine->setPreferredLanguages(PreferredLanguages{audio, QStringLiteral("fre")});
        auto outcome = track(engine->open(mediaUrl("clip-40s.mkv")), m_tasks);
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, kWait));
        QVERIFY2(!outcome->failed, qPrintable(outcome->error));
        // Polled, because the id may change after open() has finished.
        QTRY_COMPARE_WITH_TIMEOUT(engine->audioId(), aid, kWait);
        auto released = track(engine->release(), m_tasks);
        QVERIFY(QTest::qWaitFor([&] { return released->done; }, kWait));
    }
};

QTEST_MAIN(TestMpvLanguages)
#include "tst_mpvlanguages.moc"
