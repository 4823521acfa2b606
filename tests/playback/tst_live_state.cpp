// The live channel player's state against a scripted server on loopback and the local service:
// changing with the busy flag, stepping with wrap-around (also from a channel missing from the
// list, and over a one-channel list), the country's pages one after another, the channel-list
// sheet, failures and Retry, and the Channel/Page keys through the app's key router.
#include "HttpFixture.h"
#include "LiveTestSupport.h"
#include "platform/KeyRouter.h"
#include "platform/Timings.h"
#include "playback/LiveChannelPlayerState.h"
#include "service/Api.h"
#include "service/ServiceConfig.h"
#include "TestService.h"

#include <memory>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

Q_DECLARE_METATYPE(quillar::test::FixtureResponse)

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {

const QString kList = QStringLiteral("/api/v1/live-tv");

QString playbackPath(const QString &id)
{
    return "/api/v1/live-tv/" + id + "/playback";
}

QString idOf(const QJsonObject &channel)
{
    return QString::number(channel.value("id").toInteger());
}

QStringList idsOf(const QList<QJsonObject> &channels)
{
    QStringList out;
    for (const QJsonObject &c : channels) {
        out << idOf(c);
    }
    return out;
}

} // namespace

class LiveStateTest : public QObject
{
    Q_OBJECT
    HttpFixture m_server;
    std::unique_ptr<TestSession> m_session;
    Timings m_saved;
    QWindow m_window; // where key presses are delivered, as the app's window would get them

    // Scripts the playback request of every channel in `channels`: "/media/live/<id>/index.m3u8".
    void scriptPlayback(const QList<QJsonObject> &channels, std::chrono::milliseconds delay = 0ms)
    {
        for (const QJsonObject &c : channels) {
            m_server.on(
                "POST", playbackPath(idOf(c)),
                FixtureResponse::json(playbackAnswer("/media/live/" + idOf(c) + "/index.m3u8"))
                    .withDelay(delay));
        }
    }

    // A started state on `channel`, its first address known.
    std::unique_ptr<LiveChannelPlayerState> started(const QJsonObject &channel)
    {
        auto state = std::make_unique<LiveChannelPlayerState>();
        state->setChannel(LiveChannel::of(channel));
        state->start();
        [&] { QTRY_VERIFY(!state->busy()); }();
        return state;
    }

    // The ids of the channels whose address was asked for, in order.
    [[nodiscard]] QStringList playbackRequests() const
    {
        QStringList out;
        for (const RecordedRequest &r : m_server.requests()) {
            if (r.method == "POST") {
                out << r.path.section('/', 4, 4);
            }
        }
        return out;
    }

    void sendKey(QEvent::Type type, int key, bool autoRepeat)
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&m_window, &event);
    }

