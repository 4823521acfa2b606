// The player screen and the desktop, on a private session bus (run under dbus-run-session):
// the MPRIS2 media controls as a desktop widget sees them from its own connection, the
// screen saver inhibition against a stand-in org.freedesktop.ScreenSaver service, the pause
// when the application is suspended, and the per-series track language memory.
#include "HttpFixture.h"
#include "platform/MprisService.h"
#include "platform/PreferenceStore.h"
#include "platform/ScreenSaverInhibitor.h"
#include "playback/PlaybackWakeGuard.h"
#include "playback/TrackMenu.h"
#include "PlayerTestSupport.h"
#include "service/ServiceConfig.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;

namespace {

const QString kMprisName = QStringLiteral("org.mpris.MediaPlayer2.quillar");
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerIface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRootIface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPoster = QStringLiteral("http://127.0.0.1:9/images/poster/77.png");
// Milliseconds for one D-Bus call or a change of a bus name; both go through the bus daemon and
// back, so they are waited for rather than expected at once.
constexpr int kWait = 5000;

// A series of three episodes, as the detail page hands it to the player.
PlayerRequest seriesRequest(int index)
{
    // `index` runs from 0 to 2 and picks the episode played, while the ids 101 to 103 end up in
    // the track id: index 1 gives item/102. The title isn't set here, since the episode's title
    // comes with the queue.
    PlayerRequest request =
        PlayerRequest::episode(EpisodeQueue{{101, QStringLiteral("Pilot")},
                                            {102, QStringLiteral("The Second One")},
                                            {103, QStringLiteral("Finale")}},
                               index);
    request.seriesId = 77;
    request.seriesName = QStringLiteral("Harbour Lights");
    request.posterUrl = kPoster;
    return request;
}

PlayerRequest movieRequest()
{
    PlayerRequest request = PlayerRequest::movie(55);
    request.title = QStringLiteral("A Quiet Film");
    request.posterUrl = kPoster;
    return request;
}

// D-Bus values arrive as QDBusArgument where the type is not known in advance.
QVariantMap toMap(const QVariant &value)
{
    // A nested map such as Metadata comes as a QDBusArgument still to be read, and toMap() on it
    // would give an empty map. A value that is already a map, or an invalid one, takes the second
    // way.
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

// Stands in for the desktop's screen saver: hands out cookies and records the calls.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls; // "Inhibit <app> <reason> -> <cookie>", "UnInhibit <cookie>"
    QSet<uint> active; // cookies not ended yet
    uint nextCookie = 41;

public Q_SLOTS:
    // The slot names are the D-Bus method names, since the object is registered with
    // ExportAllSlots; they have to keep this spelling and stay slots.
    uint Inhibit(const QString &application, const QString &reason)
    {
        // Incremented before use, so the first cookie is 42 and the next 43, which lets the tests
        // tell one inhibition from another.
        const uint cookie = ++nextCookie;
        calls << QStringLiteral("Inhibit %1 %2 -> %3").arg(application, reason).arg(cookie);
        active.insert(cookie);
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        calls << QStringLiteral("UnInhibit %1").arg(cookie);
        active.remove(cookie);
    }
};

// What a desktop widget hears from the player.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    QList<QVariantMap> changes; // PropertiesChanged of the player interface
    QList<qlonglong> seeks;

    // The last announced value of `property`, or an invalid value.
    QVariant lastChange(const QString &property) const
    {
        // Newest first, because an announcement carries just the properties that changed: the last
        // one may be about the metadata and say nothing of the playback status.
        for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
            if (it->contains(property)) {
                return it->value(property);
            }
        }
        return {};
    }

public Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed,
                           const QStringList &)
    {
        // The signal comes through the shared Properties interface, and the root interface lives
        // at the same path, so the first argument decides whose change it is.
        if (interface == QStringLiteral("org.mpris.MediaPlayer2.Player")) {
            changes << changed;
        }
    }
    void seeked(qlonglong position) { seeks << position; }
};

} // namespace

