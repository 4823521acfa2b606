// The player's track menus, verified audio switch and control logic with scriptable engines and a
// scripted service on loopback: language names and track labels, the audio menu's current id
// before and after a choice, the subtitle menu's order and actions, a switch that is never
// confirmed, a second choice while verifying, a switch cut short by a new engine, and the
// shortcuts, volume steps and position texts of the control set.
#include "HttpFixture.h"
#include "platform/MessageQueue.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "playback/PlayerControlsState.h"
#include "playback/TrackLanguage.h"
#include "PlayerTestSupport.h"
#include "service/MediaRelay.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "TrackTestSupport.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {

// startMovie() answers a POST to this path with a ready session, while noEngineNoMenu() leaves it
// unanswered. That difference decides whether an engine ever comes up.
const QString kSessions = QStringLiteral("/api/v1/playback/sessions");

// Counts how often a message text came up on the snack bar.
class MessageCounter : public QObject
{
public:
    // The counter must exist before the action under test, since it sees changes of the current
    // message and not messages already up. Passing this as the connection's context drops the
    // lambda together with the counter, which lives on a test's stack while the queue lives on.
    explicit MessageCounter(QString text) : m_text(std::move(text))
    {
        connect(MessageQueue::instance(), &MessageQueue::currentChanged, this, [this] {
            if (MessageQueue::instance()->current() == m_text) {
                // The text is compared on each change, so other messages, or the bar becoming
                // empty, leave the count alone.
                ++count;
            }
        });
    }
    int count = 0;

private:
    QString m_text;
};

} // namespace

// Qt Test runs initTestCase() once, then wraps each test function, and each data row of one, in
// init() and cleanup(). The server, the temporary directory and the sign-in last for the whole
// run, while the facilities and the screen state are fresh per test. m_state is declared last, so
// it is also destroyed first, ahead of the fakes it works with.
class TrackMenusTest : public QObject
{
    Q_OBJECT

    HttpFixture m_server;
    // Keeps the fake engines in the order they were made. Tests use count() and last() to tell a
    // replacement engine from the first one.
    EngineRecorder m_rec;
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsPreferenceStore> m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<FakeFacilities> m_fac;
    // A member rather than a local, so that cleanup() can destroy it even when a failed check
    // leaves the test function early.
    std::unique_ptr<PlayerScreenState> m_state;

