// The player screen's handling of its engine, with scriptable engines: decoder fallback, error
// masking, the stall check, the start watchdog, the next-episode countdown, replaced engines,
// open failures, full screen on every open, Back, and the release at the end.
#include "HttpFixture.h"
#include "playback/PlayerControlsState.h"
#include "playback/PlayerVolume.h"
#include "PlayerTestSupport.h"
#include "service/MediaRelay.h"
#include "service/ServiceConfig.h"
#include "service/ViewingHistory.h"
#include "TestSession.h"

#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {
// The engine is not handed this address as it stands: the tests pass the url it opened through
// MediaRelay::targetOf and compare the result with this constant.
const QString kLiveUrl = QStringLiteral("http://127.0.0.1:9/live/7/index.m3u8");
const QString kOpenFailed = QStringLiteral("The source could not be opened. Please retry.");
// The text contains the configured watchdog time, so tests that expect it set startWatchdog to 35s
// first. Changing the number in one place breaks the comparison in the other.
const QString kDidNotStart =
    QStringLiteral("The source did not start within 35 seconds. Retry or choose another source.");
// Index and id differ: index 0 is id 101 and index 2 is id 103. Tests rely on index 0 having no
// previous episode and index 2 having no next one.
const EpisodeQueue kQueue{{101}, {102}, {103}};

// The request a navigator was given for a player screen.
PlayerRequest requestOf(const FakeNavigator::Entry &entry)
{
    return entry.properties.value(QStringLiteral("request")).value<PlayerRequest>();
}
} // namespace

// Tests the player screen's state object against fake engines and fake window and navigation
// services. A test builds a PlayerScreenState, gives it a request and calls begin(), then takes
// the engine the screen made from the recorder. It drives that engine with errors, positions and
// completion, and reads the outcome from the screen state, the navigator and the window. Much of
// the screen's work arrives through the event loop, so results are often awaited with QTRY macros.
// init() and cleanup() give each test its own recorder state, fakes and screen.
class PlayerEngineTest : public QObject
{
    Q_OBJECT

    HttpFixture m_server;
    EngineRecorder m_rec;
    std::unique_ptr<FakeFacilities> m_fac;
    // Assigning a new screen constructs it before the old one is destroyed. The old one is gone by
    // the time setRequest() and begin() run on the new one, so two screens are not playing at
    // once.
    std::unique_ptr<PlayerScreenState> m_state;

    // A live screen: opened without any request.
    void openLive()
    {
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(PlayerRequest::live(kLiveUrl));
        m_state->begin();
        // The engine is made and opened after begin() returns, so last() may still be null here. A
        // failed check returns from this helper only, and the calling test carries on.
        QTRY_VERIFY(m_rec.last() != nullptr && m_rec.last()->opens.size() == 1);
        QCOMPARE(m_state->player(), m_rec.last());
    }

    // An episode of the queue whose session is ready at once.
    void openEpisode(int index)
    {
        m_state = std::make_unique<PlayerScreenState>();
        // The argument is a position in kQueue, not a content id: openEpisode(1) asks for id 102.
        m_state->setRequest(PlayerRequest::episode(kQueue, index));
        m_state->begin();
        // An episode needs the session answer from m_server before it has an address, so this wait
        // covers an HTTP round trip as well as the engine's opening.
        QTRY_VERIFY(m_rec.last() != nullptr && m_rec.last()->opens.size() == 1);
        QCOMPARE(m_state->player(), m_rec.last());
    }

