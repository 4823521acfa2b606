// The player's control set and track sheet in a real window under Xvfb, with scriptable engines
// and sessions of the local service: the controls hide after the auto-hide time and come back on
// movement, the bar's order, names and greyed episode buttons, the shortcuts through real key
// events, the wheel over the video, the subtitles moving above the bar, and the sheet.
#include "mpv/MpvEngine.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "playback/PlayerControlsState.h"
#include "PlayerTestSupport.h"
#include "service/Api.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "TestGraphics.h"
#include "TestService.h"
#include "TrackTestSupport.h"
#include "ViewHarness.h"

#include <QAccessible>
#include <QCoro/QCoroTask>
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
// Only hideAndReturnOnMovement() uses this. The other tests keep the hour that init() sets, so
// their bar cannot vanish in the middle of a check.
constexpr auto kAutoHide = 300ms;
} // namespace

// Each test gets a recorder and facilities from init(), then calls show(), which loads the player
// screen and returns once a single fake engine has had a single open. From there the test sends
// input to the window and checks two sides: what the engine or the navigator recorded, and what
// the QML items, found by object name, display. The signed-in session and the episode queue are
// made once, in initTestCase(), and shared by the tests.
class ControlsUiTest : public QObject
{
    Q_OBJECT

    EngineRecorder m_rec;
    // Declared before m_prefs, so it is destroyed after it: the directory holding prefs.ini is
    // still there when the store goes.
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsPreferenceStore> m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<FakeFacilities> m_fac;
    std::unique_ptr<QQuickView> m_view;
    // Filled once from the service and only read afterwards. It holds at least three episodes, so
    // that the first, a middle and the last one are different.
    EpisodeQueue m_queue;

    // Opens the player for one request and leaves it ready for input: window exposed, engine
    // opened, pointer over the picture and bar fully drawn. Anything that must affect the open,
    // such as timings or the recorder's onMake hook, has to be set before this call.
    void show(const PlayerRequest &request)
    {
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The root item follows the window's 960 by 540, which the fixed pointer positions and the
        // sheet's expected height depend on.
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(960, 540);
        // Must come before setSource(), which creates the root object with these values already in
        // place.
        m_view->setInitialProperties({{"request", QVariant::fromValue(request)}});
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillar/PlayerScreen.qml")));
        QVERIFY2(m_view->status() == QQuickView::Ready,
                 qPrintable(m_view->errors().isEmpty() ? QString()
                                                       : m_view->errors().first().toString()));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // Key events reach an item only through the active window's focus, which the shortcut test
        // waits for.
        m_view->requestActivate();
        // Engine and open arrive through the event loop, hence the retry. Exactly one of each
        // means that m_rec.last() is the engine this window plays with.
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        QTRY_VERIFY(item("player-controls")->isVisible());
        // The pointer comes over the picture (wherever the last window left it).
        QTest::mouseMove(m_view.get(), QPoint(470, 190));
        // A second, different point gives a real change of position even if the pointer already
        // rested at the first one.
        QTest::mouseMove(m_view.get(), QPoint(480, 200));
        QTRY_VERIFY(controls()->isShown());
        // And drawn: the bar fades in (on a slow machine it can still be
        // transparent, and so hidden, right after it is shown).
        QTRY_COMPARE(item("player-control-bar")->opacity(), 1.0);
    }
    // Follows QObject ownership down from the screen's root and gives null for an unknown name.
    // For the contents of a popup use sceneItem().
    QQuickItem *item(const char *name) const
    {
        return m_view->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
    // An item anywhere in the window's scene, popups included.
    static QQuickItem *findItem(QQuickItem *from, const QString &name)
    {
        const QList<QQuickItem *> items = treeItems(from);
        for (QQuickItem *item : items) {
            if (item->objectName() == name) {
                return item;
            }
        }
        return nullptr;
    }
    // Starts at the window's content item rather than the screen's root, because an open popup is
    // placed in the window's overlay, outside the screen's own visual tree.
    QQuickItem *sceneItem(const char *name) const
    {
        return findItem(m_view->contentItem(), QString::fromLatin1(name));
    }
    PlayerScreenState *state() const
    {
        return m_view->rootObject()->findChild<PlayerScreenState *>();
    }
    PlayerControlsState *controls() const
    {
        return m_view->rootObject()->findChild<PlayerControlsState *>();
    }
    QQuickItem *bar() const { return item("player-control-bar"); }
    // Scene coordinates are also window coordinates here, so the result can go straight to QTest.
    // An item 40 by 40 at (10, 480) gives (30, 500).
    QPoint centreOf(QQuickItem *target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    // Sends a real mouse click at the item's centre, so whatever lies on top there receives it,
    // and a disabled item is tried as a user would try it. It does not wait: the item must already
    // be shown and in its final place.
    void click(QQuickItem *target)
    {
        QVERIFY(target != nullptr);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(target));
    }
    // Gives an empty string when the item has no accessible interface, so a comparison fails with
    // a readable message instead of crashing.
    static QString accessibleName(QQuickItem *target)
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(target);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }
    // QTest::keyClick() cannot mark a press as an automatic repeat, so the event is built by hand.
    // Only presses are sent, as from a key held down, and sendEvent() delivers them before it
    // returns.
    void sendKey(int key, bool autoRepeat)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QGuiApplication::sendEvent(m_view.get(), &press);
    }

