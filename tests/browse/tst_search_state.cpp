// The search page's state against a scripted catalogue on loopback with
// per-request latency: the pause before searching, the request counter, the
// order of the results, failures, and opening a channel through the sign-in
// gate.
#include "browse/SearchViewState.h"
#include "FakeNavigator.h"
#include "HttpFixture.h"
#include "platform/Timings.h"
#include "Replies.h"
#include "service/Errors.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestSession.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(quillar::test::FixtureResponse)

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kDebounce = 150ms;

// A list answer with one object per name under `key`, ids from `firstId` on.
QByteArray listOf(const QStringList &names, const char *key = "title", qint64 firstId = 1)
{
    QJsonArray data;
    for (qsizetype i = 0; i < names.size(); ++i) {
        data.append(QJsonObject{{"id", firstId + i}, {QLatin1String(key), names.at(i)}});
    }
    return envelope(data);
}

QByteArray channelsOf(const QStringList &names)
{
    QJsonArray data;
    for (qsizetype i = 0; i < names.size(); ++i) {
        data.append(QJsonObject{{"id", 700 + i},
                                {"name", names.at(i)},
                                {"logo_url", "http://127.0.0.1:9/logo.png"},
                                {"country_code", "GB"},
                                {"quality", "HD"}});
    }
    return envelope(data);
}

// The results as "movie:Title", "tv:Title" or "channel:Name".
QStringList shown(const SearchViewState &state)
{
    QStringList out;
    for (const SearchResult &result : state.results()) {
        if (const auto *item = std::get_if<MediaItem>(&result)) {
            out.append(item->type + ':' + item->title);
        } else {
            out.append("channel:" + std::get<QJsonObject>(result).value("name").toString());
        }
    }
    return out;
}

// A navigator that cannot open the live player.
class RefusingNavigator : public FakeNavigator
{
public:
    QCoro::Task<QVariant> push(QString screen, QVariantMap properties = {}) override
    {
        if (screen == QLatin1String("LiveChannelPlayer")) {
            throw Error(QStringLiteral("The channel cannot be played here."));
        }
        co_return co_await FakeNavigator::push(std::move(screen), std::move(properties));
    }
};

} // namespace

class SearchStateTest : public QObject
{
    Q_OBJECT
    HttpFixture m_server;
    std::unique_ptr<TestSession> m_session;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<TestScope> m_scope;

    // The catalogue most cases use.
    void serveDefaults()
    {
        m_server.on("GET", "/api/v1/movies",
                    FixtureResponse::json(listOf({"Warlock", "Cold Front"})));
        m_server.on(
            "GET", "/api/v1/tv",
            FixtureResponse::json(listOf(
                {"War Letters", "Peace Talks", "The Warden", "SWARM", "Wa r"}, "name", 501)));
        m_server.on("GET", "/api/v1/live-tv",
                    FixtureResponse::json(channelsOf({"Warsaw News", "Kids Plus"})));
    }

    // Runs a search to its end and checks that it was shown.
    static void searchAndWait(SearchViewState &state, const QString &text)
    {
        QSignalSpy ended(&state, &SearchViewState::searchEnded);
        state.submit(text);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first(), (QVariantList{true, false}));
        QVERIFY(!state.loading());
    }

    void useDebounce(std::chrono::milliseconds debounce)
    {
        Timings t = timings();
        t.debounce = debounce;
        setTimings(t);
    }

