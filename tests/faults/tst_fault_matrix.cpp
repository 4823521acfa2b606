// The fault matrix: every screen that talks to the service, driven through its
// state class against the local service with one fault switched on for the
// screen's request: an answer later than the time-out, an HTML error page,
// malformed JSON, fields of the wrong type, an empty 204, a connection dropped
// before and in the middle of the body, and an answer that stalls; and the media of a title
// stalling while the player screen opens it with real libmpv. Each row
// checks the exact text the screen shows afterwards, that nothing crashed, and
// that the UI thread never went more than 100 ms without turning its event
// loop while the faulted request was under way.
#include "account/AccountScreenState.h"
#include "account/AuthScreenState.h"
#include "archive/RemoteArchiveState.h"
#include "browse/CatalogRequest.h"
#include "browse/DetailScreenState.h"
#include "browse/HomeState.h"
#include "browse/PersonScreenState.h"
#include "browse/SearchViewState.h"
#include "mpv/MpvEngine.h"
#include "platform/Timings.h"
#include "PlayerTestSupport.h"
#include "Replies.h"
#include "service/CatalogApi.h"
#include "service/MediaItem.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "TestService.h"
#include "TestSession.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <unistd.h>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {

// Time-outs of the requests under test (long enough for a sign-in's password check on a busy
// machine), and how far beyond them a late answer comes.
constexpr auto kTimeout = 2000ms;
constexpr int kLateMs = 4000;
// How long a title's media may take to start or fail with real libmpv, and the player's
// watchdogs while it plays them: the start watchdog, and the check that playback is still stuck
// after an error.
constexpr int kMediaWaitMs = 30000;
constexpr auto kStartWatchdog = 2000ms;
constexpr auto kStallCheck = 1000ms;
// The longest the UI thread may go without turning its event loop. The sanitizer build runs
// two to three times slower: opening the player (most of it creating the libmpv core) holds the
// UI thread about 35 ms there against 21 ms, and once held it 109 ms with a second test beside
// it. So it is given twice as long; a call that truly blocks takes far longer than either.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kMaxGapMs = 200;
#else
constexpr qint64 kMaxGapMs = 100;
#endif

// How long the calling thread has waited on a run queue (ready, but no CPU free), in
// nanoseconds, from the kernel's scheduler statistics; 0 where they cannot be read.
qint64 runQueueWaitNs()
{
    static thread_local const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return 0;
    }
    text[n] = '\0';
    unsigned long long onCpu = 0;
    unsigned long long waiting = 0;
    if (std::sscanf(text, "%llu %llu", &onCpu, &waiting) != 2) {
        return 0;
    }
    return static_cast<qint64>(waiting);
}

// Records the longest gap between the ticks of a fast timer on the UI thread. Time the thread
// spent ready but waiting for a CPU (the test machine is shared) is not the thread's own doing
// and is left out; time it spent running or blocked in a call counts.
class Watchdog : public QObject
{
public:
    void start()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &Watchdog::tick, Qt::UniqueConnection);
        m_clock.start();
        m_lastNs = 0;
        m_lastWaitNs = runQueueWaitNs();
        m_longestNs = 0;
        m_timer.start();
    }
    qint64 stop()
    {
        tick();
        m_timer.stop();
        return m_longestNs / 1000000;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 waited = runQueueWaitNs();
        m_longestNs = std::max(m_longestNs, (now - m_lastNs) - (waited - m_lastWaitNs));
        m_lastNs = now;
        m_lastWaitNs = waited;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_lastWaitNs = 0;
    qint64 m_longestNs = 0;
};