// Runs real MprisService and ScreenSaverInhibitor objects against the private bus, with a
// PlayerScreenState whose engine is a fake. The test plays both ends in one thread: the player
// answers on the process's session bus connection, while the widget's questions go out on
// m_desktop. A wait for the player's reply must therefore keep the event loop running, which
// call() does. The HTTP server and the desktop connection serve the whole run; the preferences,
// the facilities and the MPRIS service are new for each test.
class DesktopIntegrationTest : public QObject
{
    Q_OBJECT

    HttpFixture m_server;
    EngineRecorder m_rec;
    std::unique_ptr<FakeFacilities> m_fac;
    std::unique_ptr<PlayerScreenState> m_state;
    std::unique_ptr<MprisService> m_mpris;
    std::unique_ptr<ScreenSaverInhibitor> m_inhibitor;
    std::unique_ptr<QTemporaryDir> m_prefsDir;
    std::unique_ptr<SettingsPreferenceStore> m_prefs;
    // The desktop's side: its own connections to the private bus.
    QDBusConnection m_desktop{QString()};
    // An empty name gives a connection that isn't connected. cleanup() asks isConnected() to see
    // whether the test opened this one.
    QDBusConnection m_screenSaverBus{QString()};

    // A screen for `request` whose engine has opened and plays.
    void openScreen(const PlayerRequest &request)
    {
        const int engines = m_rec.count();
        // The new screen is built before the assignment destroys the old one, so for a moment both
        // exist; a test that opens several screens goes through that overlap each time.
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(request);
        m_state->begin();
        QTRY_VERIFY(m_rec.count() == engines + 1 && m_rec.last()->opens.size() == 1);
        QCOMPARE(m_state->player(), m_rec.last());
        QTRY_VERIFY(m_rec.last()->isPlaying());
    }

