// Start-up order, the window options and where the window opens.
#include "app/Startup.h"
#include "FakeWindowControl.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "service/Session.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;
using quillar::test::FakeScreenInfo;
using quillar::test::FakeWindowControl;

namespace {
// Global because qInstallMessageHandler takes a plain function pointer, so capture() cannot carry
// a reference to the test object. It outlives a test row, so whoever installs the handler clears
// it first.
QStringList g_logged;
QtMessageHandler g_previous = nullptr;

// Keeps the bare message text and then passes the message on to the previous handler, so Qt Test
// still prints it and applies its own handling.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_logged << message;
    g_previous(type, context, message);
}
} // namespace

// Each test runs runStartup() against fakes and then reads two separate records: `log` holds the
// steps passed in, `window->calls` the requests made to the window. Neither shows how the two
// interleave; the tests that make a step fail or hold a call show that.
class StartupTest : public QObject
{
    Q_OBJECT
    FakeWindowControl *window = nullptr;
    FakeScreenInfo screens;
    QStringList log;

    // The steps write their own names into `log`, so they need this object alive while start-up
    // runs. The restore step is a coroutine that returns without suspending, which lets start-up
    // finish inside the call to runStartup().
    StartupSteps recordingSteps()
    {
        StartupSteps s;
        s.bindToolkit = [this] { log << "bindToolkit"; };
        s.initialiseMediaEngine = [this] { log << "initialiseMediaEngine"; };
        s.restoreSession = [this]() -> QCoro::Task<> {
            log << "restoreSession";
            co_return;
        };
        s.attachApp = [this] { log << "attachApp"; };
        return s;
    }

private slots:
    void initTestCase()
    {
        // No session bus: the sign-in is kept in the private file.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillar-test-bus");
    }