    // Lets one of the screen's timers run out now instead of after its real duration.
    void fireNow(const char *name)
    {
        // The lookup goes by object name, so the names used in the tests have to match those the
        // screen gives its timers, and the timers have to be its children.
        auto *timer = m_state->findChild<QTimer *>(QString::fromLatin1(name));
        QVERIFY(timer != nullptr);
        // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): QVERIFY returned if it was null
        QVERIFY(timer->isActive());
        // The active check above matters: start(0) would also start a timer the screen had not
        // armed, and a test could then pass wrongly. The timeout comes on a later pass of the
        // event loop, so callers wait for its effect. The interval stays 0 for a later start()
        // without an argument.
        timer->start(0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once, before any screen exists. The session's playback_url below is relative, and a
        // later test expects it to resolve against this origin.
        ServiceConfig::setOrigin(m_server.origin());
        m_server.on("POST", "/api/v1/playback/sessions",
                    FixtureResponse::json(R"({"session_id":"e1","status":"ready","progress":100,)"
                                          R"("playback_url":"/media/vod/e.m3u8"})"));
    }

    void init()
    {
        // The chosen volume and mute outlive a screen, so without this reset a test that changes
        // them would affect the ones after it.
        resetPlayerVolume();
        m_rec.install();
        m_fac = std::make_unique<FakeFacilities>();
    }

    void cleanup()
    {
        // The screen goes first because its destructor still releases the engine, while the fakes
        // and the recorder are in place. Qt Test calls this after a failed test too, so a test
        // that returned early leaves no screen behind.
        m_state.reset();
        m_fac.reset();
        EngineRecorder::uninstall();
    }

    void maskingAndFallback_data()
    {
        QTest::addColumn<QStringList>("errors");
        // Counts the first engine too, so 1 means no fallback and 2 means one silent reopen.
        QTest::addColumn<int>("engines");        // engines made in all
        QTest::addColumn<QString>("shownError"); // after the stall check, with playback stuck

        const QString unable = QStringLiteral("Unable to play this source. ");
        QTest::newRow("VideoToolbox failed reopens once")
            << QStringList{"VideoToolbox decoder failed"} << 2 << QString();
        QTest::newRow("lower case reopens once")
            << QStringList{"videotoolbox: failed to create session"} << 2 << QString();
        // The first error replaces engine 1 with engine 2. The second comes from engine 2, which
        // already decodes in software, so the count stays at 2 and the text is shown by the stall
        // check.
        QTest::newRow("a second such error takes the stall path")
            << QStringList{"VideoToolbox failed", "VIDEOTOOLBOX Failed again"} << 2
            << unable + "VIDEOTOOLBOX Failed again";
        QTest::newRow("hardware without a failure word stalls")
            << QStringList{"Using hardware decoding (vaapi)"} << 1
            << unable + "Using hardware decoding (vaapi)";
        // Masking ends at white space: the query goes with its address, while " now," between the
        // two addresses survives.
        QTest::newRow("addresses are masked")
            << QStringList{"stream: cannot open http://127.0.0.1:9/a.m3u8?t=secret now, "
                           "https://x/y"}
            << 1 << unable + "stream: cannot open [stream] now, [stream]";
        // The raw text holds both "failed" and "hwdec", but the latter only inside the address.
        // One engine in all shows that the address is masked before the text is searched for
        // decoder words.
        QTest::newRow("a masked address cannot ask for software decoding")
            << QStringList{"tcp: failed https://cdn.example/hwdec/a.ts"} << 1
            << unable + "tcp: failed [stream]";
        QTest::newRow("each error restarts the check with its own text")
            << QStringList{"demux error one", "demux error two"} << 1 << unable + "demux error two";
    }
    void maskingAndFallback()
    {
        QFETCH(QStringList, errors);
        QFETCH(int, engines);
        QFETCH(QString, shownError);
        openLive();

        for (const QString &text : errors) {
            // Taken before the error is emitted, because the fallback may raise the count, and the
            // wait below recognises a new engine by that rise.
            const int before = m_rec.count();
            // Fetched anew on each pass: after a fallback the next error has to come from the
            // replacement, as errors of a replaced engine are ignored.
            FakePlayerEngine *current = m_rec.last();
            current->emitError(text);
            // Either the stall check is armed, or a new engine has replaced this one and opened.
            QTRY_VERIFY(m_state->isStallCheckPending() ||
                        (m_rec.count() > before && m_state->player() == m_rec.last() &&
                         m_rec.last()->opens.size() == 1));
        }
        // For a row that ends in a fallback no check is pending and this passes at once, with an
        // empty error. Otherwise it waits for the check to run; no position was ever reported, so
        // playback counts as stuck.
        QTRY_VERIFY(!m_state->isStallCheckPending());
        QCOMPARE(m_state->error(), shownError);
        QCOMPARE(m_rec.count(), engines);
        QCOMPARE(m_state->softwareDecoder(), engines > 1);
        if (engines > 1) {
            // The first engine was released and let go; the new one decodes in software and
            // opens the same address.
            QTRY_VERIFY(m_rec.engines.first().isNull());
            // Being the first recorded call, the switch to software precedes the open. value(0)
            // yields an empty default if nothing was recorded, so the comparison fails instead of
            // the test aborting.
            QCOMPARE(m_rec.last()->calls.value(0), QStringLiteral("hwdec no"));
            QCOMPARE(MediaRelay::targetOf(m_rec.last()->opens.value(0).url).toString(), kLiveUrl);
        } else {
            QCOMPARE(m_rec.last()->softwareDecodingRequests, 0);
        }
        // Every open, the silent reopen included, asked for full screen.
        QCOMPARE(m_fac->fullScreenRequests(true), engines);
    }

    void stallShownOnlyWhilePlayingWithoutProgress_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("advances");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<bool>("shown");
        QTest::newRow("playing, stuck") << false << false << false << true;
        QTest::newRow("paused by the user") << true << false << false << false;
        QTest::newRow("playback advances") << false << true << false << false;
        QTest::newRow("source completed") << false << false << true << false;
    }
    void stallShownOnlyWhilePlayingWithoutProgress()
    {
        QFETCH(bool, paused);
        QFETCH(bool, advances);
        QFETCH(bool, completes);
        QFETCH(bool, shown);
        Timings t = quickTimings();
        // With a long interval the check cannot run while the test is still pausing, advancing or
        // completing the engine; fireNow() then runs it at a known moment.
        t.stallCheck = 1h; // runs when the test fires it
        setTimings(t);
        openLive();
        FakePlayerEngine *engine = m_rec.last();
        // Playback has already reached 3 when the error arrives, so the check has to judge
        // movement since the error. In the advancing row 3 becomes 3.5 and the error is dropped;
        // in the stuck row it stays at 3 and is shown.
        engine->setPosition(3);
        QVERIFY(engine->isPlaying());

        engine->emitError(QStringLiteral("ffmpeg: tcp: connection reset"));
        QVERIFY(m_state->isStallCheckPending());
        if (paused) {
            engine->pause();
        }
        if (advances) {
            engine->setPosition(3.5);
        }
        if (completes) {
            engine->setCompleted(true);
        }
        fireNow("stall-check");
        QTRY_VERIFY(!m_state->isStallCheckPending());
        QCOMPARE(m_state->error().isEmpty(), !shown);
        if (shown) {
            QCOMPARE(m_state->error(),
                     QStringLiteral("Unable to play this source. ffmpeg: tcp: connection reset"));
            QVERIFY(m_state->overlayVisible());
            QCOMPARE(m_state->overlayText(), m_state->error());
        }
    }