    // A call from the desktop's connection, waited for without blocking this thread (which
    // serves the call).
    QDBusMessage call(const QString &interface, const QString &method,
                      const QVariantList &args = {}, const QString &service = kMprisName)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(service, kMprisPath, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = m_desktop.asyncCall(message, kWait);
        // A timeout gives an empty message, whose type is InvalidMessage, so a comparison with
        // ReplyMessage fails instead of hanging. An error reply is handed back like a normal one,
        // and the caller tells them apart by type.
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, kWait)) {
            return {};
        }
        return pending.reply();
    }

    QVariant property(const QString &interface, const QString &name)
    {
        // Asks over the bus as a widget would. Get wraps its result in a variant, which is taken
        // off below; a failed call is logged and gives an invalid value, which converts to an
        // empty string, false or 0.
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qWarning() << "Get" << name << "failed:" << reply.errorMessage();
            return {};
        }
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    bool nameOwned(const QString &name)
    {
        return m_desktop.interface()->isServiceRegistered(name).value();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "run under dbus-run-session");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // A named connection is separate from sessionBus(), with its own unique name on the bus,
        // so calls from it really travel to the player and back.
        m_desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                  QStringLiteral("desktop-widget"));
        QVERIFY(m_desktop.isConnected());
        ServiceConfig::setOrigin(m_server.origin());
        // "ready" with a playback address lets a screen go straight on to open its source, without
        // a wait for the session's progress.
        m_server.on("POST", "/api/v1/playback/sessions",
                    FixtureResponse::json(R"({"session_id":"d1","status":"ready","progress":100,)"
                                          R"("playback_url":"/media/vod/d.m3u8"})"));
    }

    void init()
    {
        setTimings(quickTimings());
        m_rec.engines.clear();
        m_rec.onMake = nullptr;
        m_rec.install();
        m_fac = std::make_unique<FakeFacilities>();
        // In place before a test opens a screen, since the screen puts itself on the bus through
        // the instance set here.
        m_mpris = std::make_unique<MprisService>(QDBusConnection::sessionBus());
        MprisService::setInstance(m_mpris.get());
        m_prefsDir = std::make_unique<QTemporaryDir>();
        m_prefs = std::make_unique<SettingsPreferenceStore>(m_prefsDir->filePath("prefs.ini"));
        PreferenceStore::setInstance(m_prefs.get());
    }

    void cleanup()
    {
        // The screen goes first, while the wake lock and the media controls it uses are still
        // there to be released. The instances are then unset before their objects are destroyed,
        // so the static pointers never point at a deleted one.
        m_state.reset();
        WakeLock::setInstance(nullptr);
        m_inhibitor.reset();
        // Only for tests that put up a screen saver. Its name must leave the bus, as
        // noScreenSaverServiceIsNoError() starts by checking that nobody owns it.
        if (m_screenSaverBus.isConnected()) {
            m_screenSaverBus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
            m_screenSaverBus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
            // Closed by name, because connectToBus() hands back an existing connection of the same
            // name; the next test gets a new one this way.
            QDBusConnection::disconnectFromBus(QStringLiteral("screen-saver"));
            m_screenSaverBus = QDBusConnection(QString());
        }
        MprisService::setInstance(nullptr);
        m_mpris.reset();
        // The release of the name has to reach the bus daemon before the next test, which would
        // otherwise take this player's name for its own.
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(kMprisName), kWait);
        PreferenceStore::setInstance(nullptr);
        m_prefs.reset();
        m_prefsDir.reset();
        m_fac.reset();
        EngineRecorder::uninstall();
        setTimings(Timings{});
    }

    // --- the media controls ---

    void mediaControlsLiveWhileTheScreenIsOpen()
    {
        QVERIFY(!nameOwned(kMprisName));
        openScreen(seriesRequest(1));
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(kMprisName), kWait);
        QCOMPARE(m_mpris->serviceName(), kMprisName);
        QCOMPARE(property(kRootIface, "Identity").toString(), QStringLiteral("Quillar"));
        QCOMPARE(property(kRootIface, "DesktopEntry").toString(),
                 QStringLiteral("io.github.quillar.Quillar"));
        QCOMPARE(property(kRootIface, "CanRaise").toBool(), true);
        QCOMPARE(property(kPlayerIface, "CanControl").toBool(), true);

        m_state.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(kMprisName), kWait);
        QCOMPARE(m_mpris->serviceName(), QString());
    }

    // The next episode's screen takes over from the one it replaces without the player
    // leaving the bus.
    void aReplacingScreenKeepsTheName()
    {
        openScreen(seriesRequest(0));
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(kMprisName), kWait);
        // The second screen gets its request while the first still exists, so the controls pass
        // from one to the other; begin() isn't called, which leaves it without an engine and the
        // status at "Stopped".
        auto next = std::make_unique<PlayerScreenState>();
        next->setRequest(seriesRequest(1));
        m_state.reset();
        QTRY_COMPARE(toMap(property(kPlayerIface, "Metadata")).value("xesam:title").toString(),
                     QStringLiteral("The Second One"));
        QCOMPARE(property(kPlayerIface, "PlaybackStatus").toString(), QStringLiteral("Stopped"));
        QVERIFY(nameOwned(kMprisName));
        next.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(kMprisName), kWait);
    }

    void anotherInstanceTakesASuffixedName()
    {
        // Takes the plain name first, from a connection of its own, as a second running player
        // would.
        QDBusConnection other =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        QVERIFY(other.registerService(kMprisName));
        openScreen(movieRequest());
        // With process id 4321 the name ends in "quillar.instance4321".
        const QString suffixed = kMprisName + QStringLiteral(".instance") +
                                 QString::number(QCoreApplication::applicationPid());
        QTRY_COMPARE_WITH_TIMEOUT(m_mpris->serviceName(), suffixed, kWait);
        QVERIFY(nameOwned(suffixed));
        QCOMPARE(call(kPlayerIface, "Pause", {}, suffixed).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(!m_rec.last()->isPlaying());
        m_state.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(suffixed), kWait);
        // Given back here, since cleanup() waits for the plain name to be free and would run into
        // its timeout.
        other.unregisterService(kMprisName);
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }

    void playPauseFollowsTheEngine()
    {
        SignalLog log;
        // Connected before the screen opens, so no early announcement is missed. An empty service
        // name accepts the signal from any sender at this path, which spares knowing the player's
        // name.
        QVERIFY(m_desktop.connect(QString(), kMprisPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("PropertiesChanged"), &log,
                                  SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        openScreen(seriesRequest(1));
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(kMprisName), kWait);
        FakePlayerEngine *engine = m_rec.last();
        QCOMPARE(property(kPlayerIface, "PlaybackStatus").toString(), QStringLiteral("Playing"));

        QCOMPARE(call(kPlayerIface, "PlayPause").type(), QDBusMessage::ReplyMessage);
        // One D-Bus call is one toggle of the engine; the status is then checked twice, by asking
        // for it and through the signal, which arrives on its own time and so is waited for.
        QTRY_COMPARE(engine->toggles, 1);
        QVERIFY(!engine->isPlaying());
        QCOMPARE(property(kPlayerIface, "PlaybackStatus").toString(), QStringLiteral("Paused"));
        QTRY_COMPARE(log.lastChange("PlaybackStatus").toString(), QStringLiteral("Paused"));

        QCOMPARE(call(kPlayerIface, "PlayPause").type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(engine->toggles, 2);
        QVERIFY(engine->isPlaying());
        QTRY_COMPARE(log.lastChange("PlaybackStatus").toString(), QStringLiteral("Playing"));

        // Pause, Play and Stop (which pauses and keeps the screen).
        call(kPlayerIface, "Pause");
        QTRY_VERIFY(!engine->isPlaying());
        call(kPlayerIface, "Play");
        QTRY_VERIFY(engine->isPlaying());
        call(kPlayerIface, "Stop");
        QTRY_VERIFY(!engine->isPlaying());
        // "Paused" and not "Stopped", because the engine still has its source; the navigator got
        // no request to leave the screen either.
        QCOMPARE(property(kPlayerIface, "PlaybackStatus").toString(), QStringLiteral("Paused"));
        QVERIFY(m_fac->navigator.popped.isEmpty());

        // Closing the screen: the desktop hears nothing from a player that is gone.
        m_state.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(kMprisName), kWait);
    }

    void metadataDescribesWhatPlays_data()
    {
        QTest::addColumn<PlayerRequest>("request");
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("album"); // absent when empty

        QTest::newRow("episode") << seriesRequest(1)
                                 << QStringLiteral("/io/github/quillar/Quillar/item/102")
                                 << QStringLiteral("The Second One")
                                 << QStringLiteral("Harbour Lights");
        QTest::newRow("movie") << movieRequest()
                               << QStringLiteral("/io/github/quillar/Quillar/item/55")
                               << QStringLiteral("A Quiet Film") << QString();
    }
    void metadataDescribesWhatPlays()
    {
        QFETCH(PlayerRequest, request);
        QFETCH(QString, trackId);
        QFETCH(QString, title);
        QFETCH(QString, album);
        openScreen(request);
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(kMprisName), kWait);
        m_rec.last()->setDuration(1500.5);

        const QVariantMap metadata = toMap(property(kPlayerIface, "Metadata"));
        QCOMPARE(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(), trackId);
        QCOMPARE(metadata.value("xesam:title").toString(), title);
        QCOMPARE(metadata.contains("xesam:album"), !album.isEmpty());
        QCOMPARE(metadata.value("xesam:album").toString(), album);
        QCOMPARE(metadata.value("mpris:artUrl").toString(), kPoster);
        // MPRIS counts in microseconds: 1500.5 s become 1500500000, and 12.25 s below become
        // 12250000.
        QCOMPARE(metadata.value("mpris:length").toLongLong(), qlonglong(1500500000));
        QCOMPARE(property(kPlayerIface, "CanSeek").toBool(), true);

        m_rec.last()->setPosition(12.25);
        QCOMPARE(property(kPlayerIface, "Position").toLongLong(), qlonglong(12250000));
    }

    void nextAndPreviousFollowTheQueue_data()
    {
        QTest::addColumn<PlayerRequest>("request");
        QTest::addColumn<bool>("canGoNext");
        QTest::addColumn<bool>("canGoPrevious");
        QTest::newRow("first episode") << seriesRequest(0) << true << false;
        QTest::newRow("middle episode") << seriesRequest(1) << true << true;
        QTest::newRow("last episode") << seriesRequest(2) << false << true;
        QTest::newRow("movie") << movieRequest() << false << false;
    }
    void nextAndPreviousFollowTheQueue()
    {
        QFETCH(PlayerRequest, request);
        QFETCH(bool, canGoNext);
        QFETCH(bool, canGoPrevious);
        openScreen(request);
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(kMprisName), kWait);
        QCOMPARE(property(kPlayerIface, "CanGoNext").toBool(), canGoNext);
        QCOMPARE(property(kPlayerIface, "CanGoPrevious").toBool(), canGoPrevious);

        // Both methods are called in every row. Without a neighbour the call still gets a normal
        // reply and simply opens nothing. The navigator only records, so the second call is
        // answered from the same episode as the first.
        QCOMPARE(call(kPlayerIface, "Next").type(), QDBusMessage::ReplyMessage);
        QCOMPARE(call(kPlayerIface, "Previous").type(), QDBusMessage::ReplyMessage);
        QList<int> opened;
        for (const FakeNavigator::Entry &entry : std::as_const(m_fac->navigator.replaced)) {
            const auto next = entry.properties.value("request").value<PlayerRequest>();
            QCOMPARE(entry.screen, QStringLiteral("PlayerScreen"));
            // The next screen knows its series and its own title.
            QCOMPARE(next.seriesId, qint64(77));
            QCOMPARE(next.seriesName, QStringLiteral("Harbour Lights"));
            QCOMPARE(next.posterUrl, kPoster);
            QCOMPARE(next.title, next.episodes.at(next.episodeIndex).title);
            opened << next.episodeIndex;
        }
        QList<int> expected;
        if (canGoNext) {
            // Next was called first, so its index is expected first: from episode 1 the list is 2,
            // 0.
            expected << request.episodeIndex + 1;
        }
        if (canGoPrevious) {
            expected << request.episodeIndex - 1;
        }
        QCOMPARE(opened, expected);
    }

    void seekingFromTheDesktop()
    {
        SignalLog log;
        QVERIFY(m_desktop.connect(QString(), kMprisPath, kPlayerIface, QStringLiteral("Seeked"),
                                  &log, SLOT(seeked(qlonglong))));
        openScreen(movieRequest());
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(kMprisName), kWait);
        FakePlayerEngine *engine = m_rec.last();
        engine->setDuration(600);
        engine->setPosition(100);

        call(kPlayerIface, "Seek", {qlonglong(-30000000)});
        // Seek is relative and in microseconds: 100 s less 30 s gives 70 s, which is announced as
        // 70000000.
        QTRY_COMPARE(engine->seeks, QStringList{PlayerEngine::formatSeekTarget(70)});
        QTRY_COMPARE(log.seeks, QList<qlonglong>{70000000});

        // Before the start: from the start.
        call(kPlayerIface, "Seek", {qlonglong(-500000000)});
        // 70 s less 500 s lies before the start, so the target is 0.
        QTRY_COMPARE(engine->seeks.size(), 2);
        QCOMPARE(engine->seeks.last(), PlayerEngine::formatSeekTarget(0));

        // SetPosition is absolute and names the item it is meant for, here the film 55 that is
        // playing.
        const QVariant track = QVariant::fromValue(
            QDBusObjectPath(QStringLiteral("/io/github/quillar/Quillar/item/55")));
        call(kPlayerIface, "SetPosition", {track, qlonglong(250000000)});
        QTRY_COMPARE(engine->seeks.size(), 3);
        QCOMPARE(engine->seeks.last(), PlayerEngine::formatSeekTarget(250));
        // Another item's position, or one past the end, is ignored.
        const QVariant other = QVariant::fromValue(
            QDBusObjectPath(QStringLiteral("/io/github/quillar/Quillar/item/56")));
        call(kPlayerIface, "SetPosition", {other, qlonglong(20000000)});
        call(kPlayerIface, "SetPosition", {track, qlonglong(700000000)});
        // call() has waited for both replies, so the player has dealt with them, and a plain
        // comparison is enough: 700 s lies past the duration of 600 s.
        QCOMPARE(engine->seeks.size(), 3);

        // A jump made elsewhere (the control bar) is announced as well.
        const int announced = static_cast<int>(log.seeks.size());
        // Moves the engine without a seek call. The jump to 400 s is seen from the position alone
        // and announced as the new position, not as the distance.
        engine->setPosition(400);
        QTRY_COMPARE(log.seeks.size(), announced + 1);
        QCOMPARE(log.seeks.last(), qlonglong(400000000));
    }

    // --- keeping the display awake ---

    void theDisplayStaysAwakeWhilePlaying()
    {
        FakeScreenSaver saver;
        m_screenSaverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                         QStringLiteral("screen-saver"));
        // Object first, name second: whoever sees the name on the bus finds the object behind it.
        QVERIFY(m_screenSaverBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(m_screenSaverBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        m_inhibitor = std::make_unique<ScreenSaverInhibitor>(QStringLiteral("Quillar"),
                                                             QDBusConnection::sessionBus());
        WakeLock::setInstance(m_inhibitor.get());

        openScreen(seriesRequest(0));
        QTRY_VERIFY(m_inhibitor->isHeld());
        QCOMPARE(saver.calls, QStringList{"Inhibit Quillar Playing video -> 42"});
        QCOMPARE(saver.active, QSet<uint>{42});

        // Paused: released; playing again: held again.
        m_rec.last()->pause();
        QTRY_COMPARE(saver.active, QSet<uint>{});
        QCOMPARE(saver.calls.last(), QStringLiteral("UnInhibit 42"));
        QVERIFY(!m_inhibitor->isHeld());
        m_rec.last()->play();
        QTRY_COMPARE(saver.active, QSet<uint>{43});

        // At the end of the source: released.
        m_rec.last()->setCompleted(true);
        QTRY_COMPARE(saver.active, QSet<uint>{});
        m_rec.last()->setCompleted(false);
        m_rec.last()->play();
        QTRY_COMPARE(saver.active, QSet<uint>{44});

        // The engine replaced (Retry): released until the new one plays.
        m_rec.onMake = [](FakePlayerEngine *engine, int) {
            // The second engine leaves its open hanging until finishOpen(), which makes the time
            // between the two engines long enough to see that nothing is held in it.
            engine->setOpenBehaviour(FakePlayerEngine::OpenBehaviour::Hang);
        };
        m_state->openSource(QStringLiteral("/media/vod/d.m3u8"));
        QTRY_COMPARE(saver.active, QSet<uint>{});
        QTRY_VERIFY(m_rec.count() == 2 && m_rec.last()->isOpenPending());
        m_rec.last()->finishOpen();
        QTRY_COMPARE(saver.active, QSet<uint>{45});

        // The screen closed while playing: released.
        m_state.reset();
        QTRY_COMPARE(saver.active, QSet<uint>{});
        QCOMPARE(saver.calls.last(), QStringLiteral("UnInhibit 45"));
        QCOMPARE(m_inhibitor->holders(), 0);
    }

    // Released before the service answered: the cookie it then hands out is given back.
    void aReleaseWhileAskingEndsTheInhibition()
    {
        FakeScreenSaver saver;
        m_screenSaverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                         QStringLiteral("screen-saver"));
        QVERIFY(m_screenSaverBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(m_screenSaverBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        m_inhibitor = std::make_unique<ScreenSaverInhibitor>(QStringLiteral("Quillar"),
                                                             QDBusConnection::sessionBus());
        // Used directly, without a screen. No event loop runs between the two calls, so the answer
        // with the cookie can't have come in when release() is called.
        m_inhibitor->acquire(QStringLiteral("Playing video"));
        m_inhibitor->release();
        QVERIFY(m_inhibitor->isRequestPending());
        // The pending request isn't taken back; the inhibitor waits for cookie 42 and ends it at
        // once.
        QTRY_COMPARE(saver.calls,
                     (QStringList{"Inhibit Quillar Playing video -> 42", "UnInhibit 42"}));
        QVERIFY(!m_inhibitor->isHeld());
        QVERIFY(saver.active.isEmpty());
    }

    // Without a screen saver service nothing is held, and nothing is reported.
    void noScreenSaverServiceIsNoError()
    {
        QVERIFY(!nameOwned(QStringLiteral("org.freedesktop.ScreenSaver")));
        m_inhibitor = std::make_unique<ScreenSaverInhibitor>(QStringLiteral("Quillar"),
                                                             QDBusConnection::sessionBus());
        WakeLock::setInstance(m_inhibitor.get());
        // From here a warning of any text fails the test, so an unanswered call to the missing
        // service must stay quiet.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        openScreen(movieRequest());
        // holders() counts who asked, isHeld() tells whether the desktop granted it. So there is
        // one holder although nothing will be held.
        QCOMPARE(m_inhibitor->holders(), 1);
        QTRY_VERIFY(!m_inhibitor->isRequestPending());
        QVERIFY(!m_inhibitor->isHeld());
        QVERIFY(m_state->error().isEmpty());
        m_rec.last()->pause();
        QCOMPARE(m_inhibitor->holders(), 0);
        QVERIFY(!m_inhibitor->isHeld());
    }

    // --- the application suspended ---

    void aSuspendedApplicationPauses_data()
    {
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::addColumn<bool>("pauses");
        // The picture can't be seen when the application is suspended or hidden. Without the focus
        // it may well be in view, so playback goes on.
        QTest::newRow("suspended") << Qt::ApplicationSuspended << true;
        QTest::newRow("hidden") << Qt::ApplicationHidden << true;
        QTest::newRow("inactive (another window has the focus)")
            << Qt::ApplicationInactive << false;
        QTest::newRow("active") << Qt::ApplicationActive << false;
    }
    void aSuspendedApplicationPauses()
    {
        QFETCH(Qt::ApplicationState, state);
        QFETCH(bool, pauses);
        openScreen(movieRequest());
        FakePlayerEngine *engine = m_rec.last();
        const int pausesBefore = engine->pauses;
        // What Qt delivers to the application object when the platform reports a change.
        QApplicationStateChangeEvent event(state);
        // sendEvent() delivers before it returns, so the counts are compared without waiting.
        QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
        QCOMPARE(engine->pauses, pausesBefore + (pauses ? 1 : 0));
        QCOMPARE(engine->isPlaying(), !pauses);

        // A paused engine stays paused and is not asked again.
        if (pauses) {
            QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
            QCOMPARE(engine->pauses, pausesBefore + 1);
        }
    }

    // --- the track languages of a series ---

    void theNextEpisodeOpensWithTheLanguagesChosen()
    {
        openScreen(seriesRequest(0));
        QCOMPARE(m_rec.last()->opens.at(0).languages, PreferredLanguages{});
        m_state->rememberTrackLanguage(QStringLiteral("audio"), QStringLiteral("spa"));
        m_state->rememberTrackLanguage(QStringLiteral("sub"), QStringLiteral("fre"));
        // A track without a language (or one that is no language) changes nothing.
        m_state->rememberTrackLanguage(QStringLiteral("audio"), QStringLiteral("und"));
        // Both refused values must leave "spa" in place, which the open of the second episode
        // shows below.
        m_state->rememberTrackLanguage(QStringLiteral("audio"), QStringLiteral("en,slang=x"));

        // The second episode, as the Next button opens it.
        QCOMPARE(call(kPlayerIface, "Next").type(), QDBusMessage::ReplyMessage);
        // The fake navigator only records the next screen, so the test takes the request from the
        // entry and opens it itself.
        QTRY_COMPARE(m_fac->navigator.replaced.size(), 1);
        const auto second =
            m_fac->navigator.replaced.at(0).properties.value("request").value<PlayerRequest>();
        openScreen(second);
        QCOMPARE(m_rec.last()->opens.at(0).languages,
                 (PreferredLanguages{QStringLiteral("spa"), QStringLiteral("fre")}));
        // The choice stays "auto": the engine's own choice applies the languages.
        QCOMPARE(m_rec.last()->calls.filter(QRegularExpression("^(aid|sid) ")), QStringList{});

        // Kept in the preference store, by series.
        QCOMPARE(m_prefs->value("trackLanguage/77/audio"), std::optional<QString>("spa"));
        // The key is made of the series id and the track type, so it holds for every episode of
        // series 77.
        QCOMPARE(m_prefs->value("trackLanguage/77/sub"), std::optional<QString>("fre"));

        // Another series and a film are not affected.
        PlayerRequest otherSeries = seriesRequest(0);
        otherSeries.seriesId = 78;
        openScreen(otherSeries);
        QCOMPARE(m_rec.last()->opens.at(0).languages, PreferredLanguages{});
        openScreen(movieRequest());
        QCOMPARE(m_rec.last()->opens.at(0).languages, PreferredLanguages{});
        m_state->rememberTrackLanguage(QStringLiteral("audio"), QStringLiteral("ger"));
        // No value at all, neither under the series id 0 of a film nor under its own id 55.
        QCOMPARE(m_prefs->value("trackLanguage/0/audio"), std::nullopt);
        QCOMPARE(m_prefs->value("trackLanguage/55/audio"), std::nullopt);
    }

    void aTrackChosenInTheMenusIsRemembered()
    {
        openScreen(seriesRequest(0));
        FakePlayerEngine *engine = m_rec.last();
        // The order of the values is id, type, title and language, then two flags.
        engine->setTracks({{"1", "audio", "Main", "eng", true, false},
                           {"2", "audio", "Dub", "ita", false, false},
                           {"3", "sub", "", "por", false, false}});
        // Opens the menu anew, finds the row by its label and passes its index to choose(), as a
        // click on the row would. Looking for the label keeps the test free of row numbers, which
        // shift with a row such as "Off".
        const auto choose = [this](bool audio, const QString &label) {
            m_state->openTracks(audio);
            TrackMenu *menu = m_state->trackMenu();
            QVERIFY(menu != nullptr);
            const QList<TrackMenu::Row> rows = menu->rows();
            const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const TrackMenu::Row &r) {
                return r.label == label;
            });
            QVERIFY2(row != rows.cend(), qPrintable(label));
            menu->choose(static_cast<int>(row - rows.cbegin()));
        };
        // The label is the title and the language joined by a dot; a track without a title, like
        // the subtitle below, shows its language alone.
        choose(true, QStringLiteral("Dub \u00b7 ita"));
        choose(false, QStringLiteral("por"));
        QCOMPARE(m_prefs->value("trackLanguage/77/audio"), std::optional<QString>("ita"));
        QCOMPARE(m_prefs->value("trackLanguage/77/sub"), std::optional<QString>("por"));
        // "Off" has no language and leaves the remembered audio language as it was.
        choose(true, QStringLiteral("Off"));
        QCOMPARE(m_prefs->value("trackLanguage/77/audio"), std::optional<QString>("ita"));
    }
};

QTEST_MAIN(DesktopIntegrationTest)
#include "tst_desktop_integration.moc"
