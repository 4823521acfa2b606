// The full-screen flag, the window frame's state and keys, and the message queue.
#include "app/DesktopFullscreen.h"
#include "app/DesktopShellState.h"
#include "app/StackNavigator.h"
#include "FakeWindowControl.h"
#include "platform/KeyRouter.h"
#include "platform/MessageQueue.h"
#include "platform/Timings.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace quillar;
using quillar::test::FakeWindowControl;

// Drives the desktop window code against a fake window and checks what reaches it. A test steers
// the fake by holding calls until release(), by making named calls fail or by emitting the
// window's signals, then reads its recorded calls and the resulting state. The fake is new for
// every test, but the full-screen flag, the key router and the shared message queue live as long
// as the process, so a test must not leave state behind in them. A shell takes part once start()
// has run.
class ShellTest : public QObject
{
    Q_OBJECT
    FakeWindowControl *window = nullptr;

private slots:
    void init()
    {
        // A new fake starts with no recorded calls and nothing held or failing, so one test's
        // settings cannot reach the next.
        window = new FakeWindowControl(this);
        WindowControl::setInstance(window);
        // The flag outlives a test; the tests that expect false, or count changes from false, rely
        // on this reset.
        DesktopFullscreen::instance()->set(false);
    }
    void cleanup()
    {
        // Uninstalled before the delete, so the global pointer does not outlast the object it
        // points to.
        WindowControl::setInstance(nullptr);
        delete window;
    }

    void flagTellsListenersOnlyOnChange()
    {
        QSignalSpy spy(DesktopFullscreen::instance(), &DesktopFullscreen::changed);
        // Of the four calls, the first repeats the false from init() and the third repeats true;
        // the second and fourth change the value, which makes two signals.
        DesktopFullscreen::instance()->set(false);
        DesktopFullscreen::instance()->set(true);
        DesktopFullscreen::instance()->set(true);
        DesktopFullscreen::instance()->set(false);
        QCOMPARE(spy.count(), 2);
    }

    // Two overlapping requests, true then false: whichever the window completes
    // first, only the last request writes the flag.
    void overlappingRequestsLastOneWins_data()
    {
        // An index into the held calls: 0 completes the request for true first, 1 the request for
        // false.
        QTest::addColumn<int>("firstReleased");
        QTest::newRow("completed in order") << 0;
        QTest::newRow("completed in reverse") << 1;
    }
    void overlappingRequestsLastOneWins()
    {
        QFETCH(int, firstReleased);
        window->holding << "setFullScreen";
        QSignalSpy spy(DesktopFullscreen::instance(), &DesktopFullscreen::changed);
        auto first = setDesktopFullScreen(true);
        auto second = setDesktopFullScreen(false);
        // Both requests must be waiting at the window before either completes, or they would not
        // overlap.
        QCOMPARE(window->heldCount(), 2);
        window->release(firstReleased);
        // Waiting for the first to resume fixes the order of completion before the second is let
        // go.
        QTRY_COMPARE(window->resumed, 1);
        // One held call is left, so it is at index 0 in both rows.
        window->release(0);
        QTRY_VERIFY(first.isReady() && second.isReady());
        QCOMPARE(DesktopFullscreen::instance()->value(), false);
        // The flag was false already, so the winning request changes nothing; a signal here would
        // mean the older request had written true.
        QCOMPARE(spy.count(), 0); // never set to true on the way
    }

    void refusedRequestChangesNothing()
    {
        window->failing << "setFullScreen";
        bool threw = false;
        auto task = [&]() -> QCoro::Task<> {
            try {
                // Awaiting the request is what brings the window's failure here as an exception.
                co_await setDesktopFullScreen(true);
            } catch (const std::exception &) {
                threw = true;
            }
        }();
        // Ready without a turn of the event loop: a refusal that is not held comes back within the
        // call.
        QVERIFY(task.isReady());
        QVERIFY(threw);
        QCOMPARE(DesktopFullscreen::instance()->value(), false);
    }

