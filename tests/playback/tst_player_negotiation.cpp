// The player screen's playback-session negotiation against a scripted server on loopback: the
// request body, readiness, progress texts, following a changing session id, the absolute
// address rule, media headers, subtitles, wrong-shaped replies, giving up, live channels and
// Retry.
#include "HttpFixture.h"
#include "playback/PlaybackSession.h"
#include "PlayerTestSupport.h"
#include "service/Api.h"
#include "service/MediaRelay.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "TestSession.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {
// The path as the server sees it. sessionPollPath(), tested in pollPaths, returns the part from
// "/playback/sessions/" on, so the "/api/v1" in front is joined on by the client.
const QString kSessions = QStringLiteral("/api/v1/playback/sessions");
const QString kInitial = QStringLiteral("Preparing original stream…");
// Shown when the progress is zero, null or absent. A session that is ready in its first reply must
// skip it.
const QString kOpening = QStringLiteral("Opening the original file…");

FixtureResponse json(const QByteArray &body)
{
    return FixtureResponse::json(body);
}

// Builds the reply of a session still in preparation. Both arguments are pasted in as they are:
// the progress is raw JSON, so "null" and "1e300" reach the parser unchanged, and the id must hold
// no quote or backslash. For example, preparing("g", "5") gives
// {"session_id":"g","status":"preparing","playback_url":null,"progress":5}.
QByteArray preparing(const QByteArray &id, const QByteArray &progress)
{
    QByteArray body = R"({"session_id":")" + id + R"(","status":"preparing","playback_url":null)";
    if (!progress.isEmpty()) {
        body += R"(,"progress":)" + progress;
    }
    return body + "}";
}
} // namespace

// The server and the signed-in session live for the whole class, while the screen, the facilities
// and the engine recorder are set up afresh around each test. Exact request and engine counts in
// the tests depend on that clean start.
class PlayerNegotiationTest : public QObject
{
    Q_OBJECT

    HttpFixture m_server;
    // Tells a test how many engines the screen has made and which addresses the latest was asked
    // to open. A count of zero is the proof that a failed negotiation got no further.
    EngineRecorder m_rec;
    std::unique_ptr<TestSession> m_session;
    std::unique_ptr<FakeFacilities> m_fac;
    std::unique_ptr<PlayerScreenState> m_state;
    QStringList m_statuses; // every status line the screen showed, in order

    // Connects after setRequest() and before begin(), and both sides matter. The initial line set
    // with the request stays out of m_statuses, so progressText can expect its own text as the
    // first entry, and no status that begin() brings about is missed.
    PlayerScreenState *startMovie(qint64 id = 7)
    {
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(PlayerRequest::movie(id));
        connect(m_state.get(), &PlayerScreenState::changed, this, [this] {
            // The signal also reports changes that leave the status alone, so a repeat of the last
            // line is dropped. A line that returns after a different one is recorded again.
            if (m_statuses.isEmpty() || m_statuses.last() != m_state->status()) {
                m_statuses << m_state->status();
            }
        });
        m_state->begin();
        return m_state.get();
    }
    [[nodiscard]] QString origin() const { return m_server.origin().toString(); }
    // Lists the whole request log in order, the creating POST included. The paths are in decoded
    // form and without the query, so an id holding "/" or "?" appears here as it was written, not
    // percent-encoded.
    [[nodiscard]] QStringList polledPaths() const
    {
        QStringList out;
        for (const RecordedRequest &r : m_server.requests()) {
            out << QString::fromLatin1(r.method) + " " + r.path;
        }
        return out;
    }

private Q_SLOTS:
    // The token signed in here is the one the header checks look for as "Bearer secret-token", so
    // the two must change together.
    void initTestCase()
    {
        m_session = std::make_unique<TestSession>();
        QVERIFY(m_session->isValid());
        ServiceConfig::setOrigin(m_server.origin());
        QVERIFY(TestSession::signIn(QJsonObject{{"token", "secret-token"}}));
    }

    void init()
    {
        m_statuses.clear();
        m_rec.install();
        m_fac = std::make_unique<FakeFacilities>();
    }

