// The live channel player in a real window under Xvfb, on the app's navigation stack, with real
// libmpv playing the local service's live channels: the layers while opening, playing and
// failed; zapping with Page Up and the buttons replacing the stream; two quick clicks and a held
// key moving one channel; the channel-list sheet; and the embedded player's Back closing the
// live player together with its key handler.
#include "app/ImageCache.h"
#include "FakeWindowControl.h"
#include "LiveTestSupport.h"
#include "mpv/MpvEngine.h"
#include "platform/KeyRouter.h"
#include "platform/Timings.h"
#include "playback/LiveChannelPlayerState.h"
#include "playback/PlayerEngineFactory.h"
#include "playback/PlayerScreenState.h"
#include "service/Api.h"
#include "service/RequestsInFlight.h"
#include "service/ServiceConfig.h"
#include "StackWindow.h"
#include "TestGraphics.h"
#include "TestService.h"

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {
constexpr int kMediaWait = 30000;
} // namespace

class LiveScreenTest : public QObject
{
    Q_OBJECT

    QString m_origin;
    std::unique_ptr<TestSession> m_session;
    QList<QJsonObject> m_country; // Bangladesh's channels, in service order
    std::unique_ptr<FakeWindowControl> m_windowControl;
    StackWindow m_stack;

    [[nodiscard]] int depth() const { return m_stack.depth(); }
    [[nodiscard]] QQuickItem *page() const { return m_stack.top(); }
    [[nodiscard]] LiveChannelPlayerState *live() const
    {
        return page() ? page()->findChild<LiveChannelPlayerState *>() : nullptr;
    }
    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        return page()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
    // The embedded player screen that plays now, if any.
    [[nodiscard]] QQuickItem *playerScreen() const
    {
        QQuickItem *repeater = page() ? item("live-player-repeater") : nullptr;
        QQuickItem *screen = nullptr;
        if (repeater != nullptr) {
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, screen),
                                      Q_ARG(int, 0));
        }
        return screen;
    }
    [[nodiscard]] PlayerScreenState *playerState() const
    {
        QQuickItem *screen = playerScreen();
        return screen ? screen->findChild<PlayerScreenState *>() : nullptr;
    }
    void click(QQuickItem *target)
    {
        QVERIFY(target != nullptr);
        // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): QVERIFY returned if it was null
        QVERIFY(target->isVisible());
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_stack.window(), Qt::LeftButton, {}, centre.toPoint());
    }
    static QString accessibleName(QQuickItem *target)
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(target);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }
    [[nodiscard]] static QString idOf(const QJsonObject &channel)
    {
        return QString::number(channel.value("id").toInteger());
    }
    [[nodiscard]] int playbackRequests(const QString &id) const
    {
        return static_cast<int>(
            loggedRequests(m_origin, "/api/v1/live-tv/" + id + "/playback").size());
    }

    // Opens the live player on the navigation stack for `channel`. Clicks wait for the end of
    // the stack's push transition (the screen slides in).
    void openLive(const QJsonObject &channel)
    {
        m_stack.navigator()->open("LiveChannelPlayer",
                                  {{"channel", QVariant::fromValue(LiveChannel::of(channel))}});
        QTRY_COMPARE(depth(), 2);
        QVERIFY(live() != nullptr);
    }
    void waitForStack() { QTRY_VERIFY(!m_stack.busy()); }

    // Waits until the selected channel plays: its player screen's engine moves on by half a
    // second of real playback.
    void waitForPlayback(const QString &id)
    {
        waitForStack();
        QTRY_VERIFY_WITH_TIMEOUT(playerState() != nullptr && playerState()->player() != nullptr,
                                 kMediaWait);
        QCOMPARE(live()->selectedId(), id);
        QVERIFY(playerState()->request().streamUrl.endsWith("/media/live/" + id + "/index.m3u8"));
        PlayerEngine *engine = playerState()->player();
        QTRY_VERIFY_WITH_TIMEOUT(engine->isPlaying() && engine->position() > 0, kMediaWait);
        const double start = engine->position();
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > start + 0.5, kMediaWait);
        QCOMPARE(playerState()->error(), QString());
    }