    // The frame reads the window's state once at its start; a full-screen
    // request made meanwhile wins over that older reading.
    void startReadingLosesToLaterRequest()
    {
        window->fullScreen = true;
        // Holds back just the reading, so the request made below completes while the reading still
        // waits.
        window->holding << "isFullScreen";
        DesktopShellState shell;
        shell.start();
        QCOMPARE(window->heldCount(), 1);
        auto request = setDesktopFullScreen(false);
        window->release(0); // the window now answers "true", too late
        // The late answer must have been taken in before the checks; the flag is false beforehand,
        // so checking earlier would prove nothing.
        QTRY_COMPARE(window->resumed, 1);
        QCOMPARE(DesktopFullscreen::instance()->value(), false);
        QCOMPARE(shell.fullscreen(), false);
    }

    void startReadingAppliesWhenUncontested()
    {
        window->fullScreen = true;
        DesktopShellState shell;
        // With nothing held, the reading completes inside start(), so the checks need no waiting.
        shell.start();
        QCOMPARE(DesktopFullscreen::instance()->value(), true);
        QCOMPARE(shell.fullscreen(), true);
    }

    // A press on the resize border hands the resize to the window with its
    // edges, unless the window is maximized or in full screen.
    void resizeBorderFollowsTheWindowState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("edges");
        QTest::addColumn<QStringList>("calls");
        // Edges travel as the integer of the Qt flags: bottom 8 and right 4 give 12, so the
        // expected call is "startResizing 12".
        const int corner = int(Qt::BottomEdge | Qt::RightEdge);
        QTest::newRow("normal, corner")
            << "normal" << corner << QStringList{QStringLiteral("startResizing %1").arg(corner)};
        QTest::newRow("normal, left edge")
            << "normal" << int(Qt::LeftEdge)
            << QStringList{QStringLiteral("startResizing %1").arg(int(Qt::LeftEdge))};
        // A press off the border gives 0 and must not reach the window, even though the window
        // could be resized.
        QTest::newRow("normal, no edge") << "normal" << 0 << QStringList{};
        QTest::newRow("maximized") << "maximized" << corner << QStringList{};
        QTest::newRow("full screen") << "full screen" << corner << QStringList{};
    }
    void resizeBorderFollowsTheWindowState()
    {
        QFETCH(QString, state);
        QFETCH(int, edges);
        QFETCH(QStringList, calls);
        DesktopShellState shell;
        shell.start();
        // Created after start(), so it records just the changes that the window's event causes.
        QSignalSpy changes(&shell, &DesktopShellState::resizableChanged);
        QVERIFY(shell.resizable());
        if (state == "maximized") {
            emit window->maximized();
        } else if (state == "full screen") {
            emit window->enteredFullScreen();
        }
        QCOMPARE(shell.resizable(), state == "normal");
        QCOMPARE(changes.isEmpty(), state == "normal");
        // Drops what start() asked of the window, leaving the calls of startResize() alone to
        // compare.
        window->calls.clear();
        shell.startResize(edges);
        QCOMPARE(window->calls, calls);
    }

    void windowEventsDriveTheShell()
    {
        DesktopShellState shell;
        shell.start();
        // The signals are handled directly, so the state can be checked on the next line.
        emit window->maximized();
        QVERIFY(shell.maximized());
        emit window->restored();
        QVERIFY(!shell.maximized());
        emit window->enteredFullScreen();
        QVERIFY(shell.fullscreen());
        emit window->leftFullScreen();
        QVERIFY(!shell.fullscreen());
    }

    void keys_data()
    {
        QTest::addColumn<bool>("startFull");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("release");
        // The value dispatch() returns: false means that no handler took the key, as for Escape in
        // a windowed state.
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QStringList>("requests");
        const QStringList none;
        QTest::newRow("F11 windowed enters") << false << int(Qt::Key_F11) << false << false << true
                                             << QStringList{"setFullScreen true"};
        QTest::newRow("F11 full leaves") << true << int(Qt::Key_F11) << false << false << true
                                         << QStringList{"setFullScreen false"};
        QTest::newRow("F11 repeat ignored")
            << false << int(Qt::Key_F11) << true << false << false << none;
        QTest::newRow("F11 release ignored")
            << false << int(Qt::Key_F11) << false << true << false << none;
        QTest::newRow("Escape windowed not handled")
            << false << int(Qt::Key_Escape) << false << false << false << none;
        QTest::newRow("Escape full leaves") << true << int(Qt::Key_Escape) << false << false << true
                                            << QStringList{"setFullScreen false"};
        QTest::newRow("other key") << true << int(Qt::Key_A) << false << false << false << none;
    }
    void keys()
    {
        QFETCH(bool, startFull);
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, release);
        QFETCH(bool, handled);
        QFETCH(QStringList, requests);
        // Set before start(), because the shell learns the starting state by asking the window.
        window->fullScreen = startFull;
        DesktopShellState shell;
        shell.start();
        window->calls.clear();
        QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, key, Qt::NoModifier,
                        QString(), autoRepeat);
        QCOMPARE(KeyRouter::instance()->dispatch(&event), handled);
        QCOMPARE(window->calls, requests);
    }

    void holdingF11TogglesOnce()
    {
        DesktopShellState shell;
        shell.start();
        window->calls.clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier, QString(), false);
        KeyRouter::instance()->dispatch(&press);
        // If repeats toggled too, the six events would record six requests and end back at
        // windowed.
        for (int i = 0; i < 5; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier, QString(), true);
            KeyRouter::instance()->dispatch(&repeat);
        }
        QCOMPARE(window->calls, QStringList{"setFullScreen true"});
        QVERIFY(DesktopFullscreen::instance()->value());
    }

    void removedShellTakesBackItsHandlers()
    {
        {
            // The inner scope destroys the shell before the key and the window signal arrive.
            DesktopShellState shell;
            shell.start();
        }
        window->calls.clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
        QVERIFY(!KeyRouter::instance()->dispatch(&press));
        emit window->enteredFullScreen(); // nobody listens any more
        QCOMPARE(window->calls, QStringList{});
        QCOMPARE(DesktopFullscreen::instance()->value(), false);
    }

    void doubleClickAsksTheWindow()
    {
        DesktopShellState shell;
        shell.start();
        shell.dragAreaDoubleClicked();
        QVERIFY(shell.maximized());
        shell.dragAreaDoubleClicked();
        QVERIFY(!shell.maximized());
        // The first call is the full-screen reading made by start(). After it, each double click
        // asks for the current state and then requests the opposite.
        QCOMPARE(window->calls.mid(1),
                 (QStringList{"isMaximized", "maximize", "isMaximized", "unmaximize"}));
    }

    void failedWindowRequestChangesNoState()
    {
        // Just the two changing calls fail; the reading in start() still answers.
        window->failing << "maximize"
                        << "setFullScreen";
        DesktopShellState shell;
        shell.start();
        shell.toggleMaximized();
        shell.toggleFullScreen();
        QVERIFY(!shell.maximized());
        QVERIFY(!shell.fullscreen());
    }

    // A push nobody waits for shows its failure instead of losing it.
    void unawaitedPushShowsItsFailure()
    {
        StackNavigator navigator; // no stack attached: every push fails
        navigator.open("DetailScreen");
        QCOMPARE(MessageQueue::instance()->current(),
                 QString("The navigation stack is not ready."));
        // This is the shared queue, so the message would otherwise still be showing in later
        // tests.
        MessageQueue::instance()->dismiss();
    }

    void messagesShowOneAfterAnother()
    {
        Timings t;
        // At 30 ms a message, all three pass in about 90 ms, well within the 2000 ms limits below.
        t.messageDuration = std::chrono::milliseconds(30);
        setTimings(t);
        MessageQueue queue;
        QStringList seen;
        // Connected before the first show(), which displays its message at once. The signal also
        // comes when the queue runs empty, and the showing() check keeps that out of the list.
        connect(&queue, &MessageQueue::currentChanged, this, [&] {
            if (queue.showing()) {
                seen << queue.current();
            }
        });
        queue.show("one");
        queue.show("two");
        queue.show("three");
        QCOMPARE(queue.current(), QString("one"));
        QTRY_COMPARE_WITH_TIMEOUT(seen, (QStringList{"one", "two", "three"}), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!queue.showing(), 2000);
        // Timings are global; the defaults go back for whatever runs next.
        setTimings(Timings{});
    }
};

// Supplies main() with an application object, which the QTRY checks need to process events. The
// moc include after it is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
