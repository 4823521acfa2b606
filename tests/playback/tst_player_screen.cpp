// The player screen in a real window under Xvfb: its layers with scriptable engines (the
// preparing overlay, the video, subtitles, the failure with Retry, Back, the next-episode card,
// Space), then with real libmpv against the local service (a title negotiates and shows real
// frames, its tracks and an external subtitle, and an episode counts down into the next one).
#include "mpv/MpvEngine.h"
#include "mpv/MpvVideoItem.h"
#include "platform/MemoryRelease.h"
#include "playback/PlaybackSession.h"
#include "PlayerTestSupport.h"
#include "ScreenPixels.h"
#include "service/Api.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "ServiceControl.h"
#include "TestGraphics.h"
#include "TestService.h"
#include "TestSession.h"

#include <QAccessible>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {
// In milliseconds. The waits that use it end as soon as their condition holds, so the length costs
// time only when a test fails.
constexpr int kMediaWait = 30000;

// Near-black counts as black: (15, 15, 15) is black, while (16, 0, 0) is not, since one channel at
// 16 is enough to be lit.
bool isBlack(QRgb c)
{
    return qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16;
}

// Samples every fourth pixel in both directions and answers the share that is not black, from 0 to
// 1. QRect's right and bottom are inclusive: QRect(200, 100, 560, 340) covers x 200 to 759 and y
// 100 to 439, which gives 140 x 85 = 11900 samples. The rectangle must lie inside the image,
// because pixel() needs valid coordinates.
double litShare(const QImage &image, const QRect &rect)
{
    int lit = 0;
    int all = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += 4) {
        for (int x = rect.left(); x <= rect.right(); x += 4) {
            ++all;
            lit += isBlack(image.pixel(x, y)) ? 0 : 1;
        }
    }
    // An empty rectangle has no samples and answers 0 rather than dividing by zero.
    return all ? double(lit) / all : 0;
}
} // namespace

// The tests share one signed-in session and one episode queue, made once. The engine recorder's
// installation, the fake facilities and the view belong to a single test: init() prepares the
// first two, show() makes the view and cleanup() takes them down. A test that needs other timings,
// poll steps or engine behaviour must set them after init() and before show(), because the screen
// starts opening its request as soon as it is made.
class PlayerScreenTest : public QObject
{
    Q_OBJECT

    QString m_origin;
    EngineRecorder m_rec;
    std::unique_ptr<TestSession> m_session;
    std::unique_ptr<FakeFacilities> m_fac;
    std::unique_ptr<QQuickView> m_view;
    // Cut in initTestCase() so that entry 0 is an episode long enough to count down and entry 1
    // surely exists.
    EpisodeQueue m_queue; // a playable episode queue of the service

    // The qualified name is needed: inside the class this member hides the helper of the same
    // name.
    void setPollSteps(int steps) { quillar::test::setPollSteps(m_origin, steps); }