    void startWatchdog_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("fires");
        // A pause does not excuse a source that has not started: what counts is the position, and
        // at 0 the watchdog fires whether the engine is paused or playing.
        QTest::newRow("paused at zero before anything played") << 0.0 << true << true;
        QTest::newRow("playing but still at zero") << 0.0 << false << true;
        QTest::newRow("started") << 0.5 << false << false;
    }
    void startWatchdog()
    {
        QFETCH(double, position);
        QFETCH(bool, paused);
        QFETCH(bool, fires);
        Timings t = quickTimings();
        t.startWatchdog = 35s; // its text names the configured time; fired by the test
        setTimings(t);
        openLive();
        FakePlayerEngine *engine = m_rec.last();
        QVERIFY(m_state->isStartWatchdogPending());
        if (paused) {
            engine->pause();
        }
        engine->setPosition(position);
        // Read after the test's own pause, so that the difference is the watchdog's doing. In the
        // first row the count goes from 1 to 2; in the row that started it stays the same and the
        // engine plays on.
        const int pauses = engine->pauses;
        fireNow("start-watchdog");
        QTRY_VERIFY(!m_state->isStartWatchdogPending());
        QCOMPARE(m_state->error(), fires ? kDidNotStart : QString());
        QCOMPARE(engine->pauses, pauses + (fires ? 1 : 0));
        QCOMPARE(engine->isPlaying(), !paused && !fires);
    }

    // Where a user with a viewing history left a title, its screen starts the engine a little
    // before (the engine's start option, not a seek) and says so for a while; the next episode
    // starts at its own stored position, Start over and titles not in progress at 0. The start
    // watchdog then asks whether the position moved from where playback started.
    void resumedOpen_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("fromStart");
        QTest::addColumn<double>("startedAt");
        QTest::addColumn<double>("positionAtWatchdog");
        QTest::addColumn<bool>("fires");
        // The stored position is 20 of 40 s and playback starts 4 s earlier, at 16. Still being at
        // 16 when the watchdog runs means nothing has played.
        QTest::newRow("in progress, stuck where it started") << 1 << false << 16.0 << 16.0 << true;
        // An engine that has reported nothing is at 0, which differs from 16 but is not progress.
        // A plain test for a changed position would miss this case.
        QTest::newRow("in progress, no position yet") << 1 << false << 16.0 << 0.0 << true;
        QTest::newRow("in progress, playing on") << 1 << false << 16.0 << 17.5 << false;
        QTest::newRow("started over") << 1 << true << 0.0 << 0.5 << false;
        // Episode 103 is stored at 2 of 40 s, which is too little to count as in progress, so it
        // starts at 0 without a note.
        QTest::newRow("not in progress") << 2 << false << 0.0 << 0.5 << false;
    }
    void resumedOpen()
    {
        QFETCH(int, index);
        QFETCH(bool, fromStart);
        QFETCH(double, startedAt);
        QFETCH(double, positionAtWatchdog);
        QFETCH(bool, fires);
        TestSession session;
        // The history belongs to a signed-in user, so the sign-in comes before the two records;
        // active() below confirms that it took effect.
        QVERIFY(TestSession::signIn(
            QJsonObject{{"token", "t"}, {"user", QJsonObject{{"id", 42}, {"name", "Viewer"}}}}));
        ViewingHistory *history = ViewingHistory::instance();
        history->record(ViewingRecorder::titleOf(PlayerRequest::episode(kQueue, 1)), 20, 40, false);
        history->record(ViewingRecorder::titleOf(PlayerRequest::episode(kQueue, 2)), 2, 40, false);
        QVERIFY(history->active());
        Timings t = quickTimings();
        t.startWatchdog = 35s;
        t.countdownTick = 5ms;
        setTimings(t);

        // The countdown of the episode before moves on to this one.
        openEpisode(index - 1);
        // At 36 of 40 s the countdown starts, and with 5 ms ticks it soon hands the next request
        // to the navigator. The duration is set first because the time left is worked out from it.
        m_rec.last()->setDuration(40);
        m_rec.last()->setPosition(36);
        QTRY_COMPARE(m_fac->navigator.replaced.size(), 1);
        PlayerRequest next = requestOf(m_fac->navigator.replaced.first());
        QCOMPARE(next.contentId, kQueue.at(index).id);
        // The request made by the countdown is used as it is, apart from this flag, so the rows
        // test the real hand-over between episodes. With the flag set, episode 102 starts at 0
        // despite its stored 20 s.
        next.fromStart = fromStart;

        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(next);
        m_state->begin();
        // Count 2 separates the new screen's engine from that of the episode before, which last()
        // would otherwise still return.
        QTRY_VERIFY(m_rec.count() == 2 && m_rec.last() != nullptr &&
                    m_rec.last()->opens.size() == 1);
        FakePlayerEngine *engine = m_rec.last();
        QCOMPARE(engine->startPosition(), startedAt);
        QCOMPARE(m_state->startedAt(), startedAt);
        const QString note = startedAt > 0 ? QStringLiteral("Resumed at 0:16") : QString();
        QTRY_COMPARE(m_state->resumedText(), note);
        if (!note.isEmpty()) {
            fireNow("resumed-note");
            QTRY_COMPARE(m_state->resumedText(), QString());
        }

        engine->setPosition(positionAtWatchdog);
        fireNow("start-watchdog");
        QTRY_VERIFY(!m_state->isStartWatchdogPending());
        QCOMPARE(m_state->error(), fires ? kDidNotStart : QString());
        // The screen ends before the history is cleared and before the session leaves its scope,
        // so it does not outlive the data it works with.
        m_state.reset();
        history->clear();
    }

    void countdownArmedCountingDismissedRearmed()
    {
        openEpisode(0);
        FakePlayerEngine *engine = m_rec.last();
        engine->setDuration(40);
        QVERIFY(m_state->hasNextEpisode());
        QVERIFY(!m_state->hasPreviousEpisode());

        engine->setPosition(20);
        QCOMPARE(m_state->countdown(), 0);
        engine->setPosition(32); // between 10 and 5 s before the end: nothing yet
        QCOMPARE(m_state->countdown(), 0);
        // 4 s are left, yet the count begins at 5: reaching the last 5 s starts a fixed count,
        // which is not the remaining time.
        engine->setPosition(36);
        QCOMPARE(m_state->countdown(), 5);
        QCOMPARE(m_state->countdownText(), QStringLiteral("Next episode in 5"));
        QVERIFY(m_state->countdownVisible());
        QVERIFY(m_state->isCountdownRunning());
        engine->setPosition(37); // already counting: not restarted
        QCOMPARE(m_state->countdown(), 5);

        m_state->cancelNextEpisode();
        QCOMPARE(m_state->countdown(), 0);
        QVERIFY(!m_state->countdownVisible());
        QVERIFY(!m_state->isCountdownRunning());
        QVERIFY(m_state->nextDismissed());
        engine->setPosition(38);
        engine->setCompleted(true); // finishing after Cancel opens nothing
        QCOMPARE(m_state->countdown(), 0);
        QVERIFY(!m_state->isCountdownRunning());

        // A dismissal holds for as long as playback stays near the end. Returning to 20 of 40 s
        // clears it, so reaching 36 again starts a fresh count from 5.
        engine->seek(20); // back to well before the end: armed again
        engine->setPosition(20);
        QVERIFY(!m_state->nextDismissed());
        engine->setPosition(36);
        QCOMPARE(m_state->countdown(), 5);
        QVERIFY(m_state->isCountdownRunning());
        QVERIFY(m_fac->navigator.replaced.isEmpty());
    }

    void countdownRunsIntoTheNextEpisode()
    {
        openEpisode(0);
        FakePlayerEngine *engine = m_rec.last();
        Timings t = quickTimings();
        t.countdownTick = 5ms;
        setTimings(t);
        QList<int> shown;
        // The signal also reports other changes, so a value is added only when it differs from the
        // last one. Zero is left out because it means no countdown.
        connect(m_state.get(), &PlayerScreenState::changed, this, [&] {
            if (m_state->countdown() > 0 &&
                (shown.isEmpty() || shown.last() != m_state->countdown())) {
                shown.append(m_state->countdown());
            }
        });
        engine->setDuration(40);
        // 4.5 s are left, which starts the count. The short tick had to be set before this update.
        engine->setPosition(35.5);
        QTRY_COMPARE(m_fac->navigator.replaced.size(), 1);
        QCOMPARE(shown, QList<int>({5, 4, 3, 2, 1}));
        const auto &entry = m_fac->navigator.replaced.first();
        QCOMPARE(entry.screen, QStringLiteral("PlayerScreen"));
        QCOMPARE(requestOf(entry).contentId, qint64(102));
        QCOMPARE(requestOf(entry).contentType, QStringLiteral("episode"));
        QCOMPARE(requestOf(entry).episodeIndex, 1);
        QCOMPARE(requestOf(entry).episodes, kQueue);
        // The request names the episode but carries no stream address; the next screen has to
        // obtain its own, as openEpisode() does through the session.
        QCOMPARE(requestOf(entry).streamUrl, QString());
        QVERIFY(!m_state->isCountdownRunning());
        QVERIFY(engine->calls.contains("pause"));
    }

    void countdownOnlyWhereItBelongs_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("fromPosition");   // counting after the position update
        QTest::addColumn<bool>("fromCompletion"); // counting after the end
        QTest::newRow("source over 30 s") << 0 << 40.0 << 36.0 << true << true;
        // The limit is exclusive: at exactly 30 s, having 3 s left starts nothing, and the
        // countdown begins when the source completes.
        QTest::newRow("30 s source counts only at its end") << 0 << 30.0 << 27.0 << false << true;
        // Index 2 is the end of kQueue, so there is nothing to count towards, even on completion.
        QTest::newRow("last episode never counts") << 2 << 40.0 << 36.0 << false << false;
    }
    void countdownOnlyWhereItBelongs()
    {
        QFETCH(int, index);
        QFETCH(double, duration);
        QFETCH(double, position);
        QFETCH(bool, fromPosition);
        QFETCH(bool, fromCompletion);
        openEpisode(index);
        FakePlayerEngine *engine = m_rec.last();
        engine->setDuration(duration);
        engine->setPosition(position);
        QCOMPARE(m_state->isCountdownRunning(), fromPosition);
        // In the first row the countdown is already running, and completion must leave it running.
        engine->setCompleted(true);
        QCOMPARE(m_state->isCountdownRunning(), fromCompletion);
        QCOMPARE(m_state->countdownVisible(), fromCompletion);
    }

    void playNowOpensTheNextEpisodeAtOnce()
    {
        openEpisode(1);
        FakePlayerEngine *engine = m_rec.last();
        QVERIFY(m_state->hasPreviousEpisode());
        engine->setDuration(40);
        engine->setPosition(36);
        QVERIFY(m_state->isCountdownRunning());
        m_state->playNow();
        // Compared without waiting: playNow() reaches the navigator before it returns.
        QCOMPARE(m_fac->navigator.replaced.size(), 1);
        QCOMPARE(requestOf(m_fac->navigator.replaced.first()).episodeIndex, 2);
        QCOMPARE(requestOf(m_fac->navigator.replaced.first()).contentId, qint64(103));
        QVERIFY(!m_state->isCountdownRunning()); // the countdown cannot fire afterwards
        QCOMPARE(m_state->countdown(), 0);
        QCOMPARE(engine->calls.last(), QStringLiteral("pause"));

        // Out of the queue: nothing happens.
        m_state->openEpisode(3);
        // Valid indexes are 0 to 2, so 3 and -1 lie just outside either end, and the navigator
        // still holds the one earlier request.
        m_state->openEpisode(-1);
        QCOMPARE(m_fac->navigator.replaced.size(), 1);
    }

    void eventsOfAReplacedEngineAreIgnored()
    {
        m_rec.onMake = [](FakePlayerEngine *engine, int index) {
            // Only the first engine's release hangs. The replacement behaves normally, so the
            // retry can finish once the old engine lets go.
            if (index == 0) {
                engine->setReleaseHangs(true);
            }
        };
        openEpisode(0);
        QPointer<FakePlayerEngine> old = m_rec.last();
        old->setDuration(40);
        old->emitError(QStringLiteral("demux error")); // arms its stall check
        QVERIFY(m_state->isStallCheckPending());

        m_state->retry(); // replaces the engine; the old one's release hangs
        // Until the old engine has finished its release the screen has no player at all, and its
        // timers are stopped.
        QCOMPARE(m_state->player(), nullptr);
        QVERIFY(m_state->overlayVisible());
        QVERIFY(!m_state->isStallCheckPending());
        QVERIFY(!m_state->isStartWatchdogPending());
        QCOMPARE(old->releases, 1);

        // From the current engine these three events would cause a fallback and a countdown: 36 of
        // 40 s is within the last 5 s, and completion also starts a count.
        old->emitError(QStringLiteral("VideoToolbox failed"));
        old->setPosition(36);
        old->setCompleted(true);
        QVERIFY(!m_state->isStallCheckPending());
        QVERIFY(!m_state->isCountdownRunning());
        QVERIFY(!m_state->softwareDecoder());
        QCOMPARE(m_rec.count(), 1); // a screen never plays two engines

        // The replacement is made only after this, which is why the count was still 1 above.
        old->finishRelease();
        QTRY_VERIFY(m_rec.count() == 2 && m_state->player() == m_rec.last());
        QTRY_VERIFY(old.isNull()); // released, then let go
        QCOMPARE(m_state->error(), QString());
        QCOMPARE(MediaRelay::targetOf(m_rec.last()->opens.first().url).toString(),
                 m_server.origin().toString() + "/media/vod/e.m3u8");
    }

    void fallbackDuringAPendingOpen()
    {
        m_rec.onMake = [](FakePlayerEngine *engine, int index) {
            if (index == 0) {
                engine->setOpenBehaviour(FakePlayerEngine::OpenBehaviour::Hang);
            }
        };
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(PlayerRequest::live(kLiveUrl));
        m_state->begin();
        // Confirms that the open is still unanswered, so the decoder error below arrives in the
        // middle of it.
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->isOpenPending());
        m_rec.last()->emitError(QStringLiteral("hwdec: hardware decoding failed"));
        // The first open fails as its engine is released; only the new engine counts.
        QTRY_VERIFY(m_rec.count() == 2 && m_state->player() == m_rec.last() &&
                    m_rec.last()->opens.size() == 1);
        QCOMPARE(m_state->error(), QString());
        QCOMPARE(m_rec.last()->hwdec(), QStringLiteral("no"));
    }

    void openFailures_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("softwareRefused");
        // The enum goes through the table as an int and is cast back when the engine is made.
        QTest::newRow("open fails") << int(FakePlayerEngine::OpenBehaviour::Fail) << false;
        QTest::newRow("open takes too long") << int(FakePlayerEngine::OpenBehaviour::Hang) << false;
        QTest::newRow("software decoding refused")
            << int(FakePlayerEngine::OpenBehaviour::Succeed) << true;
    }
    void openFailures()
    {
        QFETCH(int, behaviour);
        QFETCH(bool, softwareRefused);
        Timings t = quickTimings();
        t.engineOpenTimeout = 20ms;
        setTimings(t);
        m_rec.onMake = [&](FakePlayerEngine *engine, int index) {
            if (softwareRefused) {
                // The first engine opens normally and the second refuses software decoding. The
                // decoder error below forces the change to the second, which therefore never
                // reaches an open.
                engine->setSoftwareDecodingFails(index > 0);
            } else {
                engine->setOpenBehaviour(FakePlayerEngine::OpenBehaviour(behaviour));
            }
        };
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(PlayerRequest::live(kLiveUrl));
        m_state->begin();
        if (softwareRefused) {
            QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
            m_rec.last()->emitError(QStringLiteral("VideoToolbox failed"));
            QTRY_COMPARE(m_rec.count(), 2);
        }
        QTRY_COMPARE(m_state->error(), kOpenFailed);
        FakePlayerEngine *engine = m_rec.last();
        // The failed engine remains the player and is not released; that is left to retry() or to
        // the end of the screen.
        QCOMPARE(m_state->player(), engine);
        QCOMPARE(engine->releases, 0); // the time limit does not stop the engine
        QCOMPARE(engine->opens.size(), softwareRefused ? 0 : 1);
        QVERIFY(m_state->overlayVisible());

        // Retry reopens the same address with a new engine, keeping the decoder choice.
        const int made = m_rec.count();
        // Removes the scripted failure, so the engine made by the retry opens normally.
        m_rec.onMake = nullptr;
        m_state->retry();
        QTRY_VERIFY(m_rec.count() == made + 1 && m_rec.last()->opens.size() == 1);
        QCOMPARE(MediaRelay::targetOf(m_rec.last()->opens.first().url).toString(), kLiveUrl);
        QCOMPARE(m_rec.last()->softwareDecodingRequests, softwareRefused ? 1 : 0);
        QCOMPARE(m_state->error(), QString());
        // Full screen is requested per engine, even when its open was never reached: the refused
        // row makes two engines, then a third on retry, giving 3 requests.
        QCOMPARE(m_fac->fullScreenRequests(true), made + 1);
    }

    // A stalled start: the open limit's failure is shown first; the start watchdog and a
    // stall check that run out later leave it as it is.
    void theFirstVerdictStands()
    {
        Timings t = quickTimings();
        t.engineOpenTimeout = 20ms;
        t.startWatchdog = 35s; // fired by the test
        setTimings(t);
        m_rec.onMake = [](FakePlayerEngine *engine, int) {
            engine->setOpenBehaviour(FakePlayerEngine::OpenBehaviour::Hang);
        };
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(PlayerRequest::live(kLiveUrl));
        m_state->begin();
        QTRY_COMPARE(m_state->error(), kOpenFailed);
        QVERIFY(m_state->isStartWatchdogPending());
        fireNow("start-watchdog");
        QTRY_VERIFY(!m_state->isStartWatchdogPending());
        QCOMPARE(m_state->error(), kOpenFailed);
        m_rec.last()->emitError(QStringLiteral("demuxer stuck"));
        fireNow("stall-check");
        // A fixed wait is needed because the expected error is already showing: a QTRY comparison
        // would pass at once, before the stall check had run.
        QTest::qWait(20);
        QCOMPARE(m_state->error(), kOpenFailed);
    }

    void backLeavesFullScreenFirst_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("in full screen") << true;
        QTest::newRow("windowed") << false;
    }
    void backLeavesFullScreenFirst()
    {
        QFETCH(bool, fullScreen);
        openLive();
        m_fac->window.fullScreen = fullScreen;
        // Opening the screen has already asked the window for full screen, so the record is
        // cleared to leave just the calls made by back().
        m_fac->window.calls.clear();
        m_state->back();
        QTRY_COMPARE(m_fac->navigator.popped.size(), 1);
        QStringList expected{"isFullScreen"};
        if (fullScreen) {
            // A windowed screen is asked for its state but sent no change; the one query is the
            // whole expected list.
            expected << "setFullScreen false";
        }
        QCOMPARE(m_fac->window.calls, expected);
        QVERIFY(!m_fac->window.fullScreen);
    }

    // The volume and mute the user chose carry over to the engine of every later screen:
    // the next channel, the next episode, another title; back at full volume, so does that.
    void volumeAndMuteKeptForTheRun()
    {
        openLive();
        {
            PlayerControlsState controls;
            // The controls live in an inner scope, so they are gone before the screen and engine
            // they point to are replaced.
            controls.setEngine(m_state->player());
            controls.setVolume(50);
            controls.toggleMute();
        }
        QCOMPARE(m_rec.last()->volume(), 50.0);
        QVERIFY(m_rec.last()->isMuted());
        for (int next : {0, 1, 2, 3}) {
            const int before = m_rec.count();
            // The screen before ends, as a zap or the next title ends it; a new one opens.
            m_state = std::make_unique<PlayerScreenState>();
            // Alternates the kinds of source: 0 and 2 open the live channel, 1 opens episode index
            // 0 and 3 opens episode index 2.
            m_state->setRequest(next % 2 == 0 ? PlayerRequest::live(kLiveUrl)
                                              : PlayerRequest::episode(kQueue, next - 1));
            m_state->begin();
            QTRY_COMPARE(m_rec.count(), before + 1);
            QTRY_COMPARE(m_rec.last()->opens.size(), 1);
            QCOMPARE(m_rec.last()->volume(), 50.0);
            QVERIFY(m_rec.last()->isMuted());
        }
        {
            PlayerControlsState controls;
            controls.setEngine(m_state->player());
            controls.setVolume(100);
            // Mute is still on from the first block, so this second toggle turns it off.
            controls.toggleMute();
        }
        const int before = m_rec.count();
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(PlayerRequest::episode(kQueue, 2));
        m_state->begin();
        QTRY_COMPARE(m_rec.count(), before + 1);
        QCOMPARE(m_rec.last()->volume(), 100.0);
        QVERIFY(!m_rec.last()->isMuted());
    }

    void endingTheScreenReleasesEverything()
    {
        openEpisode(0);
        QPointer<FakePlayerEngine> engine = m_rec.last();
        engine->setDuration(40);
        engine->setPosition(36);
        engine->emitError(QStringLiteral("demux error"));
        // Both timers are running when the screen ends, so the checks below also show that neither
        // acts afterwards.
        QVERIFY(m_state->isCountdownRunning());
        QVERIFY(m_state->isStallCheckPending());
        m_state.reset();
        QVERIFY(!engine.isNull()); // released without waiting, deleted afterwards
        QCOMPARE(engine->releases, 1);
        QTRY_VERIFY(engine.isNull());
        // Checked after the wait for deletion, which has let the event loop run: the countdown did
        // not open the next episode.
        QVERIFY(m_fac->navigator.replaced.isEmpty());
    }

    void spaceTogglesThePlayer()
    {
        openLive();
        FakePlayerEngine *engine = m_rec.last();
        m_state->togglePause();
        // One key press has to reach the engine as a single toggle; two would leave it playing
        // again.
        QCOMPARE(engine->toggles, 1);
        QVERIFY(!engine->isPlaying());
    }
};

// Runs with a QCoreApplication, so there is no GUI application; the window and navigator the tests
// look at are fakes.
QTEST_GUILESS_MAIN(PlayerEngineTest)
#include "tst_player_engine.moc"