private slots:
    void init()
    {
        m_server.reset();
        ServiceConfig::setOrigin(m_server.origin());
        m_session = std::make_unique<TestSession>();
        Timings t;
        t.debounce = kDebounce;
        t.catalogTimeout = 2s;
        m_scope = std::make_unique<TestScope>(t);
        m_messages = std::make_unique<MessageRecorder>();
        serveDefaults();
    }

    void cleanup()
    {
        m_scope.reset();
        m_messages.reset();
        m_session.reset();
    }

    // Fewer than two characters once trimmed: the results go at once and
    // nothing is sent, not even after the pause.
    void shortTextClearsAtOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one letter") << "w";
        QTest::newRow("spaces around one letter") << "  w \t";
        QTest::newRow("empty") << "";
        QTest::newRow("only spaces") << "    ";
    }
    void shortTextClearsAtOnce()
    {
        QFETCH(QString, text);
        SearchViewState state;
        searchAndWait(state, "war");
        QVERIFY(state.count() > 0);
        const int sent = m_server.requestCount();
        QSignalSpy loading(&state, &SearchViewState::loadingChanged);

        state.changed(text);
        QCOMPARE(state.count(), 0);
        QVERIFY(state.variantResults().isEmpty());
        QVERIFY(!state.loading());
        QVERIFY(!state.searchPending());
        QTest::qWait(int(2 * kDebounce.count()));
        QCOMPARE(m_server.requestCount(), sent);
        QCOMPARE(loading.size(), 0); // never showed the progress bar
    }

    // Edits in quick succession: one search, of the last text, no earlier
    // than the pause after the last edit.
    void quickEditsMakeOneSearch_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("query");
        QTest::newRow("a second character") << QStringList{"w", "wa"} << "wa";
        QTest::newRow("two more after two") << QStringList{"wa", "war", "warl"} << "warl";
        QTest::newRow("spaces around") << QStringList{" w", " wa "} << "wa";
        QTest::newRow("back to one and on") << QStringList{"wa", "w", "wo"} << "wo";
    }
    void quickEditsMakeOneSearch()
    {
        QFETCH(QStringList, edits);
        QFETCH(QString, query);
        SearchViewState state;
        QElapsedTimer sinceLastEdit;
        for (const QString &text : edits) {
            state.changed(text);
            sinceLastEdit.start();
        }
        QVERIFY(state.searchPending());
        QVERIFY(!state.loading());
        QCOMPARE(m_server.requestCount(), 0);

        QTRY_COMPARE(m_server.requestCount("/api/v1/movies"), 1);
        QVERIFY(sinceLastEdit.elapsed() >= kDebounce.count());
        QTRY_VERIFY(!state.loading());
        QTest::qWait(int(2 * kDebounce.count()));
        QCOMPARE(m_server.requestCount("/api/v1/movies"), 1);
        QCOMPARE(m_server.requestCount("/api/v1/tv"), 1);
        QCOMPARE(m_server.requestCount("/api/v1/live-tv"), 1);
        QCOMPARE(m_server.requests("/api/v1/movies").first().queryItems().queryItemValue("q"),
                 query);
        QCOMPARE(m_server.requests("/api/v1/live-tv").first().queryItems().queryItemValue("q"),
                 query);
        QVERIFY(!m_server.requests("/api/v1/tv").first().queryItems().hasQueryItem("q"));
    }

    // Movies as the service answers them (not filtered again), then the series
    // whose title contains the text in any case, then the channels.
    void resultOrderAndSeriesMatching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("lower case") << "war";
        QTest::newRow("upper case, spaces around") << "  WAR ";
        QTest::newRow("mixed case") << "wAr";
    }
    void resultOrderAndSeriesMatching()
    {
        QFETCH(QString, text);
        SearchViewState state;
        QSignalSpy loading(&state, &SearchViewState::loadingChanged);
        state.submit(text);
        QVERIFY(state.loading()); // at once, before any answer
        QTRY_VERIFY(!state.loading());
        QCOMPARE(loading.size(), 2);
        QCOMPARE(shown(state), (QStringList{"movie:Warlock", "movie:Cold Front", "tv:War Letters",
                                            "tv:The Warden", "tv:SWARM", "channel:Warsaw News",
                                            "channel:Kids Plus"}));
        QCOMPARE(m_server.requests("/api/v1/movies").first().query,
                 "per_page=60&q=" + text.trimmed().toUtf8());

        // What the grid binds to: titles as MediaItems, channels by name with
        // their id as text.
        const QVariantList cells = state.variantResults();
        QCOMPARE(cells.size(), 7);
        const QVariantMap movie = cells.at(0).toMap();
        QCOMPARE(movie.value("kind").toString(), QString("title"));
        QCOMPARE(movie.value("item").value<MediaItem>().id, qint64(1));
        const QVariantMap channel = cells.at(5).toMap();
        QCOMPARE(channel.value("kind").toString(), QString("channel"));
        QCOMPARE(channel.value("name").toString(), QString("Warsaw News"));
        QCOMPARE(channel.value("logoUrl").toString(), QString("http://127.0.0.1:9/logo.png"));
        QCOMPARE(channel.value("channelId").typeId(), QMetaType::QString);
        QCOMPARE(channel.value("channelId").toString(), QString("700"));
    }

    void matchingSeriesIgnoresCase()
    {
        QList<MediaItem> series;
        for (const char *title : {"War Letters", "warden", "Peace", "Cold WAR", "W ar"}) {
            MediaItem m;
            m.title = QString::fromUtf8(title);
            series.append(m);
        }
        QStringList titles;
        for (const MediaItem &m : SearchViewState::matchingSeries(series, "War")) {
            titles.append(m.title);
        }
        QCOMPARE(titles, (QStringList{"War Letters", "warden", "Cold WAR"}));
    }

    // A slow search overtaken by a newer one is dropped, even though its
    // answer arrives last.
    void overtakenSearchNeverShows()
    {
        m_server.onSequence("GET", "/api/v1/movies",
                            {FixtureResponse::json(listOf({"Old Movie"})).withDelay(900ms),
                             FixtureResponse::json(listOf({"New Movie"}))});
        SearchViewState state;
        QSignalSpy ended(&state, &SearchViewState::searchEnded);
        QSignalSpy changed(&state, &SearchViewState::resultsChanged);
        state.submit("old");
        QTRY_COMPARE(m_server.requestCount("/api/v1/movies"), 1);
        state.submit("new");

        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0), (QVariantList{true, false}));
        QCOMPARE(shown(state).first(), QString("movie:New Movie"));
        QVERIFY(!state.loading());

        QTRY_COMPARE(ended.size(), 2); // the old one, answered last
        QCOMPARE(ended.at(1), (QVariantList{false, false}));
        QCOMPARE(shown(state).first(), QString("movie:New Movie"));
        QVERIFY(!shown(state).contains("movie:Old Movie"));
        QCOMPARE(changed.size(), 1);
        QVERIFY(!state.loading());
    }

    // Deleting the text while a search is in flight clears the page at once;
    // the search's answer is dropped when it comes.
    void clearingDropsTheSearchInFlight()
    {
        SearchViewState state;
        searchAndWait(state, "wa");
        QVERIFY(state.count() > 0);
        m_server.on("GET", "/api/v1/movies",
                    FixtureResponse::json(listOf({"Late Movie"})).withDelay(600ms));
        QSignalSpy ended(&state, &SearchViewState::searchEnded);
        state.submit("war");
        QVERIFY(state.loading());
        QTRY_COMPARE(m_server.requestCount("/api/v1/movies"), 2);

        state.changed("");
        QCOMPARE(state.count(), 0);
        QVERIFY(!state.loading());
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first(), (QVariantList{false, false}));
        QCOMPARE(state.count(), 0);
        QVERIFY(!state.loading());
    }

    // Enter searches at once, inside the pause, and the waiting search goes.
    void submitSearchesAtOnce()
    {
        useDebounce(10s);
        SearchViewState state;
        state.changed("wa");
        QVERIFY(state.searchPending());
        state.submit("wa");
        QVERIFY(!state.searchPending());
        QVERIFY(state.loading());
        // Far sooner than the pause: this search did not wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), 5000);
        QCOMPARE(m_server.requestCount("/api/v1/movies"), 1);
        QCOMPARE(shown(state).first(), QString("movie:Warlock"));
    }

    // Any of the three requests failing: the progress bar goes, the previous
    // results stay, and nothing is said.
    void failedSearchKeepsPreviousResults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FixtureResponse>("answer");
        QTest::newRow("movies: status 500")
            << "/api/v1/movies" << FixtureResponse::json(errorBody("boom"), 500);
        QTest::newRow("series: not JSON")
            << "/api/v1/tv" << FixtureResponse::text("<html>oops</html>", "text/html");
        QTest::newRow("series: wrong type")
            << "/api/v1/tv" << FixtureResponse::json(R"({"data":[{"id":"five"}]})");
        QTest::newRow("channels: status 503")
            << "/api/v1/live-tv" << FixtureResponse::json(errorBody("down"), 503);
        QTest::newRow("channels: no answer in time")
            << "/api/v1/live-tv" << FixtureResponse::silent();
        QTest::newRow("movies: connection dropped") << "/api/v1/movies" << [] {
            FixtureResponse r = FixtureResponse::json(listOf({"Cut Short", "Cut Again"}));
            r.dropAfter = 5;
            return r;
        }();
    }
    void failedSearchKeepsPreviousResults()
    {
        QFETCH(QString, path);
        QFETCH(FixtureResponse, answer);
        SearchViewState state;
        searchAndWait(state, "war");
        const QStringList before = shown(state);
        QCOMPARE(before.size(), 7);

        m_server.on("GET", path, answer);
        QSignalSpy ended(&state, &SearchViewState::searchEnded);
        QSignalSpy changed(&state, &SearchViewState::resultsChanged);
        state.submit("warden");
        QVERIFY(state.loading());
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first(), (QVariantList{true, true}));
        QVERIFY(!state.loading());
        QCOMPARE(shown(state), before);
        QCOMPARE(changed.size(), 0);
        QVERIFY(m_messages->shown.isEmpty());
        m_server.releaseHeld();
    }

    // A channel opens the live player through the sign-in gate: going back
    // without signing in drops it; signing in opens the player with the
    // channel's record unchanged.
    void channelOpensThroughSignInGate()
    {
        SearchViewState state;
        searchAndWait(state, "war");
        const auto channelAt = static_cast<int>(shown(state).indexOf("channel:Warsaw News"));
        QVERIFY(channelAt > 0);
        const QJsonObject record = std::get<QJsonObject>(state.results().at(channelAt));

        state.playChannel(0); // a movie: not a channel
        state.playChannel(99);
        QCOMPARE(m_scope->navigator.pushed.size(), 0);

        state.playChannel(channelAt);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("AuthScreen"));
        m_scope->navigator.closeTop();
        QTest::qWait(50);
        QCOMPARE(m_scope->navigator.pushed.size(), 1);
        QVERIFY(m_messages->shown.isEmpty());

        state.playChannel(channelAt);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 2);
        QCOMPARE(m_scope->navigator.pushed.at(1).screen, QString("AuthScreen"));
        QVERIFY(TestSession::signInWithToken());
        m_scope->navigator.closeTop();
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 3);
        QCOMPARE(m_scope->navigator.pushed.at(2).screen, QString("LiveChannelPlayer"));
        QCOMPARE(m_scope->navigator.pushed.at(2).properties.value("channel").value<QJsonObject>(),
                 record);

        // Signed in: straight to the player.
        state.playChannel(channelAt + 1);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 4);
        QCOMPARE(m_scope->navigator.pushed.at(3).screen, QString("LiveChannelPlayer"));
        QCOMPARE(
            m_scope->navigator.pushed.at(3).properties.value("channel").value<QJsonObject>().value(
                "name"),
            QJsonValue("Kids Plus"));
        QVERIFY(m_messages->shown.isEmpty());
    }

    // The page closed while the sign-in screen is up: nothing opens afterwards.
    void pageClosedDuringSignIn()
    {
        auto state = std::make_unique<SearchViewState>();
        searchAndWait(*state, "war");
        state->playChannel(static_cast<int>(shown(*state).indexOf("channel:Kids Plus")));
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        state.reset();
        QVERIFY(TestSession::signInWithToken());
        m_scope->navigator.closeTop();
        QTest::qWait(50);
        QCOMPARE(m_scope->navigator.pushed.size(), 1);
    }

    void failureToOpenChannelIsAMessage()
    {
        RefusingNavigator refusing;
        Navigator::setInstance(&refusing);
        QVERIFY(TestSession::signInWithToken());
        SearchViewState state;
        searchAndWait(state, "war");
        state.playChannel(static_cast<int>(shown(state).indexOf("channel:Kids Plus")));
        QTRY_COMPARE(m_messages->shown, QStringList{"The channel cannot be played here."});
        Navigator::setInstance(&m_scope->navigator);
    }

    // A page that goes away takes its waiting search with it, and a search in
    // flight then ends without touching anything.
    void closedPageSearchesNoMore()
    {
        auto waiting = std::make_unique<SearchViewState>();
        waiting->changed("war");
        QVERIFY(waiting->searchPending());
        waiting.reset();
        QTest::qWait(int(3 * kDebounce.count()));
        QCOMPARE(m_server.requestCount(), 0);

        m_server.on("GET", "/api/v1/movies",
                    FixtureResponse::json(listOf({"Late Movie"})).withDelay(300ms));
        auto inFlight = std::make_unique<SearchViewState>();
        inFlight->submit("war");
        QTRY_COMPARE(m_server.requestCount("/api/v1/movies"), 1);
        inFlight.reset();
        QTRY_COMPARE(m_server.answered(), 3);
        QTest::qWait(50); // the late answers reach the finished search's frame
    }
};

QTEST_MAIN(SearchStateTest)
#include "tst_search_state.moc"
