// The viewing history: its rules as a table, and the store against real files (private modes,
// atomic replacement when the disk refuses a write, damaged and unreadable files set aside, the
// bound, one history per user and service).
#include "platform/ViewingStore.h"
#include "service/ServiceConfig.h"
#include "service/ViewingHistory.h"
#include "service/ViewingProgress.h"
#include "TestSession.h"

#include <csignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace quillar;
using namespace quillar::test;

namespace {

const QUrl kOrigin(QStringLiteral("http://127.0.0.1:9"));

bool signInAs(const QJsonValue &id)
{
    QJsonObject user{{QStringLiteral("name"), QStringLiteral("Viewer")}};
    if (!id.isUndefined()) {
        user.insert(QStringLiteral("id"), id);
    }
    return TestSession::signIn(QJsonObject{{QStringLiteral("token"), QStringLiteral("t")},
                                           {QStringLiteral("user"), user}});
}

ViewingEntry movie(qint64 id)
{
    ViewingEntry e;
    e.contentId = id;
    e.contentType = QStringLiteral("movie");
    e.title = QStringLiteral("Movie %1").arg(id);
    e.itemId = id;
    e.itemType = QStringLiteral("movie");
    e.itemTitle = e.title;
    e.posterUrl = QStringLiteral("/posters/%1.jpg").arg(id);
    return e;
}

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList setAside(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QStringLiteral(".unreadable-*")},
                   QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class ViewingHistoryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> m_session;
    ViewingHistory *history() { return ViewingHistory::instance(); }

private Q_SLOTS:
    void initTestCase() { ServiceConfig::setOrigin(kOrigin); }

    void init()
    {
        m_session = std::make_unique<TestSession>();
        QVERIFY(m_session->isValid());
    }
    void cleanup()
    {
        history()->waitForWrites();
        m_session.reset();
        ServiceConfig::setOrigin(kOrigin);
    }