    // The screen goes first, while the server, the facilities and the recorder it works with still
    // exist. Resetting the server then drops the scripted replies and the log, which lets the next
    // test count its requests from zero.
    void cleanup()
    {
        m_state.reset();
        m_server.reset();
        m_fac.reset();
        EngineRecorder::uninstall();
    }

    void readyAtOnceOpensWithoutWaiting()
    {
        m_server.on(
            "POST", kSessions,
            json(
                R"({"session_id":"s1","status":"ready","progress":100,)"
                R"("playback_url":"/media/vod/a.m3u8",)"
                R"("subtitles":[{"url":"/media/vod/en.vtt","label":"English","language":"en"}]})"));
        startMovie(7);
        // The negotiation is asynchronous, so this spins the event loop until both conditions hold
        // or the time runs out. Testing the count first keeps last() from being asked for an
        // engine before one exists.
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        QCOMPARE(m_server.requests().size(), 1);
        const RecordedRequest post = m_server.requests().first();
        QCOMPARE(post.method, QByteArray("POST"));
        // Compared byte for byte, so key order and spacing count as well. A body written out from
        // a QJsonObject, which sorts its keys, would start with "content_id" and fail here.
        QCOMPARE(post.body,
                 QByteArray(R"({"content_type":"movie","content_id":7,"quality":"1080p",)"
                            R"("client_mode":"native","direct_play_supported":true})"));
        QCOMPARE(post.header("Authorization"), QByteArray("Bearer secret-token"));
        // No progress was ever shown: the status went from the initial line straight to none.
        QVERIFY(!m_statuses.contains(kOpening));
        // The screen keeps the service address made absolute, not the relay address that the
        // engine is given.
        QCOMPARE(m_state->playbackUrl(), origin() + "/media/vod/a.m3u8");
        QCOMPARE(m_state->subtitles().size(), 1);
        QCOMPARE(m_state->subtitles().first().value("label").toString(), QStringLiteral("English"));
        QCOMPARE(m_state->status(), QString());
        QVERIFY(!m_state->overlayVisible());
    }

    // The halves pin the rounding rule: rounding to the nearest even number would turn 42.5 into
    // 42 and 0.5 into 0. The 0.5 row also shows that the opening line belongs to zero itself and
    // not to small progress, which reads 1%.
    void progressText_data()
    {
        QTest::addColumn<QByteArray>("progress"); // JSON, empty: the key is absent
        QTest::addColumn<QString>("status");
        const QString prefix = QStringLiteral("Preparing original stream · ");
        QTest::newRow("42.5 rounds up") << QByteArray("42.5") << prefix + "43%";
        QTest::newRow("a half rounds away from zero") << QByteArray("0.5") << prefix + "1%";
        QTest::newRow("2.4 rounds down") << QByteArray("2.4") << prefix + "2%";
        QTest::newRow("100") << QByteArray("100") << prefix + "100%";
        // More than done is shown as done, however large the number.
        QTest::newRow("above 100") << QByteArray("250.4") << prefix + "100%";
        // Converting a double this large to an integer is undefined in C++, so the limit of 100
        // has to be applied before any conversion.
        QTest::newRow("beyond 64 bits") << QByteArray("1e300") << prefix + "100%";
        QTest::newRow("zero") << QByteArray("0") << kOpening;
        QTest::newRow("null") << QByteArray("null") << kOpening;
        QTest::newRow("absent") << QByteArray() << kOpening;
    }
    void progressText()
    {
        QFETCH(QByteArray, progress);
        QFETCH(QString, status);
        Timings t = quickTimings();
        t.pollInterval = std::chrono::hours(1); // the screen waits after showing the status
        setTimings(t);
        m_server.on("POST", kSessions, json(preparing("p1", progress)));
        startMovie();
        QTRY_COMPARE(m_state->status(), status);
        QCOMPARE(m_statuses.first(), status); // shown right after the creating request
        QVERIFY(m_state->overlayVisible());
        QCOMPARE(m_state->overlayText(), status);
        // With an hour between polls the first GET does not go out during the test, which is why
        // no reply is scripted for it.
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(m_rec.count(), 0);
    }

