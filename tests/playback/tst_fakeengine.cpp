// The scriptable engine that screen tests drive: it records what it was asked and reports what
// the test tells it to.
#include "FakePlayerEngine.h"
#include "TaskOutcome.h"

#include <QtTest>

using namespace quillar;
using namespace quillar::test;

// Checks the fake engine on its own, so that screen tests can rely on its records. The tests start
// its coroutines through track(), which reports whether each one is done or failed, while m_tasks
// holds the tasks. Outcomes are read straight after the call without running an event loop, so the
// fake has to finish at once unless it was told to hang. Each test makes its own engine, and no
// script carries over.
class TestFakeEngine : public QObject
{
    Q_OBJECT

    std::vector<QCoro::Task<>> m_tasks;

private Q_SLOTS:
    void recordsCalls()
    {
        FakePlayerEngine engine;
        auto opened = track(engine.open(QUrl("https://media.test/a.m3u8")), m_tasks);
        QVERIFY(opened->done);
        QVERIFY(!opened->failed);
        QVERIFY(engine.isPlaying());
        engine.seek(-3.25);
        // Seeks are recorded as text with four decimals, so this one becomes "61.1235" and can be
        // compared exactly.
        engine.seek(61.123456);
        engine.pause();
        engine.play();
        engine.setAudioTrack("2");
        engine.setSubtitleTrack("no");
        engine.addSubtitle(QUrl("https://media.test/s.vtt"));
        auto hw = track(engine.setSoftwareDecoding(), m_tasks);
        QVERIFY(hw->done && !hw->failed);
        auto released = track(engine.release(), m_tasks);
        QVERIFY(released->done);

        QCOMPARE(engine.opens.size(), 1);
        QCOMPARE(engine.opens[0].url, QUrl("https://media.test/a.m3u8"));
        QCOMPARE(engine.seeks, (QStringList{"-3.2500", "61.1235"}));
        // One list takes calls of different kinds, so this checks their order as well as their
        // arguments.
        QCOMPARE(engine.calls,
                 (QStringList{"open https://media.test/a.m3u8", "seek -3.2500", "seek 61.1235",
                              "pause", "play", "aid 2", "sid no",
                              "sub-add https://media.test/s.vtt", "hwdec no", "release"}));
        QCOMPARE(engine.pauses, 1);
        QCOMPARE(engine.plays, 1);
        QCOMPARE(engine.softwareDecodingRequests, 1);
        QCOMPARE(engine.hwdec(), QStringLiteral("no"));
        QCOMPARE(engine.audioId(), QStringLiteral("2"));
        QCOMPARE(engine.releases, 1);
    }

    void scriptedOpenOutcomes_data()
    {
        QTest::addColumn<int>("behaviour");
        // The text is handed to finishOpen() and decides how a pending open ends: "boom" makes it
        // fail.
        QTest::addColumn<QString>("finishWith"); // for a hanging open; "-" leaves it hanging
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("failed");
        QTest::newRow("succeeds") << int(FakePlayerEngine::OpenBehaviour::Succeed) << "-" << true
                                  << false;
        QTest::newRow("fails") << int(FakePlayerEngine::OpenBehaviour::Fail) << "-" << true << true;
        QTest::newRow("hangs") << int(FakePlayerEngine::OpenBehaviour::Hang) << "-" << false
                               << false;
        QTest::newRow("hangs then loads")
            << int(FakePlayerEngine::OpenBehaviour::Hang) << "" << true << false;
        QTest::newRow("hangs then fails")
            << int(FakePlayerEngine::OpenBehaviour::Hang) << "boom" << true << true;
    }

