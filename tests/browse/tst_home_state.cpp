// The home page's rules (rails, hero, info line) and the browse screen's state
// with its two catalogue requests, against a scripted catalogue on loopback.
#include "browse/BrowseScreenState.h"
#include "browse/HomeState.h"
#include "HttpFixture.h"
#include "service/MediaItem.h"
#include "service/ServiceConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// An item's id equals its 1-based position, so an expected slice can be written as a plain range
// of ids.
QList<MediaItem> numbered(int count, bool withBackdrops = false)
{
    QList<MediaItem> list;
    for (int i = 1; i <= count; ++i) {
        MediaItem m;
        m.id = i;
        m.title = QStringLiteral("Movie %1").arg(i);
        if (withBackdrops) {
            m.backdropUrl = QStringLiteral("http://img/%1.jpg").arg(i);
        }
        list.append(m);
    }
    return list;
}

QList<qint64> ids(const QList<MediaItem> &items)
{
    QList<qint64> out;
    for (const MediaItem &m : items) {
        out.append(m.id);
    }
    return out;
}

// Both ends are included: range(19, 20) gives 19 and 20. A start above the end gives an empty
// list.
QList<qint64> range(qint64 from, qint64 to)
{
    QList<qint64> out;
    for (qint64 i = from; i <= to; ++i) {
        out.append(i);
    }
    return out;
}

// Builds a catalogue answer with ids from 1 and titles such as "Movie 19". A count of 0 still
// gives a well-formed body with an empty data array, which is what separates the empty page from
// the failed one.
QByteArray listJson(int count, const QString &prefix)
{
    QJsonArray data;
    for (int i = 1; i <= count; ++i) {
        data.append(QJsonObject{{"id", i}, {"title", QStringLiteral("%1 %2").arg(prefix).arg(i)}});
    }
    return QJsonDocument(QJsonObject{{"data", data}}).toJson();
}

} // namespace

// Checks the pure rules on hand-made lists first, then runs BrowseScreenState against the scripted
// server. There the state owns the two requests, and HomeState is handed them and derives its page
// and rails from their progress. Answers must be scripted before a BrowseScreenState is created,
// since creating it sends the requests.
class HomeStateTest : public QObject
{
    Q_OBJECT
    HttpFixture server;
    HttpFixture *fixture = &server; // one server for the run, reset between cases

private slots:
    // Qt Test calls this before each test function and each data row, so request counts start from
    // zero. The origin has to be set before a test creates its BrowseScreenState, which requests
    // at once.
    void init()
    {
        fixture->reset();
        ServiceConfig::setOrigin(fixture->origin());
    }

    void infoLine_data()
    {
        QTest::addColumn<qint64>("year");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<double>("rating");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole rating")
            << qint64(2019) << "Drama" << 7.0 << QString::fromUtf8("2019  •  Drama  •  ★ 7.0");
        // The rating is rounded to one decimal, so 8.46 shows as 8.5; a whole rating keeps its
        // ".0", as in the row above.
        QTest::newRow("rounded rating")
            << qint64(2021) << "Sci-Fi" << 8.46 << QString::fromUtf8("2021  •  Sci-Fi  •  ★ 8.5");
        // Missing values are not hidden: an empty genre leaves its two separators with four spaces
        // between them, and year and rating show as 0.
        QTest::newRow("empty item")
            << qint64(0) << QString() << 0.0 << QString::fromUtf8("0  •    •  ★ 0.0");
    }
    void infoLine()
    {
        QFETCH(qint64, year);
        QFETCH(QString, genre);
        QFETCH(double, rating);
        QFETCH(QString, expected);
        MediaItem item;
        item.year = year;
        item.genre = genre;
        item.rating = rating;
        QCOMPARE(item.infoLine(), expected);
    }