private slots:
    void initTestCase()
    {
        m_saved = timings();
        Timings t = m_saved;
        t.apiTimeout = 5000ms;
        setTimings(t);
        m_session = std::make_unique<TestSession>();
        QVERIFY(TestSession::signInWithToken(QStringLiteral("live-test-token")));
    }
    void cleanupTestCase()
    {
        setTimings(m_saved);
        m_session.reset();
    }

    void init()
    {
        m_server.reset();
        ServiceConfig::setOrigin(m_server.origin());
    }

    // Start: the starting channel alone in the list and asked for at once; the reply's address
    // as the stream and the player's identity; the first page replaces the list.
    void startsWithTheChannel()
    {
        const QList<QJsonObject> listed = channelRecords(101, 3);
        m_server.on("GET", kList, FixtureResponse::json(listPage(listed, 1, 1)).withDelay(300ms));
        scriptPlayback(listed);

        LiveChannelPlayerState state;
        state.setChannel(LiveChannel::of(listed.at(1)));
        state.start();
        QVERIFY(state.busy());
        QCOMPARE(state.status(), LiveChannelPlayerState::Status::Opening);
        QCOMPARE(idsOf(state.channels()), QStringList({"102"}));
        QCOMPARE(state.selectedId(), QString("102"));
        QVERIFY(state.playerKeys().isEmpty());

        QTRY_COMPARE(state.status(), LiveChannelPlayerState::Status::Playing);
        QCOMPARE(state.streamUrl(), QString("/media/live/102/index.m3u8"));
        QCOMPARE(state.playerKeys(), QStringList({"102-/media/live/102/index.m3u8"}));
        QCOMPARE(state.playerRequest().contentType, QString("live"));
        QCOMPARE(state.playerRequest().contentId, qint64(0));
        QCOMPARE(state.playerRequest().episodeIndex, -1);
        QCOMPARE(state.playerRequest().streamUrl,
                 m_server.origin().toString() + "/media/live/102/index.m3u8");
        const RecordedRequest post = m_server.requests(playbackPath("102")).first();
        QCOMPARE(post.body, QByteArray("{\"stream_index\":0}"));

        QTRY_COMPARE(state.channelCount(), 3);
        QCOMPARE(idsOf(state.channels()), QStringList({"101", "102", "103"}));
        QCOMPARE(m_server.requests(kList).first().query,
                 QByteArray("country=ZZ&per_page=60&page=1"));
        QCOMPARE(m_server.requestCount(kList), 1);
    }

    // A 64-bit id beyond a JavaScript number's precision reaches the path intact; the country
    // code is percent-encoded as a URI component.
    void idAndCountryAreEncoded()
    {
        QJsonObject channel = channelRecord(9007199254740993, "Wide", "A&B");
        m_server.on("GET", kList, FixtureResponse::json(listPage({channel}, 1, 1)));
        scriptPlayback({channel});
        auto state = started(channel);
        QCOMPARE(playbackRequests(), QStringList({"9007199254740993"}));
        QCOMPARE(state->selectedId(), QString("9007199254740993"));
        QTRY_COMPARE(m_server.requestCount(kList), 1);
        QCOMPARE(m_server.requests(kList).first().query,
                 QByteArray("country=A%26B&per_page=60&page=1"));
    }

    // Next and Previous from the first, a middle and the last channel, wrapping at both ends.
    void stepWrapsAround_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("expected");
        QTest::newRow("next from the last opens the first") << 3 << +1 << "201";
        QTest::newRow("previous from the first opens the last") << 0 << -1 << "204";
        QTest::newRow("next from a middle one") << 1 << +1 << "203";
        QTest::newRow("previous from a middle one") << 2 << -1 << "202";
    }
    void stepWrapsAround()
    {
        QFETCH(int, from);
        QFETCH(int, delta);
        QFETCH(QString, expected);
        const QList<QJsonObject> listed = channelRecords(201, 4);
        m_server.on("GET", kList, FixtureResponse::json(listPage(listed, 1, 1)));
        scriptPlayback(listed);
        auto state = started(listed.at(from));
        QTRY_COMPARE(state->channelCount(), 4);

        state->step(delta);
        QVERIFY(state->busy()); // the old address is gone at once
        QVERIFY(state->streamUrl().isEmpty());
        QCOMPARE(state->selectedId(), expected);
        QTRY_VERIFY(!state->busy());
        QCOMPARE(state->streamUrl(), "/media/live/" + expected + "/index.m3u8");
        QCOMPARE(playbackRequests(), QStringList({idOf(listed.at(from)), expected}));
    }

    // While the list holds the starting channel alone (its first page has not come, failed, or
    // was not a list), Next and Previous ask for that channel again.
    void oneChannelListRepeatsTheChannel_data()
    {
        QTest::addColumn<FixtureResponse>("listAnswer");
        // Answered long after the row has ended (with a second channel that would show).
        QTest::newRow("first page still loading")
            << FixtureResponse::json(listPage(channelRecords(301, 2), 1, 1)).withDelay(5s);
        QTest::newRow("first page failed")
            << FixtureResponse::text("<html>Bad gateway</html>", "text/html");
        QTest::newRow("data is not a list")
            << FixtureResponse::json(R"({"data":{"id":5},"total_pages":1})");
    }
    void oneChannelListRepeatsTheChannel()
    {
        QFETCH(FixtureResponse, listAnswer);
        const QJsonObject channel = channelRecord(301, "Only");
        m_server.on("GET", kList, listAnswer);
        scriptPlayback({channel});
        auto state = started(channel);
        QTRY_COMPARE(m_server.requestCount(kList), 1);
        QTest::qWait(50); // the list's answer, if any, has been read

        state->step(+1);
        QTRY_VERIFY(!state->busy());
        state->step(-1);
        QTRY_VERIFY(!state->busy());
        QCOMPARE(playbackRequests(), QStringList({"301", "301", "301"}));
        QCOMPARE(idsOf(state->channels()), QStringList({"301"}));
        QCOMPARE(state->status(), LiveChannelPlayerState::Status::Playing);
        QCOMPARE(m_server.requestCount(kList), 1); // a failure is not retried
    }

    // The starting channel is not in the service's list: the first page replaces the list
    // without it, Next opens the first channel and Previous the second-to-last.
    void missingChannel_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("expected");
        QTest::newRow("next opens the first") << +1 << "401";
        QTest::newRow("previous opens the second-to-last") << -1 << "404";
    }
    void missingChannel()
    {
        QFETCH(int, delta);
        QFETCH(QString, expected);
        const QList<QJsonObject> listed = channelRecords(401, 5);
        const QJsonObject outsider = channelRecord(499, "Outsider");
        m_server.on("GET", kList, FixtureResponse::json(listPage(listed, 1, 1)));
        scriptPlayback(listed + QList<QJsonObject>{outsider});
        auto state = started(outsider);
        QTRY_COMPARE(state->channelCount(), 5);
        QVERIFY(!idsOf(state->channels()).contains("499"));

        state->step(delta);
        QTRY_VERIFY(!state->busy());
        QCOMPARE(state->selectedId(), expected);
        QCOMPARE(playbackRequests(), QStringList({"499", expected}));
    }

    // Changes asked for while a request is in flight are dropped, not queued: two quick Nexts
    // move one channel, and a sheet row or Retry meanwhile changes nothing.
    void changesWhileBusyAreDropped()
    {
        const QList<QJsonObject> listed = channelRecords(501, 4);
        m_server.on("GET", kList, FixtureResponse::json(listPage(listed, 1, 1)));
        scriptPlayback(listed);
        auto state = started(listed.at(0));
        QTRY_COMPARE(state->channelCount(), 4);
        scriptPlayback(listed, 300ms);

        state->next();
        state->next();
        state->showPlaylist();
        QVERIFY(state->sheetOpen()); // the sheet still opens
        state->chooseRow(3);
        QVERIFY(!state->sheetOpen());
        state->retry();
        QCOMPARE(state->selectedId(), QString("502"));
        QTRY_VERIFY(!state->busy());
        QTest::qWait(100);
        QCOMPARE(playbackRequests(), QStringList({"501", "502"}));
        QCOMPARE(state->selectedId(), QString("502"));
        QCOMPARE(state->streamUrl(), QString("/media/live/502/index.m3u8"));
    }

    // The country's pages one after another: page 2 is asked for only after page 1 came, page 3
    // only after page 2; a sheet opened after the first answer lists that page's channels.
    void pagesOneAfterAnother()
    {
        const QList<QJsonObject> all = channelRecords(1001, 180);
        m_server.onSequence(
            "GET", kList,
            {FixtureResponse::json(listPage(all.mid(0, 60), 1, 3)),
             FixtureResponse::json(listPage(all.mid(60, 60), 2, 3)).withDelay(600ms),
             FixtureResponse::json(listPage(all.mid(120, 60), 3, 3))});
        scriptPlayback(all);
        auto state = started(all.at(0));
        QTRY_COMPARE(m_server.requestCount(kList), 2);
        QTRY_COMPARE(state->channelCount(), 60);
        state->showPlaylist();
        QCOMPARE(state->sheetRows().size(), 60);
        QCOMPARE(state->sheetRows().first().toMap().value("name").toString(),
                 QString("Channel 1001"));
        QCOMPARE(state->sheetRows().last().toMap().value("name").toString(),
                 QString("Channel 1060"));
        QCOMPARE(m_server.requestCount(kList), 2); // page 3 waits for page 2

        QTRY_COMPARE(state->channelCount(), 180);
        QCOMPARE(idsOf(state->channels()), idsOf(all));
        QList<QByteArray> queries;
        for (const RecordedRequest &r : m_server.requests(kList)) {
            queries << r.query;
        }
        QCOMPARE(queries, QList<QByteArray>({"country=ZZ&per_page=60&page=1",
                                             "country=ZZ&per_page=60&page=2",
                                             "country=ZZ&per_page=60&page=3"}));
        QCOMPARE(state->sheetRows().size(), 60); // the open sheet keeps what it opened with
        state->closePlaylist();
        state->showPlaylist();
        QCOMPARE(state->sheetRows().size(), 180);
        // Previous from the first channel wraps to the last of page 3.
        state->previous();
        QTRY_VERIFY(!state->busy());
        QCOMPARE(state->selectedId(), QString("1180"));
    }

    // A page that fails ends the loading quietly; zapping goes on over the pages loaded.
    void laterPageFailureKeepsTheLoadedOnes()
    {
        const QList<QJsonObject> all = channelRecords(1201, 120);
        m_server.onSequence("GET", kList,
                            {FixtureResponse::json(listPage(all.mid(0, 60), 1, 3)),
                             FixtureResponse::text("<html>Unavailable</html>", "text/html")});
        scriptPlayback(all);
        auto state = started(all.at(59));
        QTRY_COMPARE(m_server.requestCount(kList), 2);
        QTest::qWait(100);
        QCOMPARE(state->channelCount(), 60);
        QCOMPARE(state->error(), QString());
        QCOMPARE(m_server.requestCount(kList), 2);
        state->next(); // the last loaded wraps to the first
        QTRY_VERIFY(!state->busy());
        QCOMPARE(state->selectedId(), QString("1201"));
    }

    // The sheet: its heading, its rows, and a row of the channel that plays restarting it.
    void sheetRowRestartsTheSameChannel()
    {
        QList<QJsonObject> listed = channelRecords(601, 3);
        listed[1]["logo_url"] = "http://127.0.0.1:1/logo.png";
        m_server.on("GET", kList, FixtureResponse::json(listPage(listed, 1, 1)));
        scriptPlayback(listed);
        auto state = started(listed.at(1));
        QTRY_COMPARE(state->channelCount(), 3);
        QCOMPARE(state->sheetTitle(), QString("Zedland channels"));
        QCOMPARE(LiveChannelPlayerState::sheetSubtitle(),
                 QString::fromUtf8("Channel +/\u2212 or Page Up/Down"));

        QSignalSpy changes(state.get(), &LiveChannelPlayerState::changed);
        state->showPlaylist();
        QVERIFY(state->sheetOpen());
        const QVariantMap row = state->sheetRows().at(1).toMap();
        QCOMPARE(row.value("id").toString(), QString("602"));
        QCOMPARE(row.value("name").toString(), QString("Channel 602"));
        QCOMPARE(row.value("logoUrl").toString(), QString("http://127.0.0.1:1/logo.png"));
        QCOMPARE(state->sheetRows().at(0).toMap().value("logoUrl").toString(), QString());

        state->chooseRow(1);
        QVERIFY(!state->sheetOpen());
        QVERIFY(state->busy());
        QVERIFY(state->playerKeys().isEmpty()); // the playing screen goes
        QTRY_VERIFY(!state->busy());
        QCOMPARE(state->playerKeys(), QStringList({"602-/media/live/602/index.m3u8"}));
        QCOMPARE(playbackRequests(), QStringList({"602", "602"}));
        QVERIFY(changes.size() >= 2);
    }

    // A failed request shows the service's message; the failed channel stays selected, so Retry
    // and Next start from it.
    void failureAndRetry()
    {
        const QList<QJsonObject> listed = channelRecords(701, 3);
        m_server.on("GET", kList, FixtureResponse::json(listPage(listed, 1, 1)));
        scriptPlayback(listed);
        m_server.on("POST", playbackPath("702"),
                    FixtureResponse::json(R"({"error":{"message":"Channel not found."}})", 404));
        auto state = started(listed.at(0));
        QTRY_COMPARE(state->channelCount(), 3);
        state->next();
        QTRY_COMPARE(state->status(), LiveChannelPlayerState::Status::Failed);
        QCOMPARE(state->error(), QString("Channel not found."));
        QCOMPARE(state->selectedId(), QString("702"));
        QVERIFY(state->playerKeys().isEmpty());

        state->retry();
        QCOMPARE(state->error(), QString());
        QCOMPARE(state->status(), LiveChannelPlayerState::Status::Opening);
        QTRY_COMPARE(state->status(), LiveChannelPlayerState::Status::Failed);
        state->next();
        QTRY_COMPARE(state->status(), LiveChannelPlayerState::Status::Playing);
        QCOMPARE(state->selectedId(), QString("703"));
        QCOMPARE(playbackRequests(), QStringList({"701", "702", "702", "703"}));

        // An answer without an address is a failure, not an endless wait.
        m_server.on("POST", playbackPath("701"), FixtureResponse::json(R"({"status":"ready"})"));
        state->next();
        QTRY_COMPARE(state->status(), LiveChannelPlayerState::Status::Failed);
        QCOMPARE(state->error(), QString("The server returned an invalid response."));
    }

    // The keys, delivered to a window as the app's windows get them: only presses of the four
    // keys zap, in their directions; repeats and releases are not handled.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Channel Up") << int(Qt::Key_ChannelUp) << true << "803";
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << true << "803";
        QTest::newRow("Channel Down") << int(Qt::Key_ChannelDown) << true << "801";
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << true << "801";
        QTest::newRow("Right") << int(Qt::Key_Right) << false << "802";
        QTest::newRow("Space") << int(Qt::Key_Space) << false << "802";
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, handled);
        QFETCH(QString, expected);
        const QList<QJsonObject> listed = channelRecords(801, 3);
        m_server.on("GET", kList, FixtureResponse::json(listPage(listed, 1, 1)));
        scriptPlayback(listed);
        auto state = started(listed.at(1));
        QTRY_COMPARE(state->channelCount(), 3);

        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCOMPARE(KeyRouter::instance()->dispatch(&press), handled);
        QTRY_VERIFY(!state->busy());
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QVERIFY(!KeyRouter::instance()->dispatch(&release));
        QCOMPARE(state->selectedId(), expected);
        QCOMPARE(playbackRequests().size(), handled ? 2 : 1);
    }

    // Holding Page Down: the press zaps once, its auto-repeats do not, also once the first
    // change has finished; the next real press zaps again. Gone with the state, the handler
    // takes no more keys.
    void heldPageDownMovesOne()
    {
        const QList<QJsonObject> listed = channelRecords(901, 5);
        m_server.on("GET", kList, FixtureResponse::json(listPage(listed, 1, 1)));
        scriptPlayback(listed);
        auto state = started(listed.at(2));
        QTRY_COMPARE(state->channelCount(), 5);

        sendKey(QEvent::KeyPress, Qt::Key_PageDown, false);
        QTRY_VERIFY(!state->busy());
        for (int i = 0; i < 5; ++i) {
            sendKey(QEvent::KeyPress, Qt::Key_PageDown, true);
            QTest::qWait(20);
        }
        sendKey(QEvent::KeyRelease, Qt::Key_PageDown, false);
        QTest::qWait(50);
        QVERIFY(!state->busy());
        QCOMPARE(state->selectedId(), QString("902"));
        QCOMPARE(playbackRequests(), QStringList({"903", "902"}));

        sendKey(QEvent::KeyPress, Qt::Key_PageDown, false);
        QTRY_VERIFY(!state->busy());
        QCOMPARE(state->selectedId(), QString("901"));

        state.reset();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QVERIFY(!KeyRouter::instance()->dispatch(&press));
    }

    // Closed while its requests are in flight: their answers are dropped without harm.
    void closedWhileLoading()
    {
        const QList<QJsonObject> listed = channelRecords(1101, 3);
        m_server.on("GET", kList, FixtureResponse::json(listPage(listed, 1, 3)).withDelay(200ms));
        scriptPlayback(listed, 200ms);
        auto state = std::make_unique<LiveChannelPlayerState>();
        state->setChannel(LiveChannel::of(listed.at(0)));
        state->start();
        QTRY_COMPARE(m_server.requestCount(), 2);
        state.reset();
        QTRY_COMPARE(m_server.answered(), 2);
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), 2);
    }

    // Against the local service: Bangladesh has 190 channels on 4 pages; all of them load one
    // page after another, and zapping wraps over the whole country.
    void wholeCountryFromTheService()
    {
        QVERIFY2(useLocalService(SignIn::AsDemo), kNoLocalService);
        const QString origin = testServiceOrigin();
        const QJsonValue first = QCoro::waitFor(Api::get("/live-tv?country=BD&per_page=60&page=1"));
        const QJsonObject channel = first["data"][0].toObject();
        control(origin, "DELETE", "/__control/requests");
        QCOMPARE(channel.value("country_code").toString(), QString("BD"));

        auto state = started(channel);
        QTRY_COMPARE_WITH_TIMEOUT(state->channelCount(), 190, 15000);
        QCOMPARE(state->streamUrl(), "/media/live/" + idOf(channel) + "/index.m3u8");
        QStringList pages;
        for (const QString &r : loggedRequests(origin, "/api/v1/live-tv")) {
            if (r.startsWith("GET")) {
                pages << r;
            }
        }
        QCOMPARE(pages, QStringList({"GET /api/v1/live-tv?country=BD&per_page=60&page=1",
                                     "GET /api/v1/live-tv?country=BD&per_page=60&page=2",
                                     "GET /api/v1/live-tv?country=BD&per_page=60&page=3",
                                     "GET /api/v1/live-tv?country=BD&per_page=60&page=4"}));

        state->previous(); // from the first of the country to its last
        QTRY_VERIFY(!state->busy());
        QCOMPARE(state->selectedId(), idOf(state->channels().last()));
        QCOMPARE(state->status(), LiveChannelPlayerState::Status::Playing);
        state->next(); // and round again
        QTRY_VERIFY(!state->busy());
        QCOMPARE(state->selectedId(), idOf(channel));
        ServiceConfig::setOrigin(m_server.origin());
        QVERIFY(TestSession::signInWithToken(QStringLiteral("live-test-token")));
    }
};

QTEST_MAIN(LiveStateTest)
#include "tst_live_state.moc"