// The control endpoint of the local service (faults), called without blocking the event loop.
class Control
{
public:
    int send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(testServiceOrigin() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(m_manager.sendCustomRequest(request, method, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10s, &loop, &QEventLoop::quit);
        loop.exec();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private:
    QNetworkAccessManager m_manager;
};

bool waitUntil(const std::function<bool()> &condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

// One screen: the request its fault applies to, a reply body of the right
// JSON syntax but wrong types for it, and how to open it and read what it shows.
struct Screen
{
    QString method;
    QString path;
    QByteArray wrongTyped;
};

const QString kInvalid = QStringLiteral("The server returned an invalid response.");
const QString kLate = QStringLiteral("The service did not answer in time.");
const QString kRequestFailed = QStringLiteral("Request failed");
const QString kClosed = QStringLiteral("Cannot reach the service: Connection closed");

} // namespace

class FaultMatrixTest : public QObject
{
    Q_OBJECT
    Control m_control;
    Watchdog m_watchdog;
    std::unique_ptr<TestSession> m_session;
    std::unique_ptr<FakeFacilities> m_facilities;
    EngineRecorder m_engines;
    Timings m_saved;

    const QMap<QString, Screen> m_screens{
        {"home", {"GET", "/api/v1/movies", R"({"data":[{"id":"seven","title":"A"}]})"}},
        {"archive movies", {"GET", "/api/v1/catalog/movies", R"({"data":[],"page":"two"})"}},
        {"archive series", {"GET", "/api/v1/tv/archive", R"({"data":{"id":1}})"}},
        {"archive live", {"GET", "/api/v1/live-tv", R"({"data":[1,2,3]})"}},
        {"search", {"GET", "/api/v1/movies", R"({"data":"none"})"}},
        {"detail", {"GET", "/api/v1/movies/*", R"({"data":[{"id":1}]})"}},
        {"person", {"GET", "/api/v1/people/*", R"({"data":"Ada"})"}},
        {"account", {"GET", "/api/v1/auth/me", R"({"user":"demo"})"}},
        {"sign-in", {"POST", "/api/v1/auth/login", R"({"token":42,"user":{}})"}},
        {"player",
         {"POST", "/api/v1/playback/sessions", R"({"status":"ready","progress":"half"})"}},
        // The media of a title as the player screen plays it with libmpv (through the media relay).
        {"player media", {"GET", "/media/vod/long/*", {}}},
    };

    // Opens `screen`, waits until it has settled and returns the text it shows.
    QString open(const QString &screen)
    {
        if (screen == "home") {
            HomeState home;
            CatalogApi catalog;
            home.setMovies(new CatalogRequest(catalog.movies(), &home));
            if (!waitUntil([&] { return home.page() != HomeState::Page::Loading; })) {
                return QStringLiteral("(still loading)");
            }
            // The page shows its error view; the request keeps the reason.
            return home.page() == HomeState::Page::Failed ? home.movies()->errorText()
                                                          : QStringLiteral("(not failed)");
        }
        if (screen.startsWith("archive")) {
            RemoteArchiveState archive;
            archive.setType(screen.endsWith("movies")   ? QStringLiteral("movie")
                            : screen.endsWith("series") ? QStringLiteral("tv")
                                                        : QStringLiteral("live"));
            archive.start();
            if (!waitUntil(
                    [&] { return archive.status() != RemoteArchiveState::Status::Loading; })) {
                return QStringLiteral("(still loading)");
            }
            return archive.errorText();
        }
        if (screen == "search") {
            SearchViewState search;
            QSignalSpy ended(&search, &SearchViewState::searchEnded);
            search.search(QStringLiteral("the"));
            if (!waitUntil([&] { return !ended.isEmpty(); })) {
                return QStringLiteral("(still loading)");
            }
            // A failed search shows nothing: no results, no spinner.
            return QStringLiteral("failed %1, %2 results, loading %3")
                .arg(ended.first().at(1).toBool())
                .arg(search.count())
                .arg(search.loading());
        }
        if (screen == "detail") {
            DetailScreenState detail;
            MediaItem item;
            item.id = 1;
            item.type = QStringLiteral("movie");
            detail.setItem(item);
            if (!waitUntil([&] {
                    return detail.status() == DetailScreenState::Status::Failed ||
                           detail.status() == DetailScreenState::Status::Loaded;
                })) {
                return QStringLiteral("(still loading)");
            }
            return detail.errorText();
        }
        if (screen == "person") {
            PersonScreenState person;
            person.setPersonId(QStringLiteral("1"));
            if (!waitUntil([&] {
                    return person.status() == PersonScreenState::Status::Failed ||
                           person.status() == PersonScreenState::Status::Loaded;
                })) {
                return QStringLiteral("(still loading)");
            }
            return person.errorText();
        }
        if (screen == "account") {
            // The stored sign-in is checked at start-up; a check that fails signs out locally
            // and the account page and menu show the signed-out texts.
            AccountScreenState account;
            bool done = false;
            [](bool &flag) -> QCoro::Task<> {
                co_await Session::instance()->restore();
                flag = true;
            }(done);
            if (!waitUntil([&] { return done; })) {
                return QStringLiteral("(still checking)");
            }
            return QStringLiteral("%1 · %2 · %3")
                .arg(account.showsAccount() ? "signed in" : "signed out",
                     Session::instance()->userName(), account.membershipTitle());
        }
        if (screen == "sign-in") {
            AuthScreenState auth;
            auth.setEmail(QStringLiteral("demo@quillar.local"));
            auth.setPassword(QStringLiteral("not the password"));
            QSignalSpy busy(&auth, &AuthScreenState::busyChanged);
            auth.submit();
            if (!waitUntil([&] { return busy.size() >= 2 && !auth.busy(); })) {
                return QStringLiteral("(still busy)");
            }
            return auth.errorText();
        }
        if (screen == "player") {
            PlayerScreenState player;
            player.setRequest(PlayerRequest::movie(1));
            player.begin();
            if (!waitUntil([&] { return !player.error().isEmpty(); })) {
                return QStringLiteral("(no error)");
            }
            return player.error();
        }
        if (screen == "player media") {
            setPlayerEngineFactory([](QObject *parent) -> PlayerEngine * {
                // No picture here: the engine loads without waiting for a video surface.
                auto *engine = new MpvEngine(MpvEngineOptions{.videoSurface = false}, parent);
                engine->setPropertyString("ao", "null"); // no sound device here
                return engine;
            });
            Timings t = timings();
            t.engineOpenTimeout = std::chrono::milliseconds(kMediaWaitMs);
            t.startWatchdog = kStartWatchdog;
            t.stallCheck = kStallCheck;
            setTimings(t);
            PlayerScreenState player;
            player.setRequest(PlayerRequest::movie(1));
            player.begin();
            if (!waitUntil([&] { return !player.error().isEmpty(); }, kMediaWaitMs)) {
                return QStringLiteral("(no error)");
            }
            return player.error();
        }
        return QStringLiteral("(unknown screen)");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(useLocalService(), kNoLocalService);
        m_saved = timings();
        MpvEngine::initialiseLibrary();
        m_session = std::make_unique<TestSession>();
        QCOMPARE(m_control.send("DELETE", "/__control/faults"), 200);
    }
    void cleanupTestCase()
    {
        m_control.send("DELETE", "/__control/faults");
        setTimings(m_saved);
        m_session.reset();
    }
    void init()
    {
        Timings t = quickTimings();
        t.apiTimeout = kTimeout;
        t.catalogTimeout = kTimeout;
        t.debounce = 1ms;
        t.messageDuration = 5ms;
        m_engines.install();
        // The facilities install these timings (and put the defaults back when they go).
        m_facilities = std::make_unique<FakeFacilities>(t);
        TestSession::signOut();
    }
    void cleanup()
    {
        QCOMPARE(m_control.send("DELETE", "/__control/faults"), 200);
        m_facilities.reset();
        EngineRecorder::uninstall();
        // The media rows' engines are released (their libmpv cores destroyed) before the next row.
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, kMediaWaitMs);
        TestSession::signOut();
        // Let aborted replies and late answers finish before the next row.
        QTest::qWait(20);
    }

    void matrix_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("shown");

        const QJsonObject late{{"latency_ms", kLateMs}};
        const QJsonObject html{
            {"status", 500},
            {"body", "<html><body><h1>500 Internal Server Error</h1></body></html>"}};
        const QJsonObject malformed{{"status", 200},
                                    {"body", R"({"data": [{"id": 1, "title": )"},
                                    {"content_type", "application/json"}};
        const QJsonObject empty{{"status", 204}};
        const QJsonObject dropped{{"drop", true}};
        const QJsonObject midBody{{"stall_after_bytes", 6}, {"stall_ms", 0}};
        const QJsonObject stalled{{"stall_after_bytes", 6}, {"stall_ms", kLateMs}};
        const auto wrong = [this](const QString &screen) {
            return QJsonObject{{"status", 200},
                               {"body", QString::fromUtf8(m_screens.value(screen).wrongTyped)}};
        };
        const auto row = [](const QString &screen, const char *fault, const QJsonObject &switches,
                            const QString &shown) {
            QTest::addRow("%s, %s", qPrintable(screen), fault) << screen << switches << shown;
        };

        // The public catalogue lists (home, search) accept only a 200.
        const QString moviesFailed = QStringLiteral("Could not load movies");
        row("home", "late", late, kLate);
        row("home", "html 500", html, moviesFailed);
        row("home", "malformed", malformed, kInvalid);
        row("home", "wrong types", wrong("home"),
            QStringLiteral("The field \"id\" holds a text instead of a number."));
        row("home", "empty 204", empty, moviesFailed);
        row("home", "dropped", dropped, kClosed);
        row("home", "dropped mid-body", midBody, kClosed);
        row("home", "stalled", stalled, kLate);

        // Every fault, with the wrong-typed answer of one screen.
        const auto everyFault = [&](const QString &screen) {
            return QList<QPair<const char *, QJsonObject>>{{"late", late},
                                                           {"html 500", html},
                                                           {"malformed", malformed},
                                                           {"wrong types", wrong(screen)},
                                                           {"empty 204", empty},
                                                           {"dropped", dropped},
                                                           {"dropped mid-body", midBody},
                                                           {"stalled", stalled}};
        };

        const QString searchFailed = QStringLiteral("failed 1, 0 results, loading 0");
        for (const auto &[name, fault] : everyFault("search")) {
            row("search", name, fault, searchFailed);
        }

        // Every other screen goes through the API client: its error rule.
        for (const QString screen : {"archive movies", "archive series", "archive live", "detail",
                                     "person", "sign-in", "player"}) {
            row(screen, "late", late, kLate);
            row(screen, "html 500", html, kInvalid);
            row(screen, "malformed", malformed, kInvalid);
            row(screen, "empty 204", empty, kInvalid);
            row(screen, "dropped", dropped, kClosed);
            row(screen, "dropped mid-body", midBody, kClosed);
            row(screen, "stalled", stalled, kLate);
        }
        row("archive movies", "wrong types", wrong("archive movies"), kInvalid);
        row("archive series", "wrong types", wrong("archive series"), kInvalid);
        row("archive live", "wrong types", wrong("archive live"), kInvalid);
        row("detail", "wrong types", wrong("detail"), kInvalid);
        row("person", "wrong types", wrong("person"), kInvalid);
        row("sign-in", "wrong types", wrong("sign-in"),
            QStringLiteral("The service's \"token\" is not a text."));
        row("player", "wrong types", wrong("player"),
            QStringLiteral("The playback session reply has a \"progress\" that is not a number."));

        // The media of a title stall while the player screen opens it with libmpv: its master
        // playlist, or every file after its first kilobyte (the playlists pass, the segments do
        // not). Nothing plays, and the start watchdog says so before the stall ends.
        const auto media = [](const char *path, int afterBytes, int ms) {
            return QJsonObject{{"path", path}, {"stall_after_bytes", afterBytes}, {"stall_ms", ms}};
        };
        const QString didNotStart = QStringLiteral(
            "The source did not start within 2 seconds. Retry or choose another source.");
        row("player media", "stalled master playlist",
            media("/media/vod/long/master.m3u8", 6, kLateMs), didNotStart);
        row("player media", "stalled segments", media("/media/vod/long/*", 1000, kLateMs),
            didNotStart);

        // A check of the stored sign-in that fails in any way signs out locally.
        const QString signedOut =
            QStringLiteral("signed out · Quillar account · Membership required");
        for (const auto &[name, fault] : everyFault("account")) {
            row("account", name, fault, signedOut);
        }
    }

    void matrix()
    {
        QFETCH(QString, screen);
        QFETCH(QJsonObject, fault);
        QFETCH(QString, shown);

        const Screen target = m_screens.value(screen);
        if (!fault.contains("path")) {
            fault.insert("path", target.path);
        }
        fault.insert("method", target.method);
        QCOMPARE(m_control.send("POST", "/__control/faults",
                                QJsonDocument(fault).toJson(QJsonDocument::Compact)),
                 201);

        if (screen == "account" || screen == "player") {
            // Signed in before the watch starts: storing the sign-in is not the faulted request.
            QVERIFY(TestSession::signInWithToken());
        } else if (screen == "player media") {
            // The media need a real session of the service.
            QVERIFY(signInAsDemo());
        }
        m_watchdog.start();
        const QString text = open(screen);
        const qint64 longestGap = m_watchdog.stop();

        QCOMPARE(text, shown);
        QVERIFY2(longestGap <= kMaxGapMs,
                 qPrintable(QStringLiteral("the UI thread stood still for %1 ms").arg(longestGap)));
    }
};

QTEST_GUILESS_MAIN(FaultMatrixTest)
#include "tst_fault_matrix.moc"