    // A movie whose session is ready at once with `subtitles` (a JSON array), on a fake engine
    // listing `tracks`.
    FakePlayerEngine *startMovie(const QList<PlayerTrack> &tracks, const QJsonArray &subtitles = {})
    {
        // The status is "ready" from the first answer, so one scripted reply is enough to get from
        // begin() to a playing engine.
        const QJsonObject reply{{"session_id", "s"},
                                {"status", "ready"},
                                {"playback_url", "/media/vod/a/progressive.mkv"},
                                {"subtitles", subtitles}};
        m_server.on("POST", kSessions,
                    FixtureResponse::json(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        // The list is captured by value because the hook runs after this function's arguments may
        // be gone. It also stays installed for engines made later, which is why the replacements
        // in sheetOutlivesItsEngine() list the same tracks.
        m_rec.onMake = [tracks](FakePlayerEngine *engine, int) { engine->setTracks(tracks); };
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(PlayerRequest::movie(7));
        m_state->begin();
        // Waits for both conditions: an engine that has been made need not yet be the one the
        // screen state hands out as its player.
        if (!QTest::qWaitFor([this] { return m_rec.count() == 1 && m_state->player(); })) {
            // QVERIFY expands to a plain return and so cannot be used in a function with a result.
            // A timeout is reported as null instead, and callers check it with QVERIFY(engine).
            return nullptr;
        }
        return m_rec.last();
    }
    // Ids are unique per kind of track only: video, audio and subtitle all have a "1" here, so a
    // menu that mixed up the kinds would show it in its rows. "eng" and "ENG" differ in case to
    // check that both are named English.
    static QList<PlayerTrack> twoAudioTracks()
    {
        return {track("video", "1"), track("audio", "1", "", "eng"),
                track("audio", "2", "Commentary", "ENG"), track("sub", "1", "", "en")};
    }
    // Hands back whatever sheet is open after the call. The pointer is good until a row is chosen
    // or the sheet is closed, so tests call this again after a choice.
    TrackMenu *openAudio()
    {
        m_state->openTracks(true);
        return m_state->trackMenu();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_prefs = std::make_unique<SettingsPreferenceStore>(m_dir.filePath("prefs.ini"));
        // Storage has to be in place before accept() below, which signs in with a token. The
        // secrets go to memory and the preferences to the temporary directory, so a run leaves the
        // user's own settings alone.
        Session::instance()->setStorage(m_prefs.get(), &m_secrets);
        ServiceConfig::setOrigin(m_server.origin());
        // accept() is a coroutine. waitFor() spins an event loop until it has finished, so the
        // check after it sees the final state.
        QCoro::waitFor(Session::instance()->accept(QJsonObject{{"token", "secret-token"}}));
        QVERIFY(Session::instance()->signedIn());
    }

    void init()
    {
        // Starting from quickTimings() each time undoes what the previous test changed, such as
        // the 20 ms verify interval or the 60 s auto-hide.
        Timings t = quickTimings();
        t.audioVerifyInterval = 2ms;
        t.messageDuration = 1ms; // a message shown twice would come up twice at once
        setTimings(t);
        // startMovie() waits for a count of exactly 1, so engines left from an earlier test would
        // make it time out.
        m_rec.engines.clear();
        m_rec.onMake = nullptr;
        m_rec.install();
        m_fac = std::make_unique<FakeFacilities>();
    }

    void cleanup()
    {
        // The screen state goes first, while the server, the facilities and the engine factory it
        // may still use are in place. Reversing the order would let it run on after its
        // surroundings are gone.
        m_state.reset();
        m_server.reset();
        m_fac.reset();
        EngineRecorder::uninstall();
    }

    void languageNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // Known codes are matched whatever their case, in two-letter and three-letter form,
        // including both variants for French and German. "und" and the empty code give no name. A
        // code outside the table comes back unchanged with its case kept, as "Xyz" shows.
        const QList<QPair<QStringList, QString>> table{
            {{"en", "eng", "EN", "Eng"}, "English"},
            {{"hi", "hin"}, "Hindi"},
            {{"bn", "ben"}, "Bengali"},
            {{"ta", "tam"}, "Tamil"},
            {{"te", "tel"}, "Telugu"},
            {{"ml", "mal"}, "Malayalam"},
            {{"fr", "fre", "fra", "FRA"}, "French"},
            {{"es", "spa"}, "Spanish"},
            {{"de", "ger", "deu"}, "German"},
            {{"ja", "jpn"}, "Japanese"},
            {{"ko", "kor", "KOR"}, "Korean"},
            {{"und", "UND", ""}, ""},
            {{"pt-BR"}, "pt-BR"},
            {{"Xyz"}, "Xyz"},
        };
        for (const auto &[codes, name] : table) {
            for (const QString &code : codes) {
                // The code doubles as the row's name in the test output, so the empty code needs a
                // readable substitute.
                QTest::newRow(qPrintable(code.isEmpty() ? QStringLiteral("(empty)") : code))
                    << code << name;
            }
        }
        QTest::newRow("(null)") << QString() << QString();
    }
    void languageNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(trackLanguageName(code), name);
        QCOMPARE(trackLanguageName(code).isEmpty(), name.isEmpty());
    }