    void rules_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("reachedEnd");
        QTest::addColumn<int>("state"); // ViewingState
        QTest::addColumn<double>("resume");
        const int none = int(ViewingState::NotStarted);
        const int progress = int(ViewingState::InProgress);
        const int finished = int(ViewingState::Finished);
        // A 40 s title: in progress from 4 s (10%), finished from 38 s (5% before the end),
        // resumed 4 s (10%) before.
        QTest::newRow("40 s, just begun") << 3.9 << 40.0 << false << none << 0.0;
        QTest::newRow("40 s, at 10%") << 4.0 << 40.0 << false << progress << 0.0;
        QTest::newRow("40 s, half way") << 20.0 << 40.0 << false << progress << 16.0;
        QTest::newRow("40 s, just before the end") << 37.9 << 40.0 << false << progress << 33.9;
        QTest::newRow("40 s, 5% before the end") << 38.0 << 40.0 << false << finished << 0.0;
        QTest::newRow("40 s, the engine's end") << 12.0 << 40.0 << true << finished << 0.0;
        // A 12 s title: in progress from 1.2 s, finished from 11.4 s.
        QTest::newRow("12 s, at 1.25 s") << 1.25 << 12.0 << false << progress << 0.05;
        QTest::newRow("12 s, at 6 s") << 6.0 << 12.0 << false << progress << 4.8;
        QTest::newRow("12 s, at 11.4 s") << 11.4 << 12.0 << false << finished << 0.0;
        // A two-hour film: in progress from 60 s, finished 120 s before the end, resumed 10 s
        // before.
        QTest::newRow("2 h, at 59 s") << 59.0 << 7200.0 << false << none << 0.0;
        QTest::newRow("2 h, at 60 s") << 60.0 << 7200.0 << false << progress << 50.0;
        QTest::newRow("2 h, at 1 h") << 3600.0 << 7200.0 << false << progress << 3590.0;
        QTest::newRow("2 h, 121 s before the end")
            << 7079.0 << 7200.0 << false << progress << 7069.0;
        QTest::newRow("2 h, 120 s before the end") << 7080.0 << 7200.0 << false << finished << 0.0;
        // Unknown durations never count.
        QTest::newRow("no duration") << 300.0 << 0.0 << false << none << 0.0;
        QTest::newRow("negative duration") << 300.0 << -1.0 << false << none << 0.0;
        QTest::newRow("not a number") << qQNaN() << 40.0 << false << none << 0.0;
    }
    void rules()
    {
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(bool, reachedEnd);
        QFETCH(int, state);
        QFETCH(double, resume);
        QCOMPARE(int(viewingState(position, duration, reachedEnd)), state);
        if (!reachedEnd) {
            QCOMPARE(resumePosition(position, duration), resume);
        }
    }

    // Recording follows the rules: a finished title is watched and loses its position; a title
    // barely begun is kept only when it was kept already; unknown durations record nothing.
    void recording()
    {
        QVERIFY(signInAs(7));
        QVERIFY(history()->active());
        history()->record(movie(1), 2, 40, false);
        QVERIFY(!history()->entry("movie", 1)); // too little to keep
        history()->record(movie(1), 20, 0, false);
        QVERIFY(!history()->entry("movie", 1)); // no duration
        history()->record(movie(1), 20, 40, false);
        QCOMPARE(history()->entry("movie", 1)->position, 20.0);
        QCOMPARE(history()->resumePositionOf("movie", 1), 16.0);
        QCOMPARE(history()->inProgress(18).size(), 1);
        history()->record(movie(1), 39, 40, false);
        QVERIFY(history()->entry("movie", 1)->watched);
        QCOMPARE(history()->entry("movie", 1)->position, 0.0);
        QCOMPARE(history()->inProgress(18).size(), 0);
        // Watched again part of the way: in progress, still watched; started over: out of
        // progress, still kept.
        history()->record(movie(1), 10, 40, false);
        QVERIFY(history()->entry("movie", 1)->inProgress());
        QVERIFY(history()->entry("movie", 1)->watched);
        history()->record(movie(1), 1, 40, false);
        QVERIFY(!history()->entry("movie", 1)->inProgress());
        // Live channels are never kept.
        ViewingEntry live = movie(2);
        live.contentType = QStringLiteral("live");
        history()->record(live, 20, 40, false);
        QCOMPARE(history()->entries().size(), 1);
        // Most recent first, at most the limit.
        for (int i = 10; i < 30; ++i) {
            history()->record(movie(i), 20, 40, false);
        }
        const QList<ViewingEntry> shown = history()->inProgress(18);
        QCOMPARE(shown.size(), 18);
        QCOMPARE(shown.first().contentId, 29);
        QCOMPARE(shown.last().contentId, 12);
    }

    // The folder is 0700 and the file 0600, beside the preferences; a write the disk refuses
    // leaves the last complete file as it was.
    void privateFilesWrittenAtomically()
    {
        QVERIFY(signInAs(QStringLiteral("user-a")));
        const QString path = history()->filePath();
        QVERIFY(path.startsWith(m_session->directory() + QStringLiteral("/viewing/")));
        history()->record(movie(1), 20, 40, false);
        history()->waitForWrites();
        QVERIFY(QFile::exists(path));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), mode_t(0700));
        const QByteArray good = contents(path);
        QCOMPARE(readViewingHistory(path).size(), 1);

        // Files may grow no further than the current one: the next, larger write fails.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit small = before;
        small.rlim_cur = rlim_t(good.size() + 16);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        for (int i = 2; i < 7; ++i) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("Cannot write the viewing history"));
            history()->record(movie(i), 20, 40, false);
        }
        history()->waitForWrites();
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &before), 0);
        QCOMPARE(contents(path), good);
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1);

        // With room again the whole history is written.
        history()->record(movie(7), 20, 40, false);
        history()->waitForWrites();
        QCOMPARE(readViewingHistory(path).size(), 7);
        QCOMPARE(modeOf(path), mode_t(0600));
    }

    // A file that is damaged, not a history, or cannot be read at all is set aside with one
    // line logged, and the user starts with an empty history that is written anew.
    void unreadableFileSetAside_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a folder stands where the file goes
        QTest::newRow("damaged") << QByteArray(R"({"entries": [{"id": "1", "type")");
        QTest::newRow("not a history") << QByteArray("[1, 2, 3]");
        QTest::newRow("unreadable") << QByteArray();
    }
    void unreadableFileSetAside()
    {
        QFETCH(QByteArray, content);
        QVERIFY(signInAs(5));
        const QString path = history()->filePath();
        history()->record(movie(1), 20, 40, false);
        history()->waitForWrites();
        TestSession::signOut();
        QVERIFY(!history()->active());

        QVERIFY(QFile::remove(path));
        if (content.isEmpty()) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("The viewing history .* set aside as .*"));
        QVERIFY(signInAs(5));
        QCOMPARE(history()->filePath(), path);
        QVERIFY(history()->entries().isEmpty());
        QCOMPARE(setAside(path).size(), 1);

        history()->record(movie(2), 20, 40, false);
        history()->waitForWrites();
        const QList<ViewingEntry> stored = readViewingHistory(path);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().contentId, 2);
    }

    // At most 500 titles: the least recently changed go first, in memory and on disk.
    void bounded()
    {
        QVERIFY(signInAs(9));
        for (int i = 1; i <= ViewingHistory::kMaxEntries + 10; ++i) {
            history()->record(movie(i), 20, 40, false);
        }
        QCOMPARE(history()->entries().size(), ViewingHistory::kMaxEntries);
        QVERIFY(!history()->entry("movie", 10));
        QVERIFY(history()->entry("movie", 11));
        QVERIFY(history()->entry("movie", ViewingHistory::kMaxEntries + 10));
        history()->waitForWrites();
        QCOMPARE(readViewingHistory(history()->filePath()).size(), ViewingHistory::kMaxEntries);
        // Read back, the history is the same.
        TestSession::signOut();
        QVERIFY(signInAs(9));
        QCOMPARE(history()->entries().size(), ViewingHistory::kMaxEntries);
        QCOMPARE(history()->entries().first().contentId, ViewingHistory::kMaxEntries + 10);
    }

    // Two users, or one user on two services, never see each other's history; a user record
    // without an id keeps nothing. Switching users changes the history at once.
    void perUserAndService()
    {
        QSignalSpy changed(history(), &ViewingHistory::changed);
        QVERIFY(signInAs(1));
        history()->record(movie(100), 20, 40, false);
        const QString first = history()->filePath();

        QVERIFY(signInAs(2));
        QVERIFY(changed.count() >= 2);
        QVERIFY(history()->filePath() != first);
        QVERIFY(history()->entries().isEmpty());
        history()->record(movie(200), 20, 40, false);

        QVERIFY(signInAs(1));
        QCOMPARE(history()->filePath(), first);
        QCOMPARE(history()->entries().size(), 1);
        QCOMPARE(history()->entries().first().contentId, 100);

        // The same id on another service.
        TestSession::signOut();
        ServiceConfig::setOrigin(QUrl(QStringLiteral("http://127.0.0.1:10")));
        QVERIFY(signInAs(1));
        QVERIFY(history()->filePath() != first);
        QVERIFY(history()->entries().isEmpty());

        // No id: nothing is kept, no file is made.
        history()->waitForWrites();
        const QString folder = QFileInfo(first).absolutePath();
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QVERIFY(signInAs(QJsonValue()));
        QVERIFY(!history()->active());
        history()->record(movie(300), 20, 40, false);
        QVERIFY(history()->entries().isEmpty());
        history()->waitForWrites();
        QCOMPARE(QDir(folder).entryList(QDir::Files), files);

        // Clearing empties only the signed-in user's history.
        ServiceConfig::setOrigin(kOrigin);
        QVERIFY(signInAs(2));
        history()->clear();
        QVERIFY(history()->entries().isEmpty());
        QVERIFY(signInAs(1));
        QCOMPARE(history()->entries().size(), 1);
        TestSession::signOut();
        QVERIFY(history()->entries().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ViewingHistoryTest)
#include "tst_viewing_history.moc"