private slots:
    void initTestCase()
    {
        useTestGraphics();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        MpvEngine::initialiseLibrary();
        m_session = std::make_unique<TestSession>();
        QVERIFY2(useLocalService(SignIn::AsDemo), kNoLocalService);
        m_origin = testServiceOrigin();
        m_country = countryChannels(QStringLiteral("BD"));
        QCOMPARE(m_country.size(), 190);

        Timings t;
        t.stallCheck = Timings{}.stallCheck; // libmpv reports codec probing, then plays on
        t.engineOpenTimeout = 20s;
        t.idleCoreKept = 2s;
        setTimings(t);
        // Engines as the app makes them: each takes over the stopped core of the one before.
        setPlayerEngineFactory([](QObject *parent) -> PlayerEngine * {
            auto *engine = new MpvEngine(MpvEngineOptions{.reuseCore = true}, parent);
            engine->setPropertyString("ao", "null"); // no sound device here
            return engine;
        });
    }

    void init()
    {
        m_windowControl = std::make_unique<FakeWindowControl>();
        WindowControl::setInstance(m_windowControl.get());
        const QString failure = m_stack.open({960, 540});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_stack.engine()->addImageProvider(QStringLiteral("net"), new NetworkImageProvider());
        Navigator::setInstance(m_stack.navigator());
        control(m_origin, "DELETE", "/__control/faults");
        control(m_origin, "DELETE", "/__control/requests");
    }

    void cleanup()
    {
        m_stack.close();
        // Requests of screens now gone end too (their answers are on the way).
        QTRY_COMPARE(apiRequestsInFlight(), 0);
        WindowControl::setInstance(nullptr);
        m_windowControl.reset();
        control(m_origin, "DELETE", "/__control/faults");
    }

    void cleanupTestCase()
    {
        setPlayerEngineFactory({});
        // Every core goes in the end: one still stopping when the last test ended is kept for
        // a next player for a while (not yet counted among the idle ones), then destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, kMediaWait);
        QCOMPARE(MpvEngine::idleCores(), 0);
        QVERIFY(MpvEngine::waitForReleases(10000));
    }

    // Opening shows the progress and Back; playing shows the player screen under the three
    // channel buttons; Page Up replaces the player screen and its stream with the next channel.
    void playsAndZaps()
    {
        // The first answer waits a little, so the opening layers can be seen.
        control(m_origin, "POST", "/__control/faults",
                R"({"path":"/api/v1/live-tv/)" + idOf(m_country.at(0)).toUtf8() +
                    R"(/playback","latency_ms":1500,"times":1})");
        openLive(m_country.at(0));
        waitForStack();
        QCOMPARE(live()->status(), LiveChannelPlayerState::Status::Opening);
        QVERIFY(item("live-busy")->isVisible());
        QVERIFY(item("live-back")->isVisible());
        QCOMPARE(accessibleName(item("live-back")), QString("Back"));
        QCOMPARE(item("live-back")->position(), QPointF(8, 8));
        QVERIFY(!item("live-failure")->isVisible());
        QVERIFY(playerScreen() == nullptr);
        m_stack.window()->grabWindow().save(QDir::temp().filePath("quillar-live-opening.png"));

        waitForPlayback(idOf(m_country.at(0)));
        QVERIFY(!item("live-busy")->isVisible());
        QVERIFY(!item("live-back")->isVisible());
        QCOMPARE(playerState()->request().contentType, QString("live"));

        // The three buttons, top right, named by their tooltips or label.
        QQuickItem *buttons = item("live-channel-buttons");
        QCOMPARE(buttons->y(), 8.0);
        QCOMPARE(buttons->x() + buttons->width(), 960.0 - 12);
        QVERIFY(buttons->z() >= 0);
        QCOMPARE(accessibleName(item("live-previous")), QString("Previous channel"));
        QCOMPARE(accessibleName(item("live-channels")), QString("Channels"));
        QCOMPARE(accessibleName(item("live-next")), QString("Next channel"));
        for (const char *name : {"live-previous", "live-channels", "live-next"}) {
            QVERIFY(item(name)->isVisible());
            QVERIFY(item(name)->isEnabled());
        }
        m_stack.window()->grabWindow().save(QDir::temp().filePath("quillar-live-playing.png"));

        QPointer<QQuickItem> first = playerScreen();
        QPointer<PlayerEngine> firstEngine = playerState()->player();
        QTest::keyClick(m_stack.window(), Qt::Key_PageUp);
        QTRY_VERIFY(first.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(firstEngine.isNull(), kMediaWait); // released, then deleted
        waitForPlayback(idOf(m_country.at(1)));

        // Previous from the first channel of the country wraps to its last, once all are known.
        QTRY_COMPARE(live()->channelCount(), 190);
        click(item("live-previous"));
        waitForPlayback(idOf(m_country.at(0)));
        click(item("live-previous"));
        waitForPlayback(idOf(m_country.at(189)));
    }

    // Two quick clicks on Next move one channel (the second falls into the first's request);
    // holding Page Down moves one channel, its repeats do not zap further.
    void quickClicksAndHeldKeyMoveOne()
    {
        openLive(m_country.at(10));
        waitForPlayback(idOf(m_country.at(10)));
        control(m_origin, "POST", "/__control/faults",
                R"({"path":"/api/v1/live-tv/)" + idOf(m_country.at(11)).toUtf8() +
                    R"(/playback","latency_ms":500,"times":1})");
        click(item("live-next"));
        click(item("live-next"));
        QVERIFY(live()->busy());
        waitForPlayback(idOf(m_country.at(11)));
        QCOMPARE(playbackRequests(idOf(m_country.at(12))), 0);

        QTest::simulateEvent(m_stack.window(), true, Qt::Key_PageDown, {}, QString(), false);
        QTRY_VERIFY(!live()->busy());
        for (int i = 0; i < 5; ++i) {
            QTest::simulateEvent(m_stack.window(), true, Qt::Key_PageDown, {}, QString(), true);
            QTest::qWait(30);
        }
        QTest::simulateEvent(m_stack.window(), false, Qt::Key_PageDown, {}, QString(), false);
        waitForPlayback(idOf(m_country.at(10)));
        QCOMPARE(playbackRequests(idOf(m_country.at(9))), 0);
    }

    // The sheet: 75% of the window high, the country's name, the keys' hint with a true minus
    // sign, one row per known channel with the selected one marked; clicking the channel that
    // plays closes the sheet and restarts it. The keys zap while it is open.
    void sheetListsAndRestarts()
    {
        openLive(m_country.at(2));
        waitForPlayback(idOf(m_country.at(2)));
        QTRY_COMPARE(live()->channelCount(), 190);
        click(item("live-channels"));
        QQuickItem *sheet = nullptr;
        QTRY_VERIFY((sheet = page()->findChild<QQuickItem *>("live-sheet-list")) != nullptr);
        QTRY_VERIFY(sheet->isVisible());
        QObject *popup = page()->findChild<QObject *>("live-sheet");
        QVERIFY(popup != nullptr);
        QTRY_COMPARE(popup->property("height").toReal(), 540.0 * 0.75);
        QCOMPARE(page()->findChild<QQuickItem *>("live-sheet-title")->property("text").toString(),
                 QString("Bangladesh channels"));
        QCOMPARE(
            page()->findChild<QQuickItem *>("live-sheet-subtitle")->property("text").toString(),
            QString::fromUtf8("Channel +/\u2212 or Page Up/Down"));
        QCOMPARE(sheet->property("count").toInt(), 190);
        QTest::qWait(300); // the sheet's entry settles
        m_stack.window()->grabWindow().save(QDir::temp().filePath("quillar-live-sheet.png"));

        // The rows made so far: the selected channel's row, and only it, is marked.
        auto rowAt = [sheet](int index) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(sheet, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                      Q_ARG(int, index));
            return row;
        };
        QQuickItem *row = rowAt(2);
        QVERIFY(row != nullptr);
        QCOMPARE(row->property("text").toString(), m_country.at(2).value("name").toString());
        QVERIFY(row->property("highlighted").toBool());
        int made = 0;
        int marked = 0;
        for (int i = 0; i < 190; ++i) {
            if (QQuickItem *r = rowAt(i)) {
                ++made;
                marked += r->property("highlighted").toBool() ? 1 : 0;
            }
        }
        QVERIFY(made > 3);
        QCOMPARE(marked, 1);

        const int before = playbackRequests(idOf(m_country.at(2)));
        QPointer<QQuickItem> playing = playerScreen();
        click(row);
        QTRY_VERIFY(!live()->sheetOpen());
        QTRY_VERIFY(playing.isNull());
        waitForPlayback(idOf(m_country.at(2)));
        QCOMPARE(playbackRequests(idOf(m_country.at(2))), before + 1);

        // Page Up works with the sheet open.
        click(item("live-channels"));
        QTRY_VERIFY(live()->sheetOpen());
        QTest::keyClick(m_stack.window(), Qt::Key_PageUp);
        waitForPlayback(idOf(m_country.at(3)));
        QVERIFY(live()->sheetOpen());
    }

    // The country's channel list is asked for once per live player: pages 1 to 4 of 190
    // channels, each once, however the player came to be made.
    void loadsTheCountryOnce()
    {
        openLive(m_country.at(1));
        waitForPlayback(idOf(m_country.at(1)));
        QTRY_COMPARE(live()->channelCount(), 190);
        QTRY_VERIFY(apiRequestsInFlight() == 0);
        const QStringList listed =
            loggedRequests(m_origin, "/api/v1/live-tv").filter(QStringLiteral("country=BD"));
        QCOMPARE(listed.size(), 4);
        for (int page = 1; page <= 4; ++page) {
            QCOMPARE(
                listed.filter(QRegularExpression("[?&]page=" + QString::number(page) + "(&|$)"))
                    .size(),
                1);
        }
    }

    // A zap names the channel for a while; after a wrap to the last channel, the sheet opens
    // with that channel's row in sight.
    void zapNamesTheChannelAndTheSheetOpensAtIt()
    {
        const Timings before = timings();
        Timings t = before;
        t.channelBanner = 2s;
        setTimings(t);
        openLive(m_country.at(0));
        waitForPlayback(idOf(m_country.at(0)));
        QTRY_COMPARE(live()->channelCount(), 190);
        QQuickItem *banner = item("live-banner");
        QVERIFY(banner != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), kMediaWait);

        QTest::keyClick(m_stack.window(), Qt::Key_PageDown); // before the first: the last
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(item("live-banner-name")->property("text").toString(),
                 m_country.at(189).value("name").toString());
        QCOMPARE(accessibleName(banner), m_country.at(189).value("name").toString());
        waitForPlayback(idOf(m_country.at(189)));
        QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), kMediaWait);
        setTimings(before);

        click(item("live-channels"));
        QObject *popup = page()->findChild<QObject *>("live-sheet");
        QVERIFY(popup != nullptr);
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *list = page()->findChild<QQuickItem *>("live-sheet-list");
        QVERIFY(list != nullptr);
        QQuickItem *row = nullptr;
        QTRY_VERIFY([&] {
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                      Q_ARG(int, 189));
            return row != nullptr;
        }());
        QVERIFY(row->property("highlighted").toBool());
        const double top = list->property("contentY").toDouble();
        QVERIFY2(row->y() >= top && row->y() + row->height() <= top + list->height(),
                 qPrintable(QStringLiteral("row at %1, view from %2 to %3")
                                .arg(row->y())
                                .arg(top)
                                .arg(top + list->height())));
    }

    // A failed request shows its text, Retry and Back with the buttons still there; Back closes
    // the live player. When a stream plays, the player screen's own Back closes the live player
    // and its key handler goes with it.
    void failureAndBack()
    {
        // A channel the service does not have, with an id beyond a JavaScript number's 53 bits:
        // it reaches the state through the stack's QML intact.
        QJsonObject missing = m_country.at(0);
        missing["id"] = qint64(9007199254740993);
        openLive(missing);
        QCOMPARE(live()->selectedId(), QString("9007199254740993"));
        QTRY_COMPARE(live()->status(), LiveChannelPlayerState::Status::Failed);
        QCOMPARE(playbackRequests("9007199254740993"), 1);
        QVERIFY(item("live-failure")->isVisible());
        QCOMPARE(item("live-error")->property("text").toString(), live()->error());
        QVERIFY(!live()->error().isEmpty());
        QVERIFY(item("live-retry")->isVisible());
        QVERIFY(item("live-back")->isVisible());
        QVERIFY(item("live-next")->isVisible());
        waitForStack();
        m_stack.window()->grabWindow().save(QDir::temp().filePath("quillar-live-failed.png"));
        click(item("live-back"));
        QTRY_COMPARE(depth(), 1);

        openLive(m_country.at(5));
        waitForPlayback(idOf(m_country.at(5)));
        QPointer<QQuickItem> livePage = page();
        QQuickItem *back = playerScreen()->findChild<QQuickItem *>("player-back");
        click(back);
        QTRY_COMPARE(depth(), 1);
        QTRY_VERIFY(livePage.isNull());
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QVERIFY(!KeyRouter::instance()->dispatch(&press));
    }
};

QTEST_MAIN(LiveScreenTest)
#include "tst_live_screen.moc"