    // New on Quillar takes 1-18, Trending now 19-36; the rest is in no rail.
    void railSlices_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<qint64>>("newIds");
        QTest::addColumn<QList<qint64>>("trendingIds");
        QTest::newRow("40 movies") << 40 << range(1, 18) << range(19, 36);
        // The second slice starts past the end of the list and comes out empty; it does not borrow
        // movies from the first rail.
        QTest::newRow("10 movies") << 10 << range(1, 10) << QList<qint64>{};
        // A short second slice takes what is left, here two movies.
        QTest::newRow("20 movies") << 20 << range(1, 18) << range(19, 20);
    }
    void railSlices()
    {
        QFETCH(int, count);
        QFETCH(QList<qint64>, newIds);
        QFETCH(QList<qint64>, trendingIds);
        const QList<MediaItem> movies = numbered(count);
        QCOMPARE(ids(HomeState::newRail(movies)), newIds);
        QCOMPARE(ids(HomeState::trendingRail(movies)), trendingIds);
        // The series rail has the same limit of 18, so the last seven of 25 are cut.
        QCOMPARE(ids(HomeState::seriesRail(numbered(25))), range(1, 18));
    }

    void heroIsTheFirstWithABackdrop_data()
    {
        QTest::addColumn<QList<int>>("withBackdrop"); // 1-based positions
        QTest::addColumn<qint64>("heroId");
        QTest::newRow("third has one") << QList<int>{3, 5} << qint64(3);
        QTest::newRow("first has one") << QList<int>{1} << qint64(1);
        // Without any backdrop the first movie becomes the hero, so a list with movies always has
        // one.
        QTest::newRow("none has one") << QList<int>{} << qint64(1);
    }
    void heroIsTheFirstWithABackdrop()
    {
        QFETCH(QList<int>, withBackdrop);
        QFETCH(qint64, heroId);
        QList<MediaItem> movies = numbered(6);
        for (int position : withBackdrop) {
            // Positions count from 1 and the list from 0: position 3 sets movies[2], whose id is
            // 3.
            movies[position - 1].backdropUrl = QStringLiteral("http://img/b.jpg");
        }
        const MediaItem hero = HomeState::heroOf(movies);
        QCOMPARE(hero.id, heroId);
        // The hero stays in its rail as well.
        QVERIFY(ids(HomeState::newRail(movies)).contains(heroId));
    }

    // Both lists are requested once, when the state is made; the
    // home state follows them from pending to the page.
    void homeRequestsStartOnceAndFeedThePage()
    {
        fixture->on("GET", "/api/v1/movies", FixtureResponse::json(listJson(40, "Movie")));
        // The delay keeps the series pending after the movies have arrived. Without it the check
        // that the series rail is still hidden would depend on which answer came first.
        fixture->on(
            "GET", "/api/v1/tv",
            FixtureResponse::json(listJson(3, "Series")).withDelay(std::chrono::milliseconds(300)));
        BrowseScreenState browse;
        HomeState home;
        home.setMovies(browse.movies());
        home.setSeries(browse.series());
        // The event loop has not run since the requests were made, so no answer can have been
        // handled yet and the page has to be loading.
        QCOMPARE(home.page(), HomeState::Page::Loading);

        // The page turns to content on the movies alone; it does not wait for the series.
        QTRY_COMPARE(home.page(), HomeState::Page::Content);
        QCOMPARE(home.newItems().size(), 18);
        QCOMPARE(home.trendingItems().size(), 18);
        // The second rail begins where the first ends, at the 19th movie. Items are variants
        // holding a MediaItem, hence the unwrapping.
        QCOMPARE(home.trendingItems().first().value<MediaItem>().title, QString("Movie 19"));
        QVERIFY(!home.seriesShown()); // the gap while the series are on their way
        QTRY_VERIFY(home.seriesShown());
        QCOMPARE(home.seriesItems().size(), 3);

        // Each on a connection of its own, so their arrival order is not fixed.
        QCOMPARE(fixture->requestCount("/api/v1/movies"), 1);
        QCOMPARE(fixture->requestCount("/api/v1/tv"), 1);
        QCOMPARE(
            fixture->requests("/api/v1/movies").first().queryItems().queryItemValue("per_page"),
            QString("60"));

        // Moving between destinations asks for nothing.
        for (int i : {1, 3, 4, 0}) {
            browse.select(i);
        }
        // Gives a stray request time to reach the server before the total is read. The count
        // without a path covers every address, not just the two lists.
        QTest::qWait(50);
        QCOMPARE(fixture->requestCount(), 2);
    }

    void pageFollowsTheMovieList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The page travels as an int, which spares the enum a metatype declaration of its own.
        QTest::addColumn<int>("page");
        QTest::newRow("failed") << 500 << QByteArray("oops") << int(HomeState::Page::Failed);
        QTest::newRow("empty") << 200 << listJson(0, "Movie") << int(HomeState::Page::Empty);
        // The answer has status 200 and parses as JSON, but its id is text. The whole list then
        // counts as failed; it is not shown as an empty one.
        QTest::newRow("wrong type")
            << 200 << QByteArray(R"({"data":[{"id":"x"}]})") << int(HomeState::Page::Failed);
    }
    void pageFollowsTheMovieList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, page);
        fixture->on("GET", "/api/v1/movies", FixtureResponse::json(body, status));
        // The series succeed in every row, so the outcome can come from nothing but the movie
        // list.
        fixture->on("GET", "/api/v1/tv", FixtureResponse::json(listJson(2, "Series")));
        BrowseScreenState browse;
        HomeState home;
        home.setMovies(browse.movies());
        home.setSeries(browse.series());
        QTRY_COMPARE(int(home.page()), page);
        QVERIFY(home.newItems().isEmpty());
        // With no movies there is no first one to fall back on, and the hero is an invalid item.
        QVERIFY(!home.hero().isValid());
    }

    // A failed series list leaves the gap; the movies are unaffected.
    void failedSeriesLeavesTheGap()
    {
        fixture->on("GET", "/api/v1/movies", FixtureResponse::json(listJson(5, "Movie")));
        fixture->on("GET", "/api/v1/tv", FixtureResponse::json("nope", 503));
        BrowseScreenState browse;
        // Waits for the failure before HomeState exists, so it is handed a request that has
        // already ended. It has to read the current state when set and cannot rely on later
        // signals alone.
        QTRY_VERIFY(browse.series()->failed());
        // The text is a fixed message for the list; neither the status nor the body "nope" shows
        // up in it.
        QCOMPARE(browse.series()->errorText(), QString("Could not load series"));
        HomeState home;
        home.setMovies(browse.movies());
        home.setSeries(browse.series());
        QTRY_COMPARE(home.page(), HomeState::Page::Content);
        QVERIFY(!home.seriesShown());
    }

    // Reload after a failure: both lists are asked for again and the page goes
    // back to loading, then shows the new outcome.
    void reloadStartsBothRequestsAgain()
    {
        // The first request for this path gets the 503 and the second gets the four movies, so the
        // order of arrival decides the outcome.
        fixture->onSequence(
            "GET", "/api/v1/movies",
            {FixtureResponse::json("down", 503), FixtureResponse::json(listJson(4, "Movie"))
                                                     .withDelay(std::chrono::milliseconds(200))});
        fixture->on("GET", "/api/v1/tv", FixtureResponse::json(listJson(1, "Series")));
        BrowseScreenState browse;
        HomeState home;
        home.setMovies(browse.movies());
        home.setSeries(browse.series());
        QTRY_COMPARE(home.page(), HomeState::Page::Failed);

        // The spy has to exist before the reload, as it records only what is emitted after its
        // creation. One signal announces the replacement of both requests.
        QSignalSpy replaced(&browse, &BrowseScreenState::homeRequestsChanged);
        browse.reload();
        QCOMPARE(replaced.count(), 1);
        // HomeState knows the requests it was given, not the BrowseScreenState behind them. After
        // a reload the new ones must be handed over, or it would go on following the replaced
        // pair.
        home.setMovies(browse.movies());
        home.setSeries(browse.series());
        QCOMPARE(home.page(), HomeState::Page::Loading);
        QTRY_COMPARE(home.page(), HomeState::Page::Content);
        QCOMPARE(home.newItems().size(), 4);
        QCOMPARE(fixture->requestCount("/api/v1/movies"), 2);
        QCOMPARE(fixture->requestCount("/api/v1/tv"), 2);
    }

    // An answer for a request that a reload replaced is dropped.
    void replacedRequestDropsItsAnswer()
    {
        // The sizes tell the answers apart: a final count of 30 would mean the old list had
        // overwritten the new one.
        fixture->onSequence(
            "GET", "/api/v1/movies",
            {FixtureResponse::json(listJson(30, "Old")).withDelay(std::chrono::milliseconds(300)),
             FixtureResponse::json(listJson(2, "New"))});
        fixture->on("GET", "/api/v1/tv", FixtureResponse::json(listJson(1, "Series")));
        BrowseScreenState browse;
        // A guarded pointer turns null when its object is destroyed, so the old request can be
        // checked after the reload without touching freed memory.
        QPointer<CatalogRequest> first = browse.movies();
        // The fixture answers in arrival order: the old request must be the one that
        // gets the slow answer, so the reload starts only once it has arrived.
        QTRY_COMPARE(fixture->requestCount("/api/v1/movies"), 1);
        browse.reload();
        QTRY_VERIFY(browse.movies()->finished());
        // Polled, so the old request may be destroyed some time after reload() has returned.
        QTRY_VERIFY(first.isNull());
        // The wait outlasts the 300 ms delay of the old answer; a shorter one could end the test
        // before that answer was due.
        QTest::qWait(400); // the old answer arrives and finds nobody
        QCOMPARE(browse.movies()->count(), 2);
    }

    void wideRuleAndSelection()
    {
        // Creating the state sends both requests even though this test ignores them, so every path
        // gets a valid empty list.
        fixture->setDefault(FixtureResponse::json(listJson(0, "x")));
        BrowseScreenState browse;
        QCOMPARE(browse.selectedIndex(), 0);
        // The limit is inclusive: 899 is still narrow and 900 is already wide.
        browse.setWindowWidth(899);
        QVERIFY(!browse.wide());
        browse.setWindowWidth(900);
        QVERIFY(browse.wide());
        QSignalSpy spy(&browse, &BrowseScreenState::selectedIndexChanged);
        browse.select(2);
        browse.select(2); // the current one: nothing changes
        browse.select(7); // out of range: ignored
        QCOMPARE(browse.selectedIndex(), 2);
        // Three calls produce one signal: 0 to 2 counts, while the repeat and the index 7 leave
        // the selection alone and stay silent.
        QCOMPARE(spy.count(), 1);

        // Five destinations make 0 to 4 the valid indexes for select(). The order matters as well,
        // since an index is a position in this list.
        const QVariantList d = BrowseScreenState::destinations();
        QCOMPARE(d.size(), 5);
        QStringList bar;
        QStringList rail;
        for (const QVariant &v : d) {
            bar << v.toMap().value("barLabel").toString();
            rail << v.toMap().value("railLabel").toString();
        }
        QCOMPARE(bar, QStringList({"Home", "Movies", "Series", "Live", "Search"}));
        // The two label sets differ in one place, where the rail spells out "Live TV" and the bar
        // has the shorter "Live".
        QCOMPARE(rail, QStringList({"Home", "Movies", "Series", "Live TV", "Search"}));
    }
};

// The network requests need an application object and its event loop, which this macro sets up
// before running the tests.
QTEST_MAIN(HomeStateTest)
#include "tst_home_state.moc"