    // A label joins the title and the language name with a dot when both exist, and uses the one
    // that exists otherwise. With neither, it falls back to "Track" and the id: id "3" with no
    // title and "und" has no language name, so it becomes "Track 3". An unknown code counts as a
    // name, so "pt-BR" is shown rather than "Track 4".
    void labels_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("label");
        QTest::newRow("title and code") << "2"
                                        << "Commentary"
                                        << "ENG"
                                        << "Commentary · English";
        QTest::newRow("no title, und") << "3"
                                       << ""
                                       << "und"
                                       << "Track 3";
        QTest::newRow("no title, unknown code") << "4"
                                                << ""
                                                << "pt-BR"
                                                << "pt-BR";
        QTest::newRow("title only") << "5"
                                    << "Director"
                                    << ""
                                    << "Director";
        QTest::newRow("nothing") << "6"
                                 << ""
                                 << ""
                                 << "Track 6";
        QTest::newRow("title and und") << "7"
                                       << "Signs"
                                       << "und"
                                       << "Signs";
    }
    void labels()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, lang);
        QFETCH(QString, label);
        QCOMPARE(trackLabel(id, title, lang), label);
    }

    // The audio menu marks the engine's own track before any choice, and the chosen one after.
    void audioMenuCurrentId()
    {
        FakePlayerEngine *engine = startMovie(twoAudioTracks());
        QVERIFY(engine);
        // Sets what the fake reports as its current track without recording an "aid" call, so the
        // calls list holds just what the player asked for.
        engine->setAudioId(QStringLiteral("2")); // the engine picked the commentary itself
        TrackMenu *menu = openAudio();
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("Audio tracks"));
        // The video and subtitle tracks are left out. Track 1 has no title and shows its language
        // alone.
        QCOMPARE(rowLabels(menu), QStringList({"Off", "English", "Commentary · English"}));
        QCOMPARE(checked(menu), QStringList({"Commentary · English"}));
        QCOMPARE(m_state->tracks()->initialAudioId(), QStringLiteral("2"));

        // Choosing closes the sheet first, then switches.
        QSignalSpy menuChanges(m_state.get(), &PlayerScreenState::trackMenuChanged);
        menu->choose(rowOf(menu, "English"));
        QCOMPARE(m_state->trackMenu(), nullptr);
        QCOMPARE(menuChanges.count(), 1);
        // The sheet is gone as soon as choose() returns, but the switch goes on until the engine
        // reports the new id. Hence the polling here and the plain comparison above.
        QTRY_VERIFY(!m_state->tracks()->isAudioBusy());
        QVERIFY(engine->calls.contains("aid 1"));

        menu = openAudio();
        QCOMPARE(checked(menu), QStringList({"English"}));
        // The initial id records what the engine had picked before the first choice, so switching
        // to track 1 must not overwrite it.
        QCOMPARE(m_state->tracks()->initialAudioId(), QStringLiteral("2"));

        // The open sheet follows the engine's lists; a track that left stays offered.
        engine->setTracks({track("audio", "1", "", "eng"), track("audio", "3", "", "und")});
        QCOMPARE(rowLabels(menu),
                 QStringList({"Off", "English", "Commentary · English", "Track 3"}));
        menu->close();
        QCOMPARE(m_state->trackMenu(), nullptr);
    }

    // Before any choice, with the engine still on "auto", nothing is marked; "Off" is offered,
    // "Automatic" never.
    void audioMenuWithoutEngineChoice()
    {
        FakePlayerEngine *engine = startMovie(twoAudioTracks());
        QVERIFY(engine);
        QCOMPARE(engine->audioId(), QStringLiteral("auto"));
        TrackMenu *menu = openAudio();
        QVERIFY(!rowLabels(menu).contains("Automatic"));
        QCOMPARE(checked(menu), QStringList());
        menu->choose(rowOf(menu, "Off"));
        QTRY_VERIFY(!m_state->tracks()->isAudioBusy());
        // Off is sent to the engine as the id "no". Comparing the whole filtered list also proves
        // that nothing else was tried first.
        QCOMPARE(engine->calls.filter("aid"), QStringList({"aid no"}));
        QCOMPARE(checked(openAudio()), QStringList({"Off"}));
    }

    void subtitleMenu()
    {
        FakePlayerEngine *engine =
            startMovie({track("audio", "1", "", "eng"), track("sub", "1", "", "en"),
                        track("sub", "2", "Signs", "und")},
                       QJsonArray{QJsonObject{{"url", "/media/vod/a/en.vtt"},
                                              {"label", "English CC"},
                                              {"language", "en"}},
                                  QJsonObject{{"url", "/media/vod/a/fr.vtt"}, {"language", "fr"}},
                                  QJsonObject{{"url", "https://cdn.example/x.vtt"}}});
        QVERIFY(engine);
        m_state->openTracks(false);
        TrackMenu *menu = m_state->trackMenu();
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("Subtitles"));
        QCOMPARE(rowLabels(menu), QStringList({"Automatic", "Off", "English", "Signs", "English CC",
                                               "fr", "External subtitle"}));
        QCOMPARE(checked(menu), QStringList({"Automatic"}));
        const QVariantList rows = menu->rowsForQml();
        // Row 2 is the engine's "English" and row 4 the service's "English CC". The icon tells the
        // two sources apart.
        QCOMPARE(rows.at(2).toMap().value("icon").toString(), QStringLiteral("closed_caption"));
        QCOMPARE(rows.at(4).toMap().value("icon").toString(), QString());

        // An engine row selects it by id.
        menu->choose(rowOf(menu, "Signs"));
        QCOMPARE(m_state->trackMenu(), nullptr);
        QCOMPARE(engine->calls.filter("sid"), QStringList({"sid 2"}));
        m_state->openTracks(false);
        menu = m_state->trackMenu();
        QCOMPARE(checked(menu), QStringList({"Signs"}));

        // An external row adds the absolute address through the relay; no row is marked then.
        menu->choose(rowOf(menu, "fr"));
        const QStringList added = engine->calls.filter("sub-add ");
        QCOMPARE(added.size(), 1);
        // What follows the "sub-add " prefix is a relay address, not the media address. targetOf()
        // turns it back, which shows that the relative "/media/vod/a/fr.vtt" was completed with
        // the server's origin.
        const QUrl relayed(added.first().mid(QStringLiteral("sub-add ").size()));
        QCOMPARE(MediaRelay::targetOf(relayed).toString(),
                 m_server.origin().toString() + "/media/vod/a/fr.vtt");
        m_state->openTracks(false);
        QCOMPARE(checked(m_state->trackMenu()), QStringList());
    }

    // The sheet stays open when a new engine replaces its own, keeps its lists and leaves the new
    // engine's subtitles alone; an audio row switches the current engine.
    void sheetOutlivesItsEngine()
    {
        FakePlayerEngine *first = startMovie(twoAudioTracks());
        QVERIFY(first);
        m_state->openTracks(false);
        // QPointer becomes null when the sheet is deleted, so the check after the engine change
        // can tell a surviving sheet from a dangling pointer.
        QPointer<TrackMenu> subtitles = m_state->trackMenu();
        // Opening the same address again is enough to get a new engine. The wait needs both the
        // count and the player, because the old player may still be current when the second engine
        // is made.
        m_state->openSource(m_state->playbackUrl());
        QTRY_VERIFY(m_rec.count() == 2 && m_state->player() == m_rec.last());
        QVERIFY(subtitles);
        QCOMPARE(m_state->trackMenu(), subtitles.data());
        QCOMPARE(rowLabels(subtitles), QStringList({"Automatic", "Off", "English"}));
        subtitles->choose(rowOf(subtitles, "English"));
        // Subtitle track 1 exists on the new engine too, so an "sid" call would have been
        // possible. The empty list shows that the sheet did not pass its choice on to an engine it
        // was not opened for.
        QVERIFY(m_rec.last()->calls.filter("sid").isEmpty());

        m_state->openTracks(true);
        QPointer<TrackMenu> audio = m_state->trackMenu();
        m_state->openSource(m_state->playbackUrl());
        QTRY_VERIFY(m_rec.count() == 3 && m_state->player() == m_rec.last());
        QVERIFY(audio);
        // Unlike the subtitle row, this choice goes to the third engine, which was made after the
        // sheet opened.
        audio->choose(rowOf(audio, "Commentary · English"));
        QTRY_VERIFY(!m_state->tracks()->isAudioBusy());
        QCOMPARE(m_rec.last()->calls.filter("aid"), QStringList({"aid 2"}));
    }

    void switchNeverConfirmed()
    {
        FakePlayerEngine *engine = startMovie(twoAudioTracks());
        QVERIFY(engine);
        engine->setAudioId(QStringLiteral("1"));
        // The fake goes on recording "aid" calls, but its reported id stays at "1". Verification
        // therefore never sees the requested track and has to give up.
        engine->setAudioConfirms(false);
        MessageCounter messages(PlayerTracks::kAudioFailed);
        TrackMenu *menu = openAudio();
        menu->choose(rowOf(menu, "Commentary · English"));
        // Checked before any event loop runs, so busy must be set within choose() itself.
        QVERIFY(m_state->tracks()->isAudioBusy());
        QTRY_VERIFY(!m_state->tracks()->isAudioBusy());
        // Chosen, then the previous choice ("auto": nothing had been chosen) restored.
        QCOMPARE(engine->calls.filter("aid"), QStringList({"aid 2", "aid auto"}));
        // The message may come up after busy has cleared, so it is waited for rather than read
        // once.
        QTRY_COMPARE(messages.count, 1);
        QTest::qWait(50); // a second message would follow at once
        QCOMPARE(messages.count, 1);
        QCOMPARE(checked(openAudio()), QStringList({"English"})); // the engine's own again
    }

    void secondChoiceWhileVerifyingIgnored()
    {
        FakePlayerEngine *engine = startMovie(twoAudioTracks());
        QVERIFY(engine);
        engine->setAudioId(QStringLiteral("1"));
        engine->setAudioConfirms(false);
        Timings t = timings();
        // At the usual 2 ms the attempts could run out before the late confirmation. The longer
        // interval must be set before the choice, and init() puts the quick one back for the next
        // test.
        t.audioVerifyInterval = 20ms;
        setTimings(t);
        MessageCounter messages(PlayerTracks::kAudioFailed);
        TrackMenu *menu = openAudio();
        menu->choose(rowOf(menu, "Commentary · English"));
        QVERIFY(m_state->tracks()->isAudioBusy());
        // The sheet can still be opened during a switch. It is the choice that is ignored: had
        // "Off" gone through, the list below would also hold "aid no".
        menu = openAudio();
        menu->choose(rowOf(menu, "Off"));
        QCOMPARE(engine->calls.filter("aid"), QStringList({"aid 2"}));
        engine->setAudioId(QStringLiteral("2")); // the engine takes the first choice
        QTRY_VERIFY(!m_state->tracks()->isAudioBusy());
        // A confirmed switch restores nothing, so "aid 2" is still the one call and the failure
        // message stays away.
        QCOMPARE(engine->calls.filter("aid"), QStringList({"aid 2"}));
        QCOMPARE(messages.count, 0);
        QCOMPARE(checked(openAudio()), QStringList({"Commentary · English"}));
    }

    void switchEndsSilentlyWhenEngineReplaced()
    {
        FakePlayerEngine *engine = startMovie(twoAudioTracks());
        QVERIFY(engine);
        engine->setAudioId(QStringLiteral("1"));
        engine->setAudioConfirms(false);
        Timings t = timings();
        t.audioVerifyInterval = 20ms;
        setTimings(t);
        MessageCounter messages(PlayerTracks::kAudioFailed);
        TrackMenu *menu = openAudio();
        menu->choose(rowOf(menu, "Commentary · English"));
        QVERIFY(m_state->tracks()->isAudioBusy());
        // The old engine's release is held open, so the switch has to end because the engine was
        // replaced, not because its release finished.
        engine->setReleaseHangs(true);
        m_state->openSource(m_state->playbackUrl());
        QTRY_VERIFY(!m_state->tracks()->isAudioBusy());
        QCOMPARE(engine->calls.filter("aid"), QStringList({"aid 2"})); // nothing restored
        // Gives a late failure message time to come up; an immediate check would pass even if one
        // were on its way.
        QTest::qWait(50);
        QCOMPARE(messages.count, 0);
        // Lets the held release complete before cleanup() destroys the screen state.
        engine->finishRelease();
    }

    void noEngineNoMenu()
    {
        // The session request gets no answer, so the screen state stays without an engine for the
        // whole test.
        m_server.on("POST", kSessions, FixtureResponse::silent());
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(PlayerRequest::movie(7));
        m_state->begin();
        m_state->openTracks(true);
        QCOMPARE(m_state->trackMenu(), nullptr);
        // Calls the switch directly, past the menu. Without an engine it must still finish, or
        // waitFor() would block, and must not leave busy set.
        QCoro::waitFor(m_state->tracks()->setAudio(QStringLiteral("1")));
        QVERIFY(!m_state->tracks()->isAudioBusy());
    }

    // --- the control set ---

    void shortcuts_data()
    {
        // The arrow keys move by 10 s and pass the target on without limiting it: 4 - 10 gives -6,
        // and 38 + 10 gives 48 although the duration is 40. An empty calls list also marks the key
        // as no shortcut, which shortcuts() reads as the expected result of key().
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("position");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("space") << int(Qt::Key_Space) << 30.0 << QStringList{"togglePause"};
        QTest::newRow("left") << int(Qt::Key_Left) << 30.0 << QStringList{"seek 20.0000"};
        QTest::newRow("left in the first 10 s")
            << int(Qt::Key_Left) << 4.0 << QStringList{"seek -6.0000"};
        QTest::newRow("right past the end")
            << int(Qt::Key_Right) << 38.0 << QStringList{"seek 48.0000"};
        QTest::newRow("up is not a shortcut") << int(Qt::Key_Up) << 30.0 << QStringList{};
        QTest::newRow("m is not a shortcut") << int(Qt::Key_M) << 30.0 << QStringList{};
        QTest::newRow("return is not a shortcut") << int(Qt::Key_Return) << 30.0 << QStringList{};
    }
    void shortcuts()
    {
        QFETCH(int, key);
        QFETCH(double, position);
        QFETCH(QStringList, calls);
        // Declared before the controls, so it outlives them when the function ends.
        FakePlayerEngine engine;
        engine.setDuration(40);
        engine.setPosition(position);
        PlayerControlsState controls;
        controls.key(key); // no engine yet: nothing happens
        QVERIFY(engine.calls.isEmpty());
        controls.setEngine(&engine);
        // Every key, a shortcut or not, shows the hidden controls for their time.
        controls.pointerLeft();
        QVERIFY(!controls.isShown());
        QCOMPARE(controls.key(key), !calls.isEmpty());
        QCOMPARE(engine.calls, calls);
        QVERIFY(controls.isShown());
        QVERIFY(controls.isAutoHidePending());
    }

    void fullScreenKeys()
    {
        PlayerScreenState screen;
        PlayerControlsState controls;
        controls.setScreen(&screen);
        QVERIFY(controls.key(Qt::Key_F));
        QTRY_COMPARE(m_fac->fullScreenRequests(true), 1);
        // The test sets the window state by hand. F reads it to pick the direction: off asks for
        // full screen, on asks to leave it.
        m_fac->window.fullScreen = true;
        QVERIFY(controls.key(Qt::Key_F));
        QTRY_COMPARE(m_fac->fullScreenRequests(false), 1);
        // Set again so that Escape starts from full screen whatever the previous request did to
        // the fake window.
        m_fac->window.fullScreen = true;
        QVERIFY(controls.key(Qt::Key_Escape));
        QTRY_COMPARE(m_fac->fullScreenRequests(false), 2);
        m_fac->window.fullScreen = false;
        // Escape counts as handled even outside full screen, although it then requests nothing.
        // The short wait gives an unwanted request time to show up in the count.
        QVERIFY(controls.key(Qt::Key_Escape));
        QTest::qWait(20);
        QCOMPARE(m_fac->fullScreenRequests(false), 2); // not in full screen: nothing to leave
    }

    void volumeSteps()
    {
        FakePlayerEngine engine;
        engine.setVolume(50);
        PlayerControlsState controls;
        controls.setEngine(&engine);
        // One wheel notch is 120 units and changes the volume by 5, so 50 goes to 55, and -240
        // takes two steps down to 45.
        controls.wheel(120);
        QCOMPARE(engine.volume(), 55.0);
        controls.wheel(-240);
        QCOMPARE(engine.volume(), 45.0);
        controls.wheel(60); // half a notch waits for the other half
        QCOMPARE(engine.volume(), 45.0);
        controls.wheel(60);
        QCOMPARE(engine.volume(), 50.0);
        controls.dragStarted(300);
        // The position is absolute and measured from where the drag started, at volume 50. Two
        // steps up give 60, and one step below the start gives 45, which is 5 under the starting
        // volume and not 5 under the last one.
        controls.dragMoved(300 - 2 * PlayerControlsState::kDragStep); // up raises
        QCOMPARE(engine.volume(), 60.0);
        controls.dragMoved(300 + PlayerControlsState::kDragStep); // down lowers
        QCOMPARE(engine.volume(), 45.0);
        // Thirty notches would add 150, far beyond the range, so this shows the volume stopping at
        // 100. The loop below does the same at 0.
        for (int i = 0; i < 30; ++i) {
            controls.wheel(120);
        }
        QCOMPARE(engine.volume(), 100.0);
        for (int i = 0; i < 30; ++i) {
            controls.wheel(-120);
        }
        QCOMPARE(engine.volume(), 0.0);
        controls.toggleMute();
        QVERIFY(engine.isMuted());
    }

    void times_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Fractions are cut, not rounded (9.7 gives 0:09), and negative times count as zero. Hours
        // appear only when needed: 754 is 12 * 60 + 34, and 3723 is 3600 + 2 * 60 + 3.
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("under a minute") << 9.7 << "0:09";
        QTest::newRow("minutes") << 754.0 << "12:34";
        QTest::newRow("hours") << 3723.0 << "1:02:03";
        QTest::newRow("negative") << -3.0 << "0:00";
    }
    void times()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(PlayerControlsState::timeText(seconds), text);
    }

    void positionTextFollowsTheEngine()
    {
        FakePlayerEngine engine;
        PlayerControlsState controls;
        controls.setEngine(&engine);
        QSignalSpy spy(&controls, &PlayerControlsState::positionTextChanged);
        engine.setDuration(100);
        engine.setPosition(65);
        QCOMPARE(controls.positionText(), QStringLiteral("1:05 / 1:40"));
        // One change for the duration, "0:00 / 1:40", and one for the position, "1:05 / 1:40".
        QCOMPARE(spy.count(), 2);
    }

    // Playback moves the position with every video frame. The seek bar follows at most once per
    // refresh time while the controls show (the last value still lands), not at all while they
    // are hidden, and catches up the moment they show; the position text changes only with its
    // text.
    void seekBarFollowsTheEngineSparingly()
    {
        Timings t = timings();
        t.seekBarRefresh = 100ms;
        // Long enough that the controls cannot hide by themselves in the middle of the test. Both
        // times are set before the controls are built.
        t.controlsAutoHide = 60s;
        setTimings(t);
        FakePlayerEngine engine;
        PlayerControlsState controls;
        controls.setEngine(&engine);
        // The timer is found by its object name, so renaming it in the controls breaks this test.
        auto *refresh = controls.findChild<QTimer *>(QStringLiteral("seek-bar-refresh"));
        QVERIFY(refresh != nullptr);
        // Comes before the spies, so the text change caused by the duration is not in their
        // counts.
        engine.setDuration(100);
        QSignalSpy bar(&controls, &PlayerControlsState::seekBarChanged);
        QSignalSpy text(&controls, &PlayerControlsState::positionTextChanged);

        // Hidden: a second of frames and a longer range read ahead leave the bar where it was.
        for (int frame = 1; frame <= 30; ++frame) {
            // The position runs from just over 10 to exactly 11, so the text changes twice in
            // thirty frames. It follows the engine even while the controls are hidden, unlike the
            // bar.
            engine.setPosition(10 + frame / 30.0);
        }
        engine.setCacheEnd(40);
        QCOMPARE(bar.count(), 0);
        QCOMPARE(controls.seekBarPosition(), 0.0);
        QCOMPARE(controls.seekBarBuffered(), 0.0);
        QCOMPARE(controls.positionText(), QStringLiteral("0:11 / 1:40"));
        QCOMPARE(text.count(), 2); // "0:10", then "0:11"

        // Shown: at once, the engine's values.
        controls.start();
        QCOMPARE(bar.count(), 1);
        QCOMPARE(controls.seekBarPosition(), 11.0);
        QCOMPARE(controls.seekBarBuffered(), 40.0);

        // Another second of frames straight after: one more move, with the last position.
        for (int frame = 1; frame <= 30; ++frame) {
            // No event loop runs inside this loop, so the refresh timer cannot fire and the bar
            // count is still 1 right after it. The pending move then lands with 12, the last of
            // the thirty values.
            engine.setPosition(11 + frame / 30.0);
        }
        QCOMPARE(bar.count(), 1);
        QTRY_COMPARE(controls.seekBarPosition(), 12.0);
        QCOMPARE(bar.count(), 2);

        // After a quiet refresh time, a change shows at once (a seek while paused).
        QTRY_VERIFY(!refresh->isActive());
        engine.setPosition(50);
        QCOMPARE(controls.seekBarPosition(), 50.0);
        QCOMPARE(bar.count(), 3);

        // Hidden again: frozen; shown: caught up.
        controls.pointerLeft();
        // Again lets the refresh started by the jump to 50 run out, so the later move to 60 can
        // come only from showing the controls.
        QTRY_VERIFY(!refresh->isActive());
        engine.setPosition(60);
        QCOMPARE(controls.seekBarPosition(), 50.0);
        controls.pointerMoved();
        QCOMPARE(controls.seekBarPosition(), 60.0);
        QCOMPARE(bar.count(), 4);
        QCOMPARE(text.count(), 5); // "0:12", "0:50", "1:00"
    }

    void autoHide()
    {
        Timings t = timings();
        t.controlsAutoHide = 30ms;
        setTimings(t);
        PlayerControlsState controls;
        QVERIFY(!controls.isShown());
        controls.start();
        QVERIFY(controls.isShown());
        QTRY_VERIFY(!controls.isShown());
        controls.pointerMoved();
        QVERIFY(controls.isShown());
        QVERIFY(controls.isAutoHidePending());
        controls.pointerLeft();
        QVERIFY(!controls.isShown());
        QVERIFY(!controls.isAutoHidePending());
        // A pointer that stands still is no movement.
        controls.pointerAt(5, 5);
        QVERIFY(controls.isShown());
        QTRY_VERIFY(!controls.isShown());
        controls.pointerAt(5, 5);
        QVERIFY(!controls.isShown());
        controls.pointerAt(6, 5);
        QVERIFY(controls.isShown());
        // In full screen the pointer hides with the controls.
        controls.pointerLeft();
        // The controls are hidden already, so entering full screen is enough to hide the pointer
        // too; no further pointer event is needed.
        DesktopFullscreen::instance()->set(true);
        QVERIFY(controls.isPointerHidden());
        controls.pointerMoved();
        QVERIFY(!controls.isPointerHidden());
        // The instance is shared by the whole process, so full screen is switched off again.
        DesktopFullscreen::instance()->set(false);
    }
};

// Supplies main() with an application object and runs the class. The include after it is needed
// because a Q_OBJECT class defined in a .cpp file gets its meta-object code, and so its test
// slots, from the generated .moc file.
QTEST_MAIN(TrackMenusTest)
#include "tst_trackmenus.moc"