    // Runs before each test function and each data row, so every row gets a fresh fake with no
    // recorded calls.
    void init()
    {
        window = new FakeWindowControl(this);
        WindowControl::setInstance(window);
        // Each entry is the display's whole area, its visible area and whether it is primary. The
        // first loses 25 pixels at the top, the second 40 at the bottom, so centring in the whole
        // area would give other positions than the tests expect.
        screens.screens = {{QRect(0, 0, 1920, 1080), QRect(0, 25, 1920, 1055), true},
                           {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1400), false}};
        screens.pointer = QPoint(100, 100);
        ScreenInfo::setInstance(&screens);
        log.clear();
    }
    // The global instance is cleared before the fake is deleted, so it never points at a dead
    // object. Without the delete, the fakes would pile up as children of this object until the run
    // ends.
    void cleanup()
    {
        WindowControl::setInstance(nullptr);
        ScreenInfo::setInstance(nullptr);
        delete window;
    }

    void stepsRunInOrder()
    {
        // All three states are set so that start-up has to undo each one: the expected list has a
        // call that leaves the state after each query.
        window->maximizedState = true;
        window->fullScreen = true;
        window->minimizedState = true;
        auto task = runStartup(recordingSteps());
        // Ready at once, without an event loop: with these steps nothing in start-up suspends for
        // good.
        QVERIFY(task.isReady());
        QCOMPARE(log, (QStringList{"bindToolkit", "initialiseMediaEngine", "restoreSession",
                                   "attachApp"}));
        // Queries are recorded as well as changes, so an added, dropped or reordered query fails
        // this too. The position follows from the first display: (1920 - 1440) / 2 = 240 across,
        // and 25 + (1055 - 900) / 2 = 102 down, with the half pixel dropped.
        const QStringList expected{"initialise", "waitUntilReadyToShow", "setTitleBarHidden true",
                                   "isFullScreen", "setFullScreen false", "isMaximized",
                                   "unmaximize", "isMinimized", "restore", "setSize 1440x900",
                                   "size", "setPosition 240,102", "setMinimumSize 960x600",
                                   "setBackgroundColor #ff000000", "setTitle Quillar",
                                   // showing the window, started without waiting
                                   "isMinimized", "show", "focus"};
        QCOMPARE(window->calls, expected);
    }

    // The window opens centred in the visible area of the display holding the
    // pointer, or of the primary display when no display holds it.
    void centredOnPointerDisplay_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QString>("position");
        QTest::newRow("pointer on primary") << QPoint(10, 10) << "240,102";
        // 1920 + (2560 - 1440) / 2 = 2480 and (1400 - 900) / 2 = 250.
        QTest::newRow("pointer on second") << QPoint(2000, 500) << "2480,250";
        QTest::newRow("pointer nowhere") << QPoint(-500, -500) << "240,102";
    }
    void centredOnPointerDisplay()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QString, position);
        screens.pointer = pointer;
        auto task = runStartup(recordingSteps());
        // On a string list, contains() matches a whole entry, so the position has to be exact.
        QVERIFY(window->calls.contains("setPosition " + position));
    }

    // On a display smaller than the window, the window shrinks to the visible area, never below
    // its minimum size; what stays too large starts at the area's top left, so the title bar
    // and its buttons are on the display.
    void fitsSmallDisplays_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("position");
        QTest::newRow("large enough") << QRect(0, 25, 1920, 1055) << "1440x900"
                                      << "240,102";
        QTest::newRow("1280x720") << QRect(0, 0, 1280, 720) << "1280x720"
                                  << "0,0";
        QTest::newRow("1280x720 under a panel") << QRect(0, 32, 1280, 688) << "1280x688"
                                                << "0,32";
        // Width and height are fitted separately: the width shrinks to 1366, the height stays 900
        // and is centred, (1024 - 900) / 2 = 62.
        QTest::newRow("narrow only") << QRect(0, 0, 1366, 1024) << "1366x900"
                                     << "0,62";
        // The width fits at 1024, but the height stops at the minimum of 600, 24 more than the
        // area has, so the window starts at the top.
        QTest::newRow("lower than the minimum") << QRect(0, 0, 1024, 576) << "1024x600"
                                                << "0,0";
        QTest::newRow("below the minimum") << QRect(0, 0, 900, 500) << "960x600"
                                           << "0,0";
        QTest::newRow("second display, smaller") << QRect(1920, 100, 1280, 720) << "1280x720"
                                                 << "1920,100";
    }
    void fitsSmallDisplays()
    {
        QFETCH(QRect, area);
        QFETCH(QString, size);
        QFETCH(QString, position);
        // The whole display runs from y = 0 to the area's lower edge. QRect::bottom() is y +
        // height - 1, hence the + 1: an area at y 32 and 688 high gives 720.
        const QRect frame(area.x(), 0, area.width(), area.bottom() + 1);
        screens.screens = {{frame, area, true}};
        screens.pointer = area.center();
        auto task = runStartup(recordingSteps());
        QVERIFY2(window->calls.contains("setSize " + size), qPrintable(window->calls.join(", ")));
        QVERIFY2(window->calls.contains("setPosition " + position),
                 qPrintable(window->calls.join(", ")));
    }

    void showingOverlapsTheSessionRestore()
    {
        // The fake leaves the held call unfinished until release(), so anything that waits for
        // "show" stays suspended.
        window->holding << "show";
        auto task = runStartup(recordingSteps());
        // Start-up went on to the session and the root while the window shows.
        QCOMPARE(log.last(), QString("attachApp"));
        QCOMPARE(window->calls.last(), QString("show"));
        window->release(0);
        // The focus call can only follow once "show" has finished; the retry allows for a
        // continuation that needs the event loop.
        QTRY_COMPARE(window->calls.last(), QString("focus"));
    }

    // A failing step stops start-up: nothing after it runs and the failure
    // reaches the caller (which logs it).
    void failingStepStopsStartup_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("ran");
        QTest::newRow("window control")
            << "initialise" << QStringList{"bindToolkit", "initialiseMediaEngine"};
        // This call comes after the size and position are set, yet the steps that ran are the same
        // as in the first row: the window is set up before the session is restored.
        QTest::newRow("minimum size")
            << "setMinimumSize" << QStringList{"bindToolkit", "initialiseMediaEngine"};
    }
    void failingStepStopsStartup()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, ran);
        window->failing << failing;
        bool threw = false;
        // Awaiting the task rethrows its exception here, inside a coroutine, where it can be
        // caught and noted.
        auto task = [&]() -> QCoro::Task<> {
            try {
                co_await runStartup(recordingSteps());
            } catch (const std::exception &) {
                threw = true;
            }
        }();
        QVERIFY(task.isReady());
        QVERIFY(threw);
        QCOMPARE(log, ran);
        QVERIFY(!window->calls.contains("show"));
    }

    // A stored sign-in that cannot be read is treated like a refused token:
    // the app starts signed out and says why in the log, never with the token.
    void unreadableStoredSignInStartsSignedOut_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::newRow("a folder in place of the token file") << "token";
        QTest::newRow("a folder in place of the settings file") << "settings";
    }
    void unreadableStoredSignInStartsSignedOut()
    {
        QFETCH(QString, broken);
        // A distinctive text to search the log for. Only the settings row writes it to disk.
        const QByteArray token = "T-start-7f3a";
        QTemporaryDir dir;
        const QString settingsFile = dir.filePath("Quillar.ini");
        SettingsPreferenceStore prefs(settingsFile);
        KeychainSecretStore secrets(dir.path());
        QFile tokenFile(secrets.fallbackFile("token"));
        // A folder at a file's path cannot be opened as a file, which makes the read fail whatever
        // the user's permissions. In the other branch the token itself is readable and only the
        // settings are broken.
        if (broken == "token") {
            QVERIFY(QDir().mkdir(tokenFile.fileName()));
        } else {
            QVERIFY(tokenFile.open(QIODevice::WriteOnly));
            tokenFile.write(token);
            tokenFile.close();
            // The removal must succeed, so this relies on the settings file existing by now.
            QVERIFY(QFile::remove(settingsFile));
            QVERIFY(QDir().mkdir(settingsFile));
        }
        Session::instance()->setStorage(&prefs, &secrets);
        g_logged.clear();
        g_previous = qInstallMessageHandler(capture);
        // Declared after the two stores, so it runs before they are destroyed, and the shared
        // Session never keeps pointers to dead locals. It also runs when a failed check returns
        // early.
        const auto restore = qScopeGuard([] {
            qInstallMessageHandler(g_previous);
            Session::instance()->setStorage(nullptr, nullptr);
        });

        StartupSteps steps = recordingSteps();
        steps.restoreSession = [this]() -> QCoro::Task<> {
            log << "restoreSession";
            co_await Session::instance()->restore(); // the launcher's restore step
        };
        bool threw = false;
        auto task = [&]() -> QCoro::Task<> {
            try {
                co_await runStartup(steps);
            } catch (const std::exception &) {
                threw = true;
            }
        }();
        // The real restore may need the event loop, unlike the recording step.
        QTRY_VERIFY(task.isReady());
        QVERIFY(!threw);
        QCOMPARE(log, (QStringList{"bindToolkit", "initialiseMediaEngine", "restoreSession",
                                   "attachApp"}));
        QVERIFY(!Session::instance()->signedIn());
        // filter() matches part of a line; exactly one line must give the reason.
        QCOMPARE(g_logged.filter("The stored sign-in cannot be read").size(), 1);
        for (const QString &line : std::as_const(g_logged)) {
            QVERIFY2(!line.contains(QString::fromLatin1(token)), qPrintable(line));
        }
    }

    void mediaEngineFailureStopsStartup()
    {
        StartupSteps steps = recordingSteps();
        // Throws directly from a plain function, not from a coroutine, and must still arrive
        // through the awaited task.
        steps.initialiseMediaEngine = [] { throw std::runtime_error("libmpv missing"); };
        bool threw = false;
        auto task = [&]() -> QCoro::Task<> {
            try {
                co_await runStartup(steps);
            } catch (const std::exception &) {
                threw = true;
            }
        }();
        QVERIFY(threw);
        QCOMPARE(log, QStringList{"bindToolkit"});
        // Not even "initialise" was called: the media engine comes before any use of the window.
        QVERIFY(window->calls.isEmpty());
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