    void scriptedOpenOutcomes()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, finishWith);
        QFETCH(bool, done);
        QFETCH(bool, failed);
        FakePlayerEngine engine;
        engine.setOpenBehaviour(FakePlayerEngine::OpenBehaviour(behaviour), "no source");
        auto outcome = track(engine.open(QUrl("https://media.test/a")), m_tasks);
        if (finishWith != QLatin1String("-")) {
            // Only the hanging rows come here: finishing makes sense only while an open is still
            // waiting.
            QVERIFY(engine.isOpenPending());
            engine.finishOpen(finishWith);
        }
        QCOMPARE(outcome->done, done);
        QCOMPARE(outcome->failed, failed);
        // Playback starts only after an open that ended well. One that hangs or has failed leaves
        // the engine not playing.
        QCOMPARE(engine.isPlaying(), done && !failed);
    }

    // A release must end a waiting open, and as a failure, or the code awaiting it would never go
    // on.
    void hangingOpenEndsWhenReleased()
    {
        FakePlayerEngine engine;
        engine.setOpenBehaviour(FakePlayerEngine::OpenBehaviour::Hang);
        auto outcome = track(engine.open(QUrl("https://media.test/a")), m_tasks);
        QVERIFY(!outcome->done);
        auto released = track(engine.release(), m_tasks);
        QVERIFY(released->done);
        QVERIFY(outcome->done);
        QVERIFY(outcome->failed);
    }

    // Lets a screen test hold a release open for as long as it likes and then end it with
    // finishRelease().
    void hangingRelease()
    {
        FakePlayerEngine engine;
        engine.setReleaseHangs(true);
        auto released = track(engine.release(), m_tasks);
        QVERIFY(!released->done);
        engine.finishRelease();
        QVERIFY(released->done);
    }

    void softwareDecodingFailure()
    {
        FakePlayerEngine engine;
        engine.setSoftwareDecodingFails(true);
        auto outcome = track(engine.setSoftwareDecoding(), m_tasks);
        QVERIFY(outcome->done);
        QVERIFY(outcome->failed);
        // The request is counted although it fails, and the decoding mode below stays at "auto",
        // so a test can tell an attempt from a success.
        QCOMPARE(engine.softwareDecodingRequests, 1);
        QCOMPARE(engine.hwdec(), QStringLiteral("auto"));
    }

    void emitsWhatTheTestSays()
    {
        FakePlayerEngine engine;
        QSignalSpy errors(&engine, &PlayerEngine::errorOccurred);
        QSignalSpy positions(&engine, &PlayerEngine::positionChanged);
        QSignalSpy completed(&engine, &PlayerEngine::completed);
        QSignalSpy playing(&engine, &PlayerEngine::playingChanged);
        engine.emitError("vd: hardware decoding failed");
        engine.setDuration(95);
        engine.setPlaying(true);
        engine.setPosition(42.5);
        // Reaching the end also stops playback, which gives the second of the two playingChanged
        // signals counted below. The first comes from setPlaying(true).
        engine.setCompleted(true);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors[0][0].toString(), QStringLiteral("vd: hardware decoding failed"));
        // Setting the duration emits no position, so the only one is the 42.5 that was set.
        QCOMPARE(positions.count(), 1);
        QCOMPARE(positions[0][0].toDouble(), 42.5);
        QCOMPARE(engine.position(), 42.5);
        QCOMPARE(engine.duration(), 95.0);
        QCOMPARE(completed.count(), 1);
        QVERIFY(engine.isCompleted());
        QVERIFY(!engine.isPlaying());
        QCOMPARE(playing.count(), 2);

        // After the end the toggle goes back to the start and plays.
        engine.togglePause();
        // The restart goes through an ordinary recorded seek to zero, so screen tests that count
        // seeks will see it.
        QCOMPARE(engine.seeks, QStringList{"0.0000"});
        QVERIFY(!engine.isCompleted());
        QVERIFY(engine.isPlaying());
    }

    // Imitates a player that takes the request but never switches: the call is recorded while the
    // reported track stays at "1".
    void audioThatDoesNotConfirm()
    {
        FakePlayerEngine engine;
        engine.setAudioId("1");
        engine.setAudioConfirms(false);
        engine.setAudioTrack("2");
        QCOMPARE(engine.audioId(), QStringLiteral("1"));
        QCOMPARE(engine.calls.last(), QStringLiteral("aid 2"));
    }

    // The factory adds each engine it makes to the caller's list, in order, so a test can reach
    // engines that a screen created. The list must outlive the factory's use.
    void factoryRemembersEngines()
    {
        QList<FakePlayerEngine *> made;
        PlayerEngineFactory factory = FakePlayerEngine::factory(&made);
        QObject owner;
        PlayerEngine *a = factory(&owner);
        PlayerEngine *b = factory(&owner);
        QCOMPARE(made.size(), 2);
        QCOMPARE(made[0], a);
        QCOMPARE(made[1], b);
        // The object given to the factory becomes the engine's parent and deletes it, so the list
        // holds plain pointers without owning them.
        QCOMPARE(a->parent(), &owner);
    }
};

// Nothing here opens a window, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(TestFakeEngine)
#include "tst_fakeengine.moc"
