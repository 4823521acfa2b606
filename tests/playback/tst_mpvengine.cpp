// The libmpv engine against real libmpv on generated media: options, playing, tracks,
// subtitles, seeking and completion, error events, request headers, and release.
#include "mpv/MpvCore.h"
#include "mpv/MpvEngine.h"
#include "mpv/MpvOptions.h"
#include "MpvOptionTable.h"
#include "platform/Timings.h"
#include "PlaybackTestSupport.h"
#include "service/MediaRelay.h"

#include <atomic>
#include <mpv/client.h>
#include <QTcpServer>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// Milliseconds. The waits end as soon as their condition holds, so the full 20 s is spent only
// when something fails.
constexpr int kWait = 20000;

// Flattens the tracks of one type into "id|lang|title" entries in list order, so a single
// comparison checks number, order and fields. An untitled English track followed by a titled
// Spanish one gives "1|eng|;2|spa|Commentary"; no track of the type gives an empty string.
QString trackSummary(const QList<PlayerTrack> &tracks, const QString &type)
{
    QStringList out;
    for (const PlayerTrack &t : tracks) {
        if (t.type == type)
            out << QStringLiteral("%1|%2|%3").arg(t.id, t.lang, t.title);
    }
    return out.join(QLatin1Char(';'));
}

} // namespace

// The tests build their own engines and share only m_tasks, which is handed to each track call
// and, as a member, outlives the engines local to a test. The outcomes that track returns change
// while the event loop runs, so tests check a call's immediate effect first and then wait for its
// result.
class TestMpvEngine : public QObject
{
    Q_OBJECT

    std::vector<QCoro::Task<>> m_tasks;

    // An engine without a video surface. This machine may have no sound device: audio goes to
    // libmpv's null output so the audio tracks still play and switch.
    std::unique_ptr<MpvEngine> makeEngine()
    {
        auto engine = std::make_unique<MpvEngine>(MpvEngineOptions{false}, nullptr);
        engine->setPropertyString("ao", "null");
        return engine;
    }

    // Opens a source and waits until it has loaded.
    bool openAndWait(MpvEngine &engine, const QUrl &url)
    {
        // Returns false both on a timeout and on a failed open; only the failed open logs a
        // warning with its text. The wait keeps the event loop running, which the open needs to
        // finish.
        auto outcome = track(engine.open(url), m_tasks);
        if (!QTest::qWaitFor([&] { return outcome->done; }, kWait))
            return false;
        if (outcome->failed)
            qWarning() << "open failed:" << outcome->error;
        return !outcome->failed;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before anything asks for a path: from here on QStandardPaths gives test locations,
        // so the cache directory is not the one of the user's real sessions.
        QStandardPaths::setTestModeEnabled(true);
        MpvEngine::initialiseLibrary();
        // A failure here makes Qt Test skip the test functions, so absent media shows up once,
        // with a hint, and not as a series of failed opens.
        QVERIFY2(QFile::exists(mediaPath("clip-40s.mkv")), "run the playback_media fixture");
        QVERIFY(QFile::exists(mediaPath("clip-12s.mkv")));
        QVERIFY(QFile::exists(mediaPath("subtitles.vtt")));
    }

    // Each test starts with no core of an earlier one still tearing down. (libmpv hands ffmpeg's
    // log to the first core alive in the process only.)
    void init() { QVERIFY(MpvEngine::waitForReleases(kWait)); }