private Q_SLOTS:
    void initTestCase()
    {
        useTestGraphics();
        // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        MpvEngine::initialiseLibrary();
        QVERIFY(m_dir.isValid());
        m_prefs = std::make_unique<SettingsPreferenceStore>(m_dir.filePath("prefs.ini"));
        // Set before the sign-in, so that the session already has the temporary preferences and
        // the in-memory secrets as its storage when it signs in.
        Session::instance()->setStorage(m_prefs.get(), &m_secrets);
        QVERIFY2(useLocalService(SignIn::AsDemo), kNoLocalService);
        // waitFor() runs an event loop until the answer is there, since a test slot cannot await.
        const QJsonValue detail = QCoro::waitFor(Api::get(QStringLiteral("/tv/501")));
        m_queue = playableEpisodeQueue(detail[QLatin1String("data")].toObject());
        // With only two episodes, index 1 would also be the last one, and the "middle episode" row
        // would wrongly expect an enabled Next button.
        QVERIFY(m_queue.size() >= 3);
    }

    // Timings are global and hideAndReturnOnMovement() shortens them, so they are set afresh
    // before each test.
    void init()
    {
        Timings t = quickTimings();
        t.pollInterval = 20ms;
        t.controlsAutoHide = 1h; // the bar stays unless a test shortens this
        setTimings(t);
        // show() waits for a count of exactly one, which engines left from an earlier test would
        // spoil.
        m_rec.engines.clear();
        // Drops the hook of trackSheet(), which would otherwise go on scripting the engines of
        // later tests.
        m_rec.onMake = nullptr;
        m_rec.install();
        m_fac = std::make_unique<FakeFacilities>();
    }

    // The window goes first, so that no screen is still alive when the facilities and the engine
    // hook are taken away.
    void cleanup()
    {
        m_view.reset();
        m_fac.reset();
        EngineRecorder::uninstall();
    }

    void hideAndReturnOnMovement()
    {
        Timings t = timings();
        t.controlsAutoHide = kAutoHide;
        setTimings(t);
        show(PlayerRequest::movie(2));
        FakePlayerEngine *engine = m_rec.last();
        // The subtitle item needs a text to lay out, as the checks below compare its lower edge
        // with the bar's top.
        engine->setSubText(QStringLiteral("Where were you?"));
        QQuickItem *subtitles = item("player-subtitles");
        // Shown at first, with the subtitles above the bar.
        QTRY_VERIFY(bar()->isVisible() && bar()->opacity() == 1.0);
        // Scene y grows downwards, so a lower edge at or before the bar's top means that the
        // subtitles sit entirely above it.
        QTRY_VERIFY(subtitles->mapToScene({0, subtitles->height()}).y() <=
                    bar()->mapToScene({0, 0}).y());
        m_view->grabWindow().save(QDir::temp().filePath("quillar-controls-bar.png"));

        // Hidden after the auto-hide time (and a 150 ms fade); the subtitles go down.
        QTRY_VERIFY_WITH_TIMEOUT(!bar()->isVisible(), 5000);
        // A hidden bar keeps its geometry, so its top still serves as the mark that the subtitles
        // must now reach below.
        QTRY_VERIFY(subtitles->mapToScene({0, subtitles->height()}).y() >
                    bar()->mapToScene({0, 0}).y());

        // Any movement shows them again.
        QTest::mouseMove(m_view.get(), QPoint(400, 200));
        QTest::mouseMove(m_view.get(), QPoint(420, 210));
        QTRY_VERIFY(controls()->isShown());
        QTRY_VERIFY(bar()->isVisible());
        // Waits for the bar to go again, so that the clicks that follow meet the bare picture.
        QTRY_VERIFY_WITH_TIMEOUT(!bar()->isVisible(), 5000);

        // A click on the picture neither pauses nor plays; a double click leaves full screen
        // alone.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(480, 200));
        QTest::mouseDClick(m_view.get(), Qt::LeftButton, {}, QPoint(480, 200));
        QCOMPARE(engine->toggles, 0);
        QCOMPARE(engine->pauses, 0);
        // No request to leave full screen was made, so the double click did not toggle it.
        QCOMPARE(m_fac->fullScreenRequests(false), 0);
        QCOMPARE(m_fac->fullScreenRequests(true), 1); // the open's own
    }

    void barOrderAndNames()
    {
        show(PlayerRequest::movie(2));
        QTRY_VERIFY(bar()->isVisible());
        // The expected order from left to right, with the name assistive tools read. The position
        // has no fixed name: its time text is its name.
        const QList<QPair<const char *, QString>> order{
            {"player-play-pause", "Pause"},
            {"player-previous", "Previous episode"},
            {"player-next", "Next episode"},
            {"player-mute", "Mute"},
            {"player-volume", "Volume"},
            {"player-position", controls()->positionText()},
            {"player-audio-tracks", "Audio tracks"},
            {"player-subtitle-tracks", "Subtitles"},
            {"player-fullscreen", "Full screen (F11)"},
        };
        // Starts below zero so that a first control at the very left edge passes. After that each
        // left edge must be strictly greater than the one before.
        double x = -1;
        for (const auto &[name, accessible] : order) {
            QQuickItem *control = item(name);
            QVERIFY2(control != nullptr, name);
            QVERIFY2(control->isVisible(), name);
            const double left = control->mapToScene({0, 0}).x();
            QVERIFY2(left > x, name);
            x = left;
            QCOMPARE(accessibleName(control), accessible);
            // An invalid property means that the item declares no tooltip, and then only its
            // accessible name is checked.
            if (control->property("toolTip").isValid()) {
                QCOMPARE(control->property("toolTip").toString(), accessible);
            }
        }
        // The flexible space pushes the track buttons to the right half.
        // NOLINTBEGIN(bugprone-integer-division): half the window in whole pixels
        QVERIFY(item("player-audio-tracks")->mapToScene({0, 0}).x() > m_view->width() / 2);
        QVERIFY(item("player-position")->mapToScene({0, 0}).x() < m_view->width() / 2);
        // NOLINTEND(bugprone-integer-division)

        FakePlayerEngine *engine = m_rec.last();
        // 65 s of 100 s reads "1:05 / 1:40". The round duration also makes the seek and cache
        // checks below easy to work out.
        engine->setDuration(100);
        engine->setPosition(65);
        QTRY_COMPARE(accessibleName(item("player-position")), QStringLiteral("1:05 / 1:40"));
        click(item("player-play-pause"));
        QCOMPARE(engine->toggles, 1);
        QTRY_COMPARE(accessibleName(item("player-play-pause")), QStringLiteral("Play"));
        // The seek bar: a click seeks to the time under the pointer.
        QQuickItem *seekBar = item("player-seek-bar");
        // A quarter of a 100 s bar is 25 s. toPoint() rounds to whole pixels, which is why the
        // check allows half a second either way.
        const QPointF quarter = seekBar->mapToScene({seekBar->width() / 4, seekBar->height() / 2});
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, quarter.toPoint());
        QCOMPARE(engine->seeks.size(), 1);
        QVERIFY(qAbs(engine->seeks.first().toDouble() - 25.0) < 0.5);
        // The range read ahead is drawn from the engine's cache end.
        engine->setCacheEnd(50);
        // A cache end of 50 s out of 100 s fills half the seek bar, to within a pixel.
        QTRY_VERIFY(qAbs(item("player-buffered")->width() - seekBar->width() / 2) < 1.0);
    }

    void episodeButtons_data()
    {
        QTest::addColumn<int>("index"); // -1: a movie
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("movie") << -1 << false << false;
        QTest::newRow("first episode") << 0 << false << true;
        QTest::newRow("middle episode") << 1 << true << true;
        // -2 stands for the last episode. The test turns it into a real index from the queue's
        // size.
        QTest::newRow("last episode") << -2 << true << false;
    }
    void episodeButtons()
    {
        QFETCH(int, index);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        const int last = int(m_queue.size()) - 1;
        show(index == -1 ? PlayerRequest::movie(2)
                         : PlayerRequest::episode(m_queue, index == -2 ? last : index));
        for (const auto &[name, enabled] :
             {std::pair{"player-previous", previous}, std::pair{"player-next", next}}) {
            QQuickItem *button = item(name);
            QVERIFY(button->isVisible()); // greyed in place, never removed
            QCOMPARE(button->isEnabled(), enabled);
            // Both directions are checked: a disabled button must be faded, and an enabled one
            // must be fully opaque.
            QCOMPARE(button->opacity() < 1.0, !enabled);
        }
        if (next) {
            click(item("player-next"));
            // Next does not reuse this screen: it asks the navigator to replace it with a player
            // for the following index, so 0 leads to 1 and 1 to 2.
            QTRY_COMPARE(m_fac->navigator.replaced.size(), 1);
            const auto request = m_fac->navigator.replaced.first()
                                     .properties.value(QStringLiteral("request"))
                                     .value<PlayerRequest>();
            QCOMPARE(request.episodeIndex, (index == -2 ? last : index) + 1);
        } else {
            click(item("player-next")); // disabled: nothing happens
            // Nothing can be waited for when nothing should happen, so a wrongly started
            // navigation gets 50 ms to show itself.
            QTest::qWait(50);
            QCOMPARE(m_fac->navigator.replaced.size(), 0);
        }
    }

    void shortcutsThroughKeyEvents()
    {
        show(PlayerRequest::movie(2));
        FakePlayerEngine *engine = m_rec.last();
        engine->setDuration(100);
        engine->setPosition(4);
        // The control set handles the keys, so none may be sent before it has the focus.
        QTRY_VERIFY(item("player-controls")->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QCOMPARE(engine->toggles, 1);
        QTest::keyClick(m_view.get(), Qt::Key_Left);
        // Ten seconds back from 4 s is -6 s: the target is passed to the engine as it is, without
        // being held at zero.
        QCOMPARE(engine->seeks, QStringList({"-6.0000"}));
        // A held key repeats.
        engine->setPosition(50);
        sendKey(Qt::Key_Right, false);
        sendKey(Qt::Key_Right, true);
        sendKey(Qt::Key_Right, true);
        // One seek from Left, one from the first press of Right and two from its repeats.
        QCOMPARE(engine->seeks.size(), 4);
        QTest::keyClick(m_view.get(), Qt::Key_Up);
        QTest::keyClick(m_view.get(), Qt::Key_M);
        // Up and M are not shortcuts here: they cause no seek, no toggle and no recorded call that
        // mentions the volume.
        QCOMPARE(engine->seeks.size(), 4);
        QCOMPARE(engine->toggles, 1);
        QCOMPARE(engine->calls.filter("volume").size(), 0);
        QTest::keyClick(m_view.get(), Qt::Key_F); // the open went to full screen: F leaves it
        QTRY_COMPARE(m_fac->fullScreenRequests(false), 1);

        // Clicking a bar button keeps the keys with the control set.
        click(item("player-mute"));
        QVERIFY(engine->isMuted());
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        // Had the mute button taken the focus, Space would have pressed it again. The count rising
        // from 1 to 2 shows that the key still reached the control set.
        QCOMPARE(engine->toggles, 2);
    }

    void wheelOverTheVideo()
    {
        show(PlayerRequest::movie(2));
        FakePlayerEngine *engine = m_rec.last();
        engine->setVolume(50);
        const QPointF at(480, 200);
        // An angle of 120 is one notch of a common wheel and adds 5, from 50 to 55. The -240 below
        // is two notches and takes off 10, down to 45.
        QWheelEvent up(at, m_view->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_view.get(), &up);
        QCOMPARE(engine->volume(), 55.0);
        QWheelEvent down(at, m_view->mapToGlobal(at), {}, QPoint(0, -240), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_view.get(), &down);
        QCOMPARE(engine->volume(), 45.0);
        // A vertical drag upwards raises it.
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(480, 300));
        QTest::mouseMove(m_view.get(), QPoint(480, 250));
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(480, 250));
        // The 50 pixel drag adds 10 to the 45 left by the wheel.
        QCOMPARE(engine->volume(), 55.0);
    }

    void trackSheet()
    {
        // Has to be in place before show(), because it scripts the engine while it is being made,
        // before the screen reads its tracks.
        m_rec.onMake = [](FakePlayerEngine *engine, int) {
            engine->setTracks({track("audio", "1", "English", "eng"),
                               track("audio", "2", "Commentary", "spa"),
                               track("sub", "1", "", "en")});
            engine->setAudioId(QStringLiteral("1"));
        };
        show(PlayerRequest::movie(2));
        FakePlayerEngine *engine = m_rec.last();
        QTRY_VERIFY(bar()->isVisible());
        click(item("player-audio-tracks"));
        QTRY_VERIFY(state()->trackMenu() != nullptr);
        // Looked up as a plain QObject because a popup is not a QQuickItem.
        auto *sheet = m_view->rootObject()->findChild<QObject *>(QStringLiteral("track-sheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The sheet takes 65% of the window's height: 540 * 0.65 = 351.
        QCOMPARE(sheet->property("height").toDouble(), std::round(540 * 0.65));
        QQuickItem *title = nullptr;
        // The assignment inside the condition is repeated on each try, until the popup's contents
        // are in the scene.
        QTRY_VERIFY((title = sceneItem("track-sheet-title")));
        QCOMPARE(title->property("text").toString(), QStringLiteral("Audio tracks"));
        QQuickItem *row2 = nullptr;
        QTRY_VERIFY((row2 = sceneItem("track-row-2")));
        QTRY_VERIFY(row2->isVisible() && row2->height() > 0);
        // The row joins the track's title with the language name made from its code, so "spa"
        // reads as Spanish.
        QCOMPARE(accessibleName(row2), QStringLiteral("Commentary · Spanish"));
        auto *row1 = sceneItem("track-row-1");
        QCOMPARE(accessibleName(row1), QStringLiteral("English · English"));
        QVERIFY(row1->property("highlighted").toBool());
        QVERIFY(!row2->property("highlighted").toBool());
        // Assistive tools learn which row is chosen.
        for (auto [row, chosen] : {std::pair{row1, true}, std::pair{row2, false}}) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
            QVERIFY(accessible != nullptr);
            QVERIFY(accessible->state().checkable);
            // The state's flags are integer bit fields, so the cast gives both sides of the
            // comparison the same type.
            QCOMPARE(bool(accessible->state().checked), chosen);
        }
        QTest::qWait(300); // the sheet's entry transition
        m_view->grabWindow().save(QDir::temp().filePath("quillar-controls-audio.png"));

        click(row2);
        // A popup stays visible until its closing transition ends, while "opened" turns false as
        // soon as it starts. Waiting for this one means that the sheet is really gone.
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(state()->trackMenu(), nullptr);
        QTRY_VERIFY(engine->calls.contains("aid 2"));

        // The subtitle sheet; the close button closes it without a choice.
        controls()->pointerMoved();
        QTRY_VERIFY(bar()->isVisible());
        click(item("player-subtitle-tracks"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The same sheet object serves both track kinds, so the title item found earlier is still
        // valid and only its text changes.
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Subtitles"));
        QTest::qWait(300);
        m_view->grabWindow().save(QDir::temp().filePath("quillar-controls-subtitles.png"));
        QQuickItem *close = sceneItem("track-sheet-close");
        QCOMPARE(accessibleName(close), QStringLiteral("Close"));
        click(close);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(state()->trackMenu(), nullptr);
        // Closing is not a choice: no subtitle call of any kind may have reached the engine.
        QVERIFY(engine->calls.filter("sid").isEmpty());
    }
};

QTEST_MAIN(ControlsUiTest)
#include "tst_controls_ui.moc"