    // Walks through three replies. The first says "ready" but has a null address, so s1 is polled.
    // The second has an address, but its status is "READY" at 50%, which does not count as ready
    // either; it names s2, and the next poll goes there. The third has both the status and an
    // address, and opens.
    void readinessAndAChangingSessionId()
    {
        m_server.on(
            "POST", kSessions,
            json(R"({"session_id":"s1","status":"ready","playback_url":null,"progress":10})"));
        m_server.on(
            "GET", kSessions + "/s1",
            json(R"({"session_id":"s2","status":"READY","playback_url":"/x.m3u8","progress":50})"));
        // Two lenient cases in one reply: an address without a leading slash is resolved against
        // the service origin, and null subtitles mean an empty list, not the error that a string
        // in their place causes.
        m_server.on("GET", kSessions + "/s2",
                    json(R"({"session_id":"s2","status":"ready","playback_url":"media/vod/b.m3u8",)"
                         R"("progress":100,"subtitles":null})"));
        startMovie();
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        QCOMPARE(polledPaths(), QStringList({"POST " + kSessions, "GET " + kSessions + "/s1",
                                             "GET " + kSessions + "/s2"}));
        // Compares the first two entries alone, so whatever the screen shows while it opens the
        // stream is left free.
        QCOMPARE(m_statuses.mid(0, 2), QStringList({"Preparing original stream · 10%",
                                                    "Preparing original stream · 50%"}));
        QCOMPARE(MediaRelay::targetOf(m_rec.last()->opens.first().url).toString(),
                 origin() + "/media/vod/b.m3u8");
        QVERIFY(m_state->subtitles().isEmpty());
    }