    // One row for each table entry that is marked readAsText, named after the option so that a
    // failure tells which one differs. Entries without the mark get no row.
    void optionsAreApplied_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        for (const ExpectedMpvOption &option : expectedMpvOptions()) {
            if (option.readAsText)
                QTest::newRow(option.name.constData()) << option.name << option.expectedText();
        }
    }

    // Builds a new engine for each row and opens nothing, so the value read back is what
    // construction left in libmpv.
    void optionsAreApplied()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        MpvEngine engine(MpvEngineOptions{false}, nullptr);
        // Skipping takes both conditions: the option is listed as newer than the library, and
        // libmpv has no "option-info/<name>/name" for it. An option that is absent without being
        // listed goes on to the comparison and fails there.
        if (mpvOptionIsNewerThanLibrary(name) &&
            engine.propertyString(("option-info/" + name + "/name").constData()).isEmpty()) {
            QSKIP("this libmpv does not have the option yet");
        }
        QCOMPARE(engine.propertyString(name.constData()), value);
    }

    // Reads the demuxer's key-value list as a node and compares it as a map, so the order in which
    // libmpv returns the entries does not matter.
    void lavfOptionsAreApplied()
    {
        MpvEngine engine(MpvEngineOptions{false}, nullptr);
        mpv_node node;
        // Zero means success. The node then owns memory allocated by libmpv, which has to be given
        // back with mpv_free_node_contents.
        QCOMPARE(
            mpv_get_property(engine.core()->handle(), "demuxer-lavf-o", MPV_FORMAT_NODE, &node), 0);
        QMap<QByteArray, QByteArray> entries;
        // The node is a union: u.list may be read only once the format is known to be a map.
        QCOMPARE(int(node.format), int(MPV_FORMAT_NODE_MAP));
        for (int i = 0; i < node.u.list->num; ++i) {
            // QByteArray copies the text, so the entries stay valid after the node is freed below.
            entries.insert(node.u.list->keys[i], QByteArray(node.u.list->values[i].u.string));
        }
        mpv_free_node_contents(&node);
        const QMap<QByteArray, QByteArray> expected{
            {"seg_max_retry", "5"},
            {"strict", "experimental"},
            {"allowed_extensions", "ALL"},
            {"protocol_whitelist", "udp,rtp,tcp,tls,data,file,http,https,crypto"},
        };
        // Compares the whole map, so an extra entry fails the test just as a missing or changed
        // one does.
        QCOMPARE(entries, expected);
    }

    void opensAndPlays()
    {
        auto engine = makeEngine();
        QSignalSpy loaded(engine.get(), &PlayerEngine::fileLoaded);
        QSignalSpy positions(engine.get(), &PlayerEngine::positionChanged);
        QVERIFY(!engine->isPlaying());
        QVERIFY(openAndWait(*engine, mediaUrl("clip-40s.mkv")));
        QCOMPARE(loaded.count(), 1);
        QVERIFY(engine->isPlaying());
        // isPlaying() already answers true above, while libmpv's own pause property may follow
        // later; that is why this check retries.
        QTRY_COMPARE_WITH_TIMEOUT(engine->propertyString("pause"), QByteArray("no"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 1.0, kWait);
        QVERIFY(positions.count() > 1);
        // Accepts 39.5 to 40.5 s, since a container's duration need not be exactly the nominal
        // length.
        QVERIFY(qAbs(engine->duration() - 40.0) < 0.5);
        QVERIFY(!engine->hwdec().isEmpty());
        QVERIFY(!engine->isCompleted());

        // Each step shows at once and stays so once libmpv has caught up.
        struct Step
        {
            const char *action;
            bool playing;
        };
        // Playback is running before the first step, and each step reverses the state the one
        // before it left: off, on, off, on, off, on. A call that did nothing would therefore fail
        // its own step.
        const Step steps[] = {{"pause", false}, {"play", true},    {"toggle", false},
                              {"toggle", true}, {"toggle", false}, {"play", true}};
        for (const Step &step : steps) {
            const QByteArray action(step.action);
            if (action == "pause")
                engine->pause();
            else if (action == "play")
                engine->play();
            else
                engine->togglePause();
            // No event is processed between the call and this comparison, so the engine itself
            // must have updated its state without waiting for libmpv's notification.
            QCOMPARE(engine->isPlaying(), step.playing);
            QTRY_COMPARE_WITH_TIMEOUT(engine->propertyString("pause"),
                                      QByteArray(step.playing ? "no" : "yes"), kWait);
            // Checked again after libmpv has confirmed the change, so that a notification from
            // libmpv must not have left the engine in the opposite state.
            QTRY_COMPARE_WITH_TIMEOUT(engine->isPlaying(), step.playing, kWait);
        }
    }

    // The demuxer cache ("cache-on-disk") goes to a file in the user's own cache directory: with
    // no directory given libmpv cannot make the file and keeps the whole cache in memory.
    void cachesStreamsOnDisk()
    {
        const QString directory = mpvCacheDirectory();
        QVERIFY(!directory.isEmpty());
        QVERIFY(
            directory.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
        // Masks out the owner's bits, which Qt reports both as User and as Owner, and expects
        // nothing to remain. Mode 0700 passes; 0750 would leave the group's read and execute bits
        // and fail.
        QCOMPARE(QFileInfo(directory).permissions() &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadOwner |
                       QFile::WriteOwner | QFile::ExeOwner),
                 QFile::Permissions());

        auto engine = makeEngine();
        QCOMPARE(engine->propertyString("cache-dir"), QFile::encodeName(directory));
        QVERIFY(openAndWait(*engine, mediaUrl("clip-40s.mkv")));
        // Looks up "file-cache-bytes" in the demuxer's cache state. It gives -1 when the property
        // cannot be read or the entry is absent, so the caller's "> 0" treats both like a cache
        // that has not written anything yet.
        const auto fileCacheBytes = [&] {
            mpv_node node;
            if (mpv_get_property(engine->core()->handle(), "demuxer-cache-state", MPV_FORMAT_NODE,
                                 &node) < 0) {
                return qint64(-1);
            }
            qint64 bytes = -1;
            if (node.format == MPV_FORMAT_NODE_MAP) {
                for (int i = 0; i < node.u.list->num; ++i) {
                    // The value's format is checked along with its key, because the integer member
                    // of the union is meaningful only for MPV_FORMAT_INT64.
                    if (qstrcmp(node.u.list->keys[i], "file-cache-bytes") == 0 &&
                        node.u.list->values[i].format == MPV_FORMAT_INT64) {
                        bytes = node.u.list->values[i].u.int64;
                    }
                }
            }
            // Needed on this path only: after a failed mpv_get_property, which returned above,
            // there is no content to free.
            mpv_free_node_contents(&node);
            return bytes;
        };
        // The file grows as the demuxer reads ahead, so it may still be empty just after the open.
        QTRY_VERIFY_WITH_TIMEOUT(fileCacheBytes() > 0, kWait);
    }

    void listsAndSwitchesAudioTracks()
    {
        auto engine = makeEngine();
        QSignalSpy tracksChanged(engine.get(), &PlayerEngine::tracksChanged);
        QVERIFY(openAndWait(*engine, mediaUrl("clip-40s.mkv")));
        // The first audio track has a language and no title, the second has both. The list may
        // arrive after the open has finished, hence the retry.
        QTRY_COMPARE_WITH_TIMEOUT(trackSummary(engine->trackList(), "audio"),
                                  QStringLiteral("1|eng|;2|spa|Commentary"), kWait);
        QCOMPARE(trackSummary(engine->trackList(), "video"), QStringLiteral("1||"));
        QVERIFY(tracksChanged.count() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(engine->audioId(), QStringLiteral("1"), kWait);

        // Starts with "2" because "1" is already selected, so each choice is a real change. Going
        // from "no" to "1" also shows that sound can be switched on again after being off.
        const QStringList choices{"2", "no", "1"};
        for (const QString &id : choices) {
            engine->setAudioTrack(id);
            QTRY_COMPARE_WITH_TIMEOUT(engine->audioId(), id, kWait);
        }
    }

    void externalSubtitleLoadsAndShowsText()
    {
        auto engine = makeEngine();
        QSignalSpy subText(engine.get(), &PlayerEngine::subTextChanged);
        QVERIFY(openAndWait(*engine, mediaUrl("clip-40s.mkv")));
        // Nothing is shown before the subtitle is added, so the text found later must come from
        // the added file.
        QVERIFY(engine->subText().isEmpty());
        engine->addSubtitle(mediaUrl("subtitles.vtt"));
        QTRY_COMPARE_WITH_TIMEOUT(trackSummary(engine->trackList(), "sub"),
                                  QStringLiteral("1|auto|external"), kWait);
        // Takes the first subtitle track by value, so the flags below are read from a copy and not
        // from a temporary list.
        const PlayerTrack sub = [&] {
            for (const PlayerTrack &t : engine->trackList()) {
                if (t.type == QLatin1String("sub"))
                    return t;
            }
            return PlayerTrack{};
        }();
        QVERIFY(sub.external);
        QVERIFY(sub.selected);
        QTRY_COMPARE_WITH_TIMEOUT(engine->subtitleId(), QStringLiteral("1"), kWait);
        // The text appears only when playback is inside a cue, which can be later than the
        // selection of the track.
        QTRY_COMPARE_WITH_TIMEOUT(engine->subText(),
                                  QStringLiteral("Hello from the subtitle track"), kWait);
        QVERIFY(subText.count() >= 1);

        engine->setSubtitleTrack("no");
        QTRY_COMPARE_WITH_TIMEOUT(engine->subtitleId(), QStringLiteral("no"), kWait);
        // Switching the track off must also clear the text already on show, or the last line would
        // stay on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(engine->subText().isEmpty(), kWait);
    }

    void completesAtTheEndAndPlaysAgain()
    {
        auto engine = makeEngine();
        QSignalSpy completed(engine.get(), &PlayerEngine::completed);
        QVERIFY(openAndWait(*engine, mediaUrl("clip-12s.mkv")));
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 0.2, kWait);

        // The clip lasts 12 s, so about one second remains and the end is reached by playing, not
        // by the seek itself.
        engine->seek(11.0);
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kWait);
        QVERIFY(engine->isCompleted());
        QVERIFY(!engine->isPlaying());
        // The property can still be read and says "yes", so the file stays loaded at its end. That
        // is what lets the seek below go back into it without a new open.
        QCOMPARE(engine->propertyString("eof-reached"), QByteArray("yes"));
        QVERIFY(engine->position() > 11.0);

        // A seek leaves the end at once.
        engine->seek(5.0);
        // Checked without running the event loop: the seek itself must clear the completed state,
        // before libmpv has moved.
        QVERIFY(!engine->isCompleted());
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() < 11.0, kWait);

        // Past the end again, then the toggle plays from the start.
        engine->seek(20.0);
        // The target of 20 s lies beyond the 12 s clip. It must count as reaching the end and
        // signal completion a second time.
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 2, kWait);
        engine->togglePause();
        QTRY_VERIFY_WITH_TIMEOUT(engine->isPlaying(), kWait);
        // The window tells a restart from the alternatives: staying at the end would give about 12
        // s, above the limit of 6, and a position stuck at zero would stay below 0.3.
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 0.3 && engine->position() < 6.0, kWait);
        QVERIFY(!engine->isCompleted());
        // Starting again must not emit a further completion.
        QCOMPARE(completed.count(), 2);
    }

    // libmpv takes a negative absolute position as counted from the end: -4 in a 40 s clip would
    // land near 36 s. The engine has to turn it into the beginning instead.
    void negativeSeekStartsAtTheBeginning()
    {
        auto engine = makeEngine();
        QVERIFY(openAndWait(*engine, mediaUrl("clip-40s.mkv")));
        // Moves well away from the start first, so that a position below 5 s afterwards proves
        // that the second seek took effect.
        engine->seek(30.0);
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= 30.0, kWait);
        engine->seek(-4.0);
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() < 5.0, kWait);
        QVERIFY(!engine->isCompleted());
    }

    // The two closed-port rows make the same kind of open and differ in the line they look for:
    // one reported by ffmpeg's tcp layer, one by the stream that failed to open. Both have to
    // reach errorOccurred.
    void errorsAreReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // a pattern the error text must match
        QTest::newRow("missing file") << "missing"
                                      << "No such file or directory";
        QTest::newRow("closed port, from ffmpeg") << "closed-port"
                                                  << "^tcp: .*Connection refused";
        QTest::newRow("closed port, from the stream") << "closed-port"
                                                      << "^Failed to open http://127.0.0.1:";
    }

    void errorsAreReported()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QUrl url;
        if (kind == QLatin1String("missing")) {
            url = QUrl::fromLocalFile(mediaPath("no-such-clip.mkv"));
        } else {
            // Listening on port 0 lets the system pick a free port. The number is read before
            // closing, and a connection to it is then refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/clip.mkv").arg(probe.serverPort()));
            probe.close(); // nothing listens there any more
        }
        auto engine = makeEngine();
        QSignalSpy errors(engine.get(), &PlayerEngine::errorOccurred);
        auto outcome = track(engine->open(url), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWait);
        QVERIFY(outcome->failed);
        QVERIFY(!outcome->error.isEmpty());
        // The error signal may come after the open has failed, so it gets a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), kWait);
        QStringList texts;
        for (const QList<QVariant> &e : errors)
            texts << e.at(0).toString();
        const QRegularExpression pattern(expected);
        bool matched = false;
        // One match is enough, as a failed open can report several lines, but each of them must
        // already be free of surrounding whitespace and line ends.
        for (const QString &t : texts) {
            QCOMPARE(t, t.trimmed());
            matched = matched || pattern.match(t).hasMatch();
        }
        QVERIFY2(matched, qPrintable(texts.join(" | ")));
        QVERIFY(!engine->isPlaying());
    }

    // Request headers reach the media's server the way playback sends them: the engine opens a
    // relay address, and the relay adds the headers its rule gives for the target's origin.
    void headersReachTheServer()
    {
        HttpFixture server;
        serveFileEverywhere(server, mediaPath("clip-12s.mkv"));
        QVERIFY(server.port() > 0);
        const QUrl origin = server.origin();
        MediaRelay relay([origin](const QUrl &url) {
            return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery) == origin
                       ? HeaderList{{"Authorization", "Bearer test-token-123"},
                                    {"X-Quillar-Probe", "yes, please"}}
                       : HeaderList{};
        });
        auto engine = makeEngine();
        // The relay is declared before the engine, so it is destroyed after it and its address
        // lasts as long as the engine may read from it.
        QVERIFY(openAndWait(*engine, relay.address(engine.get(), server.url("clip.mkv"))));
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 0.5, kWait);
        const QList<QByteArray> requests = headerBlocks(server);
        // Without this check the loop below would pass even if no request had arrived.
        QVERIFY(!requests.isEmpty());
        for (const QByteArray &request : requests) {
            // The leading line break ties the match to the start of a header line, so the name
            // cannot match inside another header.
            QVERIFY2(request.contains("\r\nAuthorization: Bearer test-token-123"), request);
            QVERIFY2(request.contains("\r\nX-Quillar-Probe: yes, please"), request);
        }
    }

    // The headers of one source do not follow the engine to the next: the relay decides per
    // request, and a source of another origin gets none.
    void headersBelongToTheirOpenOnly()
    {
        // Two loopback addresses give origins that differ in host and not just in port.
        HttpFixture first(QStringLiteral("127.0.0.1"));
        HttpFixture second(QStringLiteral("127.0.0.2"));
        serveFileEverywhere(first, mediaPath("clip-12s.mkv"));
        serveFileEverywhere(second, mediaPath("clip-12s.mkv"));
        QVERIFY(first.port() > 0 && second.port() > 0);
        const QUrl origin = first.origin();
        MediaRelay relay([origin](const QUrl &url) {
            return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery) == origin
                       ? HeaderList{{"X-Quillar-Probe", "first"}}
                       : HeaderList{};
        });
        auto engine = makeEngine();
        QVERIFY(openAndWait(*engine, relay.address(engine.get(), first.url("first.mkv"))));
        QVERIFY(!headerBlocks(first).isEmpty());
        for (const QByteArray &request : headerBlocks(first))
            QVERIFY2(request.contains("\r\nX-Quillar-Probe: first"), request);
        // The same engine and relay go on to the second source, so a header kept from the first
        // open would show up in these requests.
        QVERIFY(openAndWait(*engine, relay.address(engine.get(), second.url("second.mkv"))));
        const QList<QByteArray> requests = headerBlocks(second);
        QVERIFY(!requests.isEmpty());
        for (const QByteArray &request : requests)
            QVERIFY2(!request.contains("X-Quillar-Probe"), request);
    }

    void releaseDoesNotBlockAndAnotherEngineStarts()
    {
        // Core counts below are compared with this starting value, not with fixed numbers.
        const int before = MpvEngine::liveCores();
        auto first = makeEngine();
        QVERIFY(openAndWait(*first, mediaUrl("clip-40s.mkv")));
        QTRY_VERIFY_WITH_TIMEOUT(first->position() > 0.5, kWait);
        QCOMPARE(MpvEngine::liveCores(), before + 1);

        auto released = track(first->release(), m_tasks);
        // The teardown runs elsewhere: the call returned without waiting for it.
        QVERIFY(!released->done);
        QVERIFY(first->isReleased());
        QVERIFY(!first->isPlaying());

        // The second engine is created and plays without waiting for the first release to finish,
        // so one engine's teardown must not hold up the next.
        auto second = makeEngine();
        QVERIFY(openAndWait(*second, mediaUrl("clip-12s.mkv")));
        QTRY_VERIFY_WITH_TIMEOUT(second->position() > 0.5, kWait);

        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
        QVERIFY(!released->failed);
        // Back to one core above the start: the first has gone and the second is still alive.
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), before + 1, kWait);

        // A released engine ignores further calls and a second release completes too.
        first->seek(3);
        first->play();
        QVERIFY(!first->isPlaying());
        auto again = track(first->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(again->done, kWait);
        // An open on a released engine must finish with a failure; one that never finished would
        // leave its caller waiting.
        auto reopen = track(first->open(mediaUrl("clip-12s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(reopen->done, kWait);
        QVERIFY(reopen->failed);

        second.reset(); // deleting without release tears down in the background as well
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), before, kWait);
    }

    // Open and release are called with no event loop run between them, so the release meets an
    // open still under way. That open must end as failed and not stay pending.
    void releaseDuringOpenFailsTheOpen()
    {
        HttpFixture server;
        serveFileEverywhere(server, mediaPath("clip-12s.mkv"));
        auto engine = makeEngine();
        auto opening = track(engine->open(mediaUrl("clip-40s.mkv")), m_tasks);
        auto released = track(engine->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(opening->done, kWait);
        QVERIFY(opening->failed);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
    }

    // The release worker waits for the core to be idle before the video surface may let go.
    // Neither a queued pause notification nor a flood of queued replies ends that wait early.
    void releaseWaitsUntilTheCoreIsIdle()
    {
        auto engine = makeEngine();
        QVERIFY(openAndWait(*engine, mediaUrl("clip-40s.mkv")));
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 0.5, kWait);

        // Held just long enough to install the notifier and dropped before the release, so that
        // the test does not keep the core alive itself.
        std::shared_ptr<MpvCore> core = engine->core();
        // The result and the flag are shared with the callback, which runs on another thread. If a
        // check fails and this function returns early, the callback still writes to live memory.
        auto idleAtSurfaceRelease = std::make_shared<QByteArray>();
        auto notified = std::make_shared<std::atomic<bool>>(false);
        // Called on the release worker, which still holds the core.
        core->setSurfaceReleaseNotifier([h = core->handle(), idleAtSurfaceRelease, notified] {
            // libmpv returns null when the property cannot be read, which is recorded as "(none)"
            // and so fails the comparison with "yes". The string belongs to libmpv's allocator and
            // is freed with mpv_free.
            char *idle = mpv_get_property_string(h, "idle-active");
            *idleAtSurfaceRelease = idle ? QByteArray(idle) : QByteArray("(none)");
            mpv_free(idle);
            // Set after the text is written. The test reads the text only once it has seen the
            // flag, and the atomic makes that order hold across the two threads.
            notified->store(true);
        });
        core.reset();

        for (int i = 0; i < 300; ++i)
            engine->setVolume(50 + i % 10); // replies the worker finds queued
        engine->pause();                    // and a pause notification
        auto released = track(engine->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(notified->load(), kWait);
        QCOMPARE(*idleAtSurfaceRelease, QByteArray("yes"));
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
    }

    // The idle wait of the release, on a core this test drives itself: a pause change and a
    // flood of replies queued ahead do not end it; only the core going idle does.
    void idleWaitEndsOnlyWhenIdle()
    {
        std::shared_ptr<MpvCore> core = MpvCore::create();
        mpv_handle *h = core->handle();
        mpv_set_property_string(h, "ao", "null");
        // These ids come back with the property events and tell them apart. Both properties are
        // flags, so a pause event with value 1 would look just like "idle is true" if the id were
        // ignored.
        constexpr std::uint64_t kPause = 1;
        constexpr std::uint64_t kIdle = 7;
        mpv_observe_property(h, kPause, "pause", MPV_FORMAT_FLAG);
        mpv_observe_property(h, kIdle, "idle-active", MPV_FORMAT_FLAG);
        const QByteArray path = QFile::encodeName(mediaPath("clip-40s.mkv"));
        const char *load[] = {"loadfile", path.constData(), nullptr};
        QCOMPARE(mpv_command(h, load), 0);
        // Playback has to be running, so that the pause queued as noise later is a real change and
        // produces a notification.
        mpv_set_property_string(h, "pause", "no");
        QVERIFY(QTest::qWaitFor(
            [h] {
                double position = 0;
                // The load command returns before the file is open, and time-pos gives an error
                // until then; a failed read counts as "not yet".
                return mpv_get_property(h, "time-pos", MPV_FORMAT_DOUBLE, &position) >= 0 &&
                       position > 0.3;
            },
            kWait));
        // What happened before (the core was idle before the load) is not the test's concern.
        while (mpv_wait_event(h, 0)->event_id != MPV_EVENT_NONE) {
        }

        // Queues 301 requests, one pause and 300 volumes from 50 to 59, each answered with a reply
        // that carries id 0 and not kIdle. libmpv copies the values, so passing locals is fine.
        auto queueNoise = [h] {
            int paused = 1;
            mpv_set_property_async(h, 0, "pause", MPV_FORMAT_FLAG, &paused);
            for (int i = 0; i < 300; ++i) {
                double volume = 50 + i % 10;
                mpv_set_property_async(h, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
            }
        };
        queueNoise();
        // Still playing a file: not idle, whatever else arrives.
        QVERIFY(!MpvCore::waitForIdle(h, kIdle, std::chrono::milliseconds(500)));

        // Queued ahead of the stop, so the wait has to work through these replies before it gets
        // to the idle event.
        queueNoise();
        const char *stop[] = {"stop", nullptr};
        // Zero only says that the request was accepted; the core goes idle later, which the wait
        // below has to observe.
        QCOMPARE(mpv_command_async(h, 0, stop), 0);
        QVERIFY(MpvCore::waitForIdle(h, kIdle, std::chrono::milliseconds(kWait)));
    }

    // An engine that waits for a video surface that never comes gives up after the open limit.
    void openWithoutASurfaceGivesUp()
    {
        Timings t;
        // Shortens the limit before the open starts, so the test takes a fraction of a second.
        t.engineOpenTimeout = std::chrono::milliseconds(200);
        setTimings(t);
        auto engine = std::make_unique<MpvEngine>(MpvEngineOptions{true}, nullptr);
        engine->setPropertyString("ao", "null");
        auto opening = track(engine->open(mediaUrl("clip-12s.mkv")), m_tasks);
        // With no surface attached, the open has to stay pending at first and not fail at once.
        QVERIFY(!opening->done);
        QTRY_VERIFY_WITH_TIMEOUT(opening->done, kWait);
        // The timings are shared by the whole process. They are put back before the remaining
        // checks, because a failed check leaves the function and later tests would run with the
        // 200 ms limit.
        setTimings(Timings{});
        QVERIFY(opening->failed);
        // The exact text separates this timeout from a failure to load the clip.
        QCOMPARE(opening->error, QStringLiteral("No video surface showed the player in time"));
        QCOMPARE(engine->propertyString("path"), QByteArray()); // nothing was loaded
    }

    // init() waits before each test, so only this call covers the cores that the last test leaves
    // behind.
    void cleanupTestCase() { QVERIFY(MpvEngine::waitForReleases(kWait)); }
};

QTEST_MAIN(TestMpvEngine)
#include "tst_mpvengine.moc"