    // Makes the 960x540 window the tests measure against. The initial properties have to be set
    // before setSource(), which creates the root object, so that the screen has its request from
    // the start.
    void show(const QVariantMap &properties)
    {
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(960, 540);
        m_view->setInitialProperties(properties);
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillar/PlayerScreen.qml")));
        // The message expression guards the empty error list, since first() needs at least one
        // element.
        QVERIFY2(m_view->status() == QQuickView::Ready,
                 qPrintable(m_view->errors().isEmpty() ? QString()
                                                       : m_view->errors().first().toString()));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // Activation is only requested here and comes later, which is why the key tests first wait
        // for an item to have active focus.
        m_view->requestActivate();
    }
    // Finds an item by its objectName and answers null if there is none. The lookup is repeated on
    // each call, so a test always sees the current item.
    QQuickItem *item(const char *name) const
    {
        return m_view->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
    PlayerScreenState *state() const
    {
        return m_view->rootObject()->findChild<PlayerScreenState *>();
    }
    // Clicks the centre of the item through the window, so the event takes the same path as a
    // user's click and an item lying on top would receive it instead.
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY(target != nullptr);
        // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): QVERIFY returned if it was null
        QVERIFY(target->isVisible());
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    static QVariantMap play(const PlayerRequest &request)
    {
        return {{"request", QVariant::fromValue(request)}};
    }
    QVariantMap live() const
    {
        return play(PlayerRequest::live(m_origin + "/media/live/2001/index.m3u8"));
    }
    // Reads back what play() puts in: both use the key "request". An entry without it gives a
    // default-made request, so the comparison fails instead of crashing.
    static PlayerRequest requestOf(const FakeNavigator::Entry &entry)
    {
        return entry.properties.value(QStringLiteral("request")).value<PlayerRequest>();
    }

private Q_SLOTS:
    // The graphics setup and the style come before any QML is loaded, since a Quick Controls style
    // cannot be changed after that. The sign-in comes before the API call that fetches the series.
    void initTestCase()
    {
        useTestGraphics();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        MpvEngine::initialiseLibrary();
        m_session = std::make_unique<TestSession>();
        QVERIFY(m_session->isValid());
        QVERIFY2(useLocalService(SignIn::AsDemo), kNoLocalService);
        m_origin = testServiceOrigin();

        // A series' playable episodes, starting with one of 40 s (ids with id % 4 == 3 are short).
        const QJsonValue detail = QCoro::waitFor(Api::get(QStringLiteral("/tv/501")));
        const EpisodeQueue queue = playableEpisodeQueue(detail[QLatin1String("data")].toObject());
        qsizetype first = 0;
        // Skips short episodes but stops while one more entry follows. With ids 7, 11, 12, 13 the
        // remainders are 3, 3, 0, 1, so the loop stops at index 2 and the queue becomes 12, 13. An
        // empty or one-entry queue fails the check below.
        while (first + 1 < queue.size() && queue.at(first).id % 4 == 3) {
            ++first;
        }
        QVERIFY(first + 1 < queue.size());
        m_queue = queue.mid(first);
    }

    // Zero poll steps make a session ready at once, so a test meets the preparing phase only if it
    // raises them.
    void init()
    {
        Timings t = quickTimings();
        t.pollInterval = 20ms;
        m_rec.install();
        m_fac = std::make_unique<FakeFacilities>(t);
        setPollSteps(0);
    }

    // The view goes first, so that its screen is destroyed while the fake navigator and window it
    // works with still exist. The poll steps are service state that outlives a test and must be
    // put back.
    void cleanup()
    {
        m_view.reset();
        m_fac.reset();
        EngineRecorder::uninstall();
        setPollSteps(3);
    }

    void cleanupTestCase() { QVERIFY(MpvEngine::waitForReleases(10000)); }

    void preparingOverlay()
    {
        setPollSteps(1000);
        Timings t = quickTimings();
        t.pollInterval = 1h; // stays on the first status line
        setTimings(t);
        show(play(PlayerRequest::movie(2)));
        // The wait is needed because a screen starts on another status line and reaches this one
        // after the service has answered.
        QTRY_COMPARE(state()->status(), QStringLiteral("Opening the original file…"));
        QVERIFY(item("player-overlay")->isVisible());
        QVERIFY(item("player-busy")->isVisible());
        QCOMPARE(item("player-message")->property("text").toString(), state()->status());
        QVERIFY(!item("player-retry")->isVisible());
        QVERIFY(!item("player-video")->isVisible());
        QVERIFY(!item("player-next-card")->isVisible());
        QQuickItem *back = item("player-back");
        QVERIFY(back->isVisible());
        // The name a screen reader would announce for the button, asked for through the
        // accessibility interface.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(back);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Back"));
        QCOMPARE(back->x(), 16.0);
        QCOMPARE(back->y(), 16.0);
        m_view->grabWindow().save(QDir::temp().filePath("quillar-player-preparing.png"));
    }

    void videoSubtitlesAndSpace()
    {
        // The count runs on for the whole process, so the test compares against its value before
        // the screen is made.
        const int releases = memory::releaseCount();
        show(live());
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        FakePlayerEngine *engine = m_rec.last();
        auto *video = qobject_cast<MpvVideoItem *>(item("player-video"));
        QVERIFY(video != nullptr);
        QTRY_VERIFY(video->isVisible());
        QCOMPARE(video->engine(), engine);
        QVERIFY(!item("player-overlay")->isVisible());
        // What the opening freed (the screen's making, the engine's start) goes back once the
        // source has opened.
        QTRY_COMPARE(memory::releaseCount(), releases + 1);

        engine->setSubText(QStringLiteral("Where were you?"));
        QQuickItem *subtitles = item("player-subtitles");
        QTRY_VERIFY(subtitles->isVisible());
        QCOMPARE(subtitles->property("text").toString(), QStringLiteral("Where were you?"));
        // In the lower part of the window: 0.6 of 540 is 324 pixels from the top.
        QVERIFY(subtitles->y() > m_view->height() * 0.6);

        // The keys go to the control set over the video.
        QTRY_VERIFY(item("player-controls")->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        // Exactly one toggle: a key handled by two items would pause and resume at once.
        QCOMPARE(engine->toggles, 1);
    }

    void failureRetryAndBack()
    {
        // Fails the first engine alone (index 0), so the one made for Retry can open. It must be
        // set before show(), which leads to the first engine being made.
        m_rec.onMake = [](FakePlayerEngine *engine, int index) {
            if (index == 0) {
                engine->setOpenBehaviour(FakePlayerEngine::OpenBehaviour::Fail);
            }
        };
        show(live());
        QTRY_COMPARE(item("player-message")->property("text").toString(),
                     QStringLiteral("The source could not be opened. Please retry."));
        QVERIFY(item("player-overlay")->isVisible());
        QVERIFY(item("player-retry")->isVisible());
        QVERIFY(!item("player-busy")->isVisible());
        // Retry is drawn on the screen: most of its area shows its background's fill.
        QQuickItem *retry = item("player-retry");
        auto *background = retry->property("background").value<QQuickItem *>();
        QVERIFY(background != nullptr);
        const QColor fill = background->property("color").value<QColor>();
        // The fill must be opaque, or the colour on the screen would be a blend with what lies
        // behind it and would not match.
        QVERIFY(fill.isValid() && fill.alpha() == 255);
        const QRect retryOnScreen(retry->mapToGlobal(QPointF(0, 0)).toPoint(),
                                  QSize(qRound(retry->width()), qRound(retry->height())));
        QTRY_VERIFY(ScreenPixels::shareOf(ScreenPixels::read(retryOnScreen), fill, 12) > 0.4);
        ScreenPixels::read(m_view.get()).save(QDir::temp().filePath("quillar-player-failed.png"));

        click("player-retry");
        // Retry makes a second engine instead of opening again on the failed one.
        QTRY_VERIFY(m_rec.count() == 2 && m_rec.last()->opens.size() == 1);
        QTRY_VERIFY(!item("player-overlay")->isVisible());
        // One request from the failed opening and one from the retry.
        QCOMPARE(m_fac->fullScreenRequests(true), 2);

        // The window's state is set by hand, so that Back has a full screen to leave. It must then
        // ask for that once and pop the screen once.
        m_fac->window.fullScreen = true;
        click("player-back");
        QTRY_COMPARE(m_fac->navigator.popped.size(), 1);
        QCOMPARE(m_fac->fullScreenRequests(false), 1);
    }

    // Under the failure overlay: its buttons read as written, F and Escape still change full
    // screen, and Tab leads from Retry to Back.
    void failureKeysAndTab()
    {
        m_rec.onMake = [](FakePlayerEngine *engine, int) {
            engine->setOpenBehaviour(FakePlayerEngine::OpenBehaviour::Fail);
        };
        show(live());
        QTRY_VERIFY(item("player-retry")->isVisible());
        QCOMPARE(item("player-retry")->property("font").value<QFont>().capitalization(),
                 QFont::MixedCase);
        QTRY_COMPARE(m_fac->fullScreenRequests(true), 1); // the open's own
        // The overlay holds the keys (the control set under it is off).
        QTRY_VERIFY(item("player-overlay")->hasActiveFocus());
        // F and Escape act on the window's present state, so the test sets the fake's flag before
        // each key: off for F to enter, on for Escape to leave.
        m_fac->window.fullScreen = false;
        // Leave requests made so far, so that the check after Escape counts its own request alone.
        const int leaves = m_fac->fullScreenRequests(false);
        QTest::keyClick(m_view.get(), Qt::Key_F);
        QTRY_COMPARE(m_fac->fullScreenRequests(true), 2);
        m_fac->window.fullScreen = true;
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_COMPARE(m_fac->fullScreenRequests(false), leaves + 1);

        QQuickItem *back = item("player-back");
        // Stops at the first Tab that reaches Back. The limit of four ends the loop if the focus
        // never gets there, and the check below then fails.
        for (int tabs = 0; tabs < 4 && !back->hasActiveFocus(); ++tabs) {
            QTest::keyClick(m_view.get(), Qt::Key_Tab);
        }
        QVERIFY(back->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QTRY_COMPARE(m_fac->navigator.popped.size(), 1);
    }

    // While the engine opens the video view is black: a busy indicator shows over it until
    // playback moves.
    void busyUntilThePictureMoves()
    {
        m_rec.onMake = [](FakePlayerEngine *engine, int) {
            engine->setOpenBehaviour(FakePlayerEngine::OpenBehaviour::Hang);
        };
        show(live());
        QTRY_VERIFY(m_rec.count() == 1 && item("player-video")->isVisible());
        QQuickItem *busy = item("player-video-busy");
        QVERIFY(busy != nullptr);
        QVERIFY(busy->isVisible());
        QVERIFY(!item("player-overlay")->isVisible());
        // The smallest movement is enough: the hanging open has still not finished, so it is the
        // position that hides the indicator.
        m_rec.last()->setPosition(0.04);
        QTRY_VERIFY(!busy->isVisible());
    }

    void nextEpisodeCard()
    {
        show(play(PlayerRequest::episode(m_queue, 0)));
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        FakePlayerEngine *engine = m_rec.last();
        QVERIFY(!item("player-next-card")->isVisible());
        engine->setDuration(40);
        // With 36 of 40 seconds played, 4 are left, yet the card says 5: the number is the card's
        // own count and not the time remaining.
        engine->setPosition(36);
        QTRY_VERIFY(item("player-next-card")->isVisible());
        QCOMPARE(item("player-next-text")->property("text").toString(),
                 QStringLiteral("Next episode in 5"));
        QQuickItem *card = item("player-next-card");
        // The labels must keep their written case, whatever capitals the style would apply.
        for (const char *name : {"player-play-now", "player-cancel-next"}) {
            QCOMPARE(item(name)->property("font").value<QFont>().capitalization(),
                     QFont::MixedCase);
        }
        // NOLINTBEGIN(bugprone-integer-division): half the window in whole pixels
        QVERIFY(card->x() > m_view->width() / 2);
        QVERIFY(card->y() > m_view->height() / 2);
        // NOLINTEND(bugprone-integer-division)
        m_view->grabWindow().save(QDir::temp().filePath("quillar-player-countdown.png"));

        click("player-cancel-next");
        QTRY_VERIFY(!item("player-next-card")->isVisible());
        // Cancel holds for one approach to the end: going back to 20 and forward to 36 brings the
        // card up again.
        engine->setPosition(20);
        engine->setPosition(36);
        QTRY_VERIFY(item("player-next-card")->isVisible());
        click("player-play-now");
        // Play now replaces the screen instead of pushing a new one, with the same queue moved on
        // to index 1.
        QTRY_COMPARE(m_fac->navigator.replaced.size(), 1);
        QCOMPARE(requestOf(m_fac->navigator.replaced.first()), PlayerRequest::episode(m_queue, 1));
    }

    // Takes the recorder's fake engines out and sets a factory for real ones. From here on
    // conditions depend on decoding and network timing, so they are waited for with the long
    // limit.
    void realEnginePlaysATitle()
    {
        EngineRecorder::uninstall();
        setPlayerEngineFactory([](QObject *parent) -> PlayerEngine * {
            auto *engine = new MpvEngine(MpvEngineOptions{}, parent);
            engine->setPropertyString("ao", "null"); // no sound device here
            return engine;
        });
        // Real media: the stall check keeps its real length (libmpv reports a codec error while
        // it probes hardware decoders, then plays on).
        Timings t = quickTimings();
        t.pollInterval = 20ms;
        t.stallCheck = Timings{}.stallCheck;
        setTimings(t);
        setPollSteps(2);
        show(play(PlayerRequest::movie(1)));
        // There is no player until the negotiation has finished, so the pointer may be read only
        // after this wait.
        QTRY_VERIFY_WITH_TIMEOUT(state()->player() != nullptr, kMediaWait);
        PlayerEngine *engine = state()->player();
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 1.0, kMediaWait);
        QCOMPARE(state()->error(), QString());
        QVERIFY(!item("player-overlay")->isVisible());
        QCOMPARE(m_fac->fullScreenRequests(true), 1);

        // A real frame: the picture fills the middle of the window (16:9 in 960x540).
        QImage frame;
        // The comma expression takes a new picture on each try and then judges it, so the image
        // saved below is the one that passed.
        QTRY_VERIFY_WITH_TIMEOUT((frame = ScreenPixels::read(m_view.get()),
                                  litShare(frame, QRect(200, 100, 560, 340)) > 0.5),
                                 kMediaWait);
        frame.save(QDir::temp().filePath("quillar-player-frame.png"));

        // Both audio tracks are listed; an external subtitle of the session loads.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                int audio = 0;
                for (const PlayerTrack &track : engine->trackList()) {
                    audio += track.type == QLatin1String("audio") ? 1 : 0;
                }
                return audio == 2;
            }(),
            kMediaWait);
        QVERIFY(!state()->subtitles().isEmpty());
        // External subtitles reach the engine through the media relay, as the media do.
        engine->addSubtitle(engineMediaUrl(
            engine, QUrl(state()->url(state()->subtitles().first().value("url").toString()))));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const PlayerTrack &track : engine->trackList()) {
                    // The external flag tells the file just added from subtitle tracks inside the
                    // title.
                    if (track.type == QLatin1String("sub") && track.external) {
                        return true;
                    }
                }
                return false;
            }(),
            kMediaWait);
    }

    void realEpisodeCountsDownIntoTheNext()
    {
        EngineRecorder::uninstall();
        setPlayerEngineFactory([](QObject *parent) -> PlayerEngine * {
            auto *engine = new MpvEngine(MpvEngineOptions{}, parent);
            engine->setPropertyString("ao", "null");
            return engine;
        });
        Timings t = quickTimings();
        t.pollInterval = 20ms;
        // Shortens the countdown: five ticks of 50 ms take about a quarter of a second.
        t.countdownTick = 50ms;
        t.stallCheck = Timings{}.stallCheck;
        setTimings(t);
        show(play(PlayerRequest::episode(m_queue, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(state()->player() != nullptr, kMediaWait);
        PlayerEngine *engine = state()->player();
        // The duration must be known before the seek, which is reckoned from it: 40 s gives a
        // target of 37 s, inside the stretch where the card shows.
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 0.5 && engine->duration() > 30, kMediaWait);
        engine->seek(engine->duration() - 3);
        // The card may come and go between two looks at it, so a replacement that has already
        // happened counts as well.
        QTRY_VERIFY_WITH_TIMEOUT(item("player-next-card")->isVisible() ||
                                     !m_fac->navigator.replaced.isEmpty(),
                                 kMediaWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_fac->navigator.replaced.size(), 1, kMediaWait);
        const auto &entry = m_fac->navigator.replaced.first();
        QCOMPARE(requestOf(entry).contentId, m_queue.at(1).id);
        QCOMPARE(requestOf(entry).episodeIndex, 1);
    }
};

// A real window needs a GUI application object, which this macro creates. The .moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PlayerScreenTest)
#include "tst_player_screen.moc"