    void addressesAndHeaders_data()
    {
        QTest::addColumn<QString>("playbackUrl");
        QTest::addColumn<QString>("opened"); // "@" stands for the service origin
        QTest::addColumn<bool>("bearer");
        QTest::newRow("path with a slash") << "/media/a.m3u8"
                                           << "@/media/a.m3u8" << true;
        QTest::newRow("path without a slash") << "media/a.m3u8"
                                              << "@/media/a.m3u8" << true;
        QTest::newRow("absolute on the service host") << "@/media/c.mp4"
                                                      << "@/media/c.mp4" << true;
        // Nothing has to listen at this address, since the test compares it without fetching it.
        QTest::newRow("another host gets no token") << "http://localhost:9/a.m3u8"
                                                    << "http://localhost:9/a.m3u8" << false;
    }
    void addressesAndHeaders()
    {
        QFETCH(QString, playbackUrl);
        QFETCH(QString, opened);
        QFETCH(bool, bearer);
        // The rows are written before the origin is filled in. One without "@", such as the other
        // host, passes through unchanged.
        playbackUrl.replace("@", origin());
        opened.replace("@", origin());
        m_server.on("POST", kSessions,
                    json(R"({"session_id":"s","status":"ready","playback_url":")" +
                         playbackUrl.toUtf8() + R"("})"));
        startMovie();
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        const auto &call = m_rec.last()->opens.first();
        // The engine gets a relay address and no headers; the relay adds the token per request
        // where Api::mediaHeaders allows it.
        QCOMPARE(MediaRelay::targetOf(call.url).toString(), opened);
        // Checked while compiling: a further parameter for headers, or a second overload that
        // makes the name ambiguous, stops the build here.
        static_assert(
            std::is_same_v<decltype(&PlayerEngine::open), QCoro::Task<> (PlayerEngine::*)(QUrl)>,
            "the engine is given an address and nothing else");
        // Asks about the target behind the relay address, because the rule on who gets the token
        // concerns the host that is finally contacted, not the relay.
        const HeaderList relayed = Api::mediaHeaders(MediaRelay::targetOf(call.url));
        QCOMPARE(relayed.contains({"Authorization", "Bearer secret-token"}), bearer);
        QCOMPARE(m_state->url(playbackUrl), opened);
    }

    // Each row pairs a reply with the exact text the screen must show. The progress is checked
    // even while the session is preparing, and the subtitle rows carry no "session_id", yet the
    // error they expect is about the subtitles. An empty or wrongly typed address is an error,
    // unlike a null one, which means polling on.
    void wrongShapes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("not an object")
            << QByteArray(R"(["ready"])") << "The playback session reply is not a JSON object.";
        QTest::newRow("progress as text")
            << QByteArray(R"({"session_id":"s","status":"preparing","progress":"10"})")
            << "The playback session reply has a \"progress\" that is not a number.";
        QTest::newRow("subtitles not a list")
            << QByteArray(R"({"status":"ready","playback_url":"/a","subtitles":"en.vtt"})")
            << "The playback session reply has \"subtitles\" that are not a list.";
        QTest::newRow("subtitles not objects")
            << QByteArray(R"({"status":"ready","playback_url":"/a","subtitles":["en.vtt"]})")
            << "The playback session reply has \"subtitles\" that are not all objects.";
        QTest::newRow("ready with a list for its address")
            << QByteArray(R"({"session_id":"s","status":"ready","playback_url":["/a"]})")
            << "The playback session reply has a \"playback_url\" that is not an address.";
        QTest::newRow("ready with an empty address")
            << QByteArray(R"({"session_id":"s","status":"ready","playback_url":""})")
            << "The playback session reply has a \"playback_url\" that is not an address.";
    }
    // A malformed first reply ends the negotiation at once: no poll follows, no engine is made,
    // and the overlay stays up with the error.
    void wrongShapes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        m_server.on("POST", kSessions, json(reply));
        startMovie();
        QTRY_COMPARE(m_state->error(), error);
        QCOMPARE(m_rec.count(), 0);
        QCOMPARE(m_server.requests().size(), 1);
        QVERIFY(m_state->overlayVisible());
    }

    // Tests the path function alone, without a server. Reserved characters are percent-encoded so
    // that decoding gives the id back: "50% done" becomes "50%25%20done", where the percent sign
    // itself has to be encoded too.
    void pollPaths_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("path");
        const QString base = QStringLiteral("/playback/sessions/");
        QTest::newRow("plain") << "s-1_a.b~" << base + "s-1_a.b~";
        QTest::newRow("a slash stays in the segment") << "a/b" << base + "a%2Fb";
        QTest::newRow("a question mark starts no query") << "a?b=1" << base + "a%3Fb%3D1";
        QTest::newRow("a hash starts no fragment") << "a#b" << base + "a%23b";
        // Dots are unreserved characters and need no encoding, so the id comes out as it is and
        // the segments before it are kept.
        QTest::newRow("dots do not climb") << ".." << base + "..";
        QTest::newRow("percent and space") << "50% done" << base + "50%25%20done";
        QTest::newRow("non-ASCII as UTF-8") << "é" << base + "%C3%A9";
        QTest::newRow("empty") << "" << base;
    }
    void pollPaths()
    {
        QFETCH(QString, sessionId);
        QFETCH(QString, path);
        QCOMPARE(sessionPollPath(sessionId), path);
    }

    // A session id with "/", "?" and "#" in it is polled at one path: the server sees the whole
    // id as the last segment.
    void sessionIdIsOnePathSegment()
    {
        const QString id = QStringLiteral("a/b?c=1#d");
        m_server.on("POST", kSessions,
                    json("{\"session_id\":\"a/b?c=1#d\",\"status\":\"preparing\",\"progress\":5}"));
        // Scripted under the decoded id, since that is the form the server matches and records. On
        // the wire the last segment is "a%2Fb%3Fc%3D1%23d".
        m_server.on("GET", kSessions + "/" + id,
                    json("{\"session_id\":\"a/b?c=1#d\",\"status\":\"ready\","
                         "\"playback_url\":\"/p.m3u8\"}"));
        startMovie();
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        QCOMPARE(polledPaths(), QStringList({"POST " + kSessions, "GET " + kSessions + "/" + id}));
        // An unencoded "?" in the id would have moved "c=1" into the query.
        QCOMPARE(m_server.requests().last().query, QByteArray());
        QCOMPARE(m_state->error(), QString());
    }

    // Were the last reply examined, its text progress would give the "not a number" error from
    // wrongShapes. Both rows expect the same timeout text instead.
    void givesUpAfterTheAttempts_data()
    {
        QTest::addColumn<QByteArray>("lastReply");
        QTest::newRow("still preparing") << preparing("g", "6");
        QTest::newRow("malformed, and not examined") << QByteArray(R"({"progress":"late"})");
    }
    void givesUpAfterTheAttempts()
    {
        QFETCH(QByteArray, lastReply);
        Timings t = quickTimings();
        // The limit counts polls and not the creating POST, so this test makes four requests: one
        // POST and three GETs.
        t.pollAttempts = 3;
        setTimings(t);
        m_server.on("POST", kSessions, json(preparing("g", "5")));
        m_server.onSequence(
            "GET", kSessions + "/g",
            {json(preparing("g", "6")), json(preparing("g", "7")), json(lastReply)});
        startMovie();
        QTRY_COMPARE(m_state->error(),
                     QStringLiteral("The original stream took too long to prepare."));
        QCOMPARE(m_server.requestCount(kSessions + "/g"), 3); // the third reply is not examined
        QCOMPARE(m_rec.count(), 0);
    }

    void liveOpensItsAddressUnchanged()
    {
        // Set before begin(), so that the behaviour is in place on the new engine by the time the
        // screen asks it to open.
        m_rec.onMake = [](FakePlayerEngine *engine, int) {
            engine->setOpenBehaviour(FakePlayerEngine::OpenBehaviour::Hang);
        };
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(PlayerRequest::live(QStringLiteral("live/7/index.m3u8")));
        // The request alone already puts up the overlay and the initial line, before begin()
        // starts anything.
        QCOMPARE(m_state->status(), kInitial);
        QVERIFY(m_state->overlayVisible());
        m_state->begin();
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        // Compared directly, without MediaRelay::targetOf(): this relative address is neither
        // resolved against the origin, as a relative "playback_url" would be, nor replaced by a
        // relay address.
        QCOMPARE(m_rec.last()->opens.first().url.toString(), QStringLiteral("live/7/index.m3u8"));
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(m_state->subtitles().isEmpty());
        QVERIFY(!m_state->hasNextEpisode());
    }

    // Covers both paths of retry(). After the 503 there is no address, so the first retry asks for
    // a new session. After a successful open there is one, so the second retry goes straight to a
    // new engine.
    void retryAfterAFailedNegotiation()
    {
        m_server.onSequence(
            "POST", kSessions,
            {FixtureResponse::json(R"({"error":{"message":"Out of sessions"}})", 503),
             json(R"({"session_id":"r","status":"ready","playback_url":"/r.m3u8",)"
                  R"("subtitles":[{"url":"/r.vtt"},{"url":"/r2.vtt"}]})")});
        startMovie();
        QTRY_VERIFY(!m_state->error().isEmpty());
        QVERIFY(m_state->overlayVisible());
        QCOMPARE(m_state->overlayText(), m_state->error());
        QCOMPARE(m_state->playbackUrl(), QString());

        m_state->retry();
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        QVERIFY(m_statuses.contains(QStringLiteral("Reopening the original source…")));
        // The failed POST and the successful one.
        QCOMPARE(m_server.requestCount(kSessions), 2);
        // Entries with nothing but a "url" are accepted; label and language may be absent.
        QCOMPARE(m_state->subtitles().size(), 2);

        // With an address known, Retry reopens it without a new session; subtitles stay.
        m_state->retry();
        // The failed attempt made no engine, so the first retry made number one and this retry
        // makes number two, which has a single open of its own.
        QTRY_VERIFY(m_rec.count() == 2 && m_rec.last()->opens.size() == 1);
        QCOMPARE(m_server.requestCount(kSessions), 2);
        QCOMPARE(MediaRelay::targetOf(m_rec.last()->opens.first().url).toString(),
                 origin() + "/r.m3u8");
        QCOMPARE(m_state->subtitles().size(), 2);
    }
};

// The test shows no window, so a QCoreApplication with its event loop is enough. The .moc include
// below has to stay, because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(PlayerNegotiationTest)
#include "tst_player_negotiation.moc"
