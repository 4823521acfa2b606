// The public catalogue lists and the media item record.

#include "HttpFixture.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "platform/Timings.h"
#include "service/CatalogApi.h"
#include "service/MediaItem.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "ServiceTestSupport.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {

// One record on one line, every field in order.
QString describe(const MediaItem &m)
{
    // The six texts go in through one call, so a title that holds a marker such as %4 is not
    // filled with another of the texts. An item with only id 5 and name X from the series list
    // reads "5|0|X||||tv||0.00".
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(m.id)
        .arg(m.year)
        .arg(m.title, m.posterUrl, m.backdropUrl, m.overview, m.type, m.genre)
        .arg(m.rating, 0, 'f', 2);
}

QStringList describe(const QList<MediaItem> &items)
{
    // Keeps the order of the items, and an empty list gives no lines, so one comparison covers
    // number, order and content.
    QStringList lines;
    for (const MediaItem &m : items) {
        lines << describe(m);
    }
    return lines;
}

} // namespace

// Each test registers answers on the local server, calls one of the catalogue's lists and waits
// for it with finish(). What comes back holds a kind (empty on success), a text for the error and,
// on success, a value. The server and the catalogue are shared by the tests, so init() clears the
// first and restores the default timings before each one.
class CatalogApiTest : public QObject
{
    Q_OBJECT

private:
    HttpFixture m_server;
    CatalogApi m_catalog;

private Q_SLOTS:
    // The catalogue is given no address of its own; it reaches the local server through
    // ServiceConfig, so this has to happen before the first request.
    void initTestCase() { ServiceConfig::setOrigin(m_server.origin()); }
    void init()
    {
        m_server.reset();
        // Timings are global. Resetting them here also covers a test that shortened them and
        // stopped early at a failed check.
        setTimings(Timings{});
    }

    void queryParameters_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("path");
        // The query exactly as it stands on the wire, still encoded, so that the form of the
        // encoding is tested too.
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("movies without query") << "movies"
                                              << ""
                                              << "/api/v1/movies" << QByteArray("per_page=60");
        QTest::newRow("movies with two words")
            << "movies"
            << "star wars"
            << "/api/v1/movies" << QByteArray("per_page=60&q=star+wars");
        // A space travels as "+", so a real plus has to become %2B or it would be read back as a
        // space. The é is sent as its two UTF-8 bytes, %C3%A9.
        QTest::newRow("movies with reserved characters")
            << "movies"
            << "a&b=c+d/é?#"
            << "/api/v1/movies" << QByteArray("per_page=60&q=a%26b%3Dc%2Bd%2F%C3%A9%3F%23");
        QTest::newRow("movies query not trimmed")
            << "movies"
            << " x "
            << "/api/v1/movies" << QByteArray("per_page=60&q=+x+");
        // This list takes no search text and sends no page size either, so the query is empty.
        QTest::newRow("tv never sends a query") << "tv"
                                                << ""
                                                << "/api/v1/tv" << QByteArray();
        QTest::newRow("live without query") << "live"
                                            << ""
                                            << "/api/v1/live-tv" << QByteArray("per_page=60");
        QTest::newRow("live with query")
            << "live"
            << "news 24"
            << "/api/v1/live-tv" << QByteArray("per_page=60&q=news+24");
    }

    void queryParameters()
    {
        QFETCH(QString, operation);
        QFETCH(QString, query);
        QFETCH(QString, path);
        QFETCH(QByteArray, sent);
        // An empty list is enough, since this test looks at the request and not at the items.
        m_server.on("GET", path, FixtureResponse::json(R"({"data":[]})"));
        bool failed = true;
        if (operation == "movies") {
            failed = finish(m_catalog.movies(query)).failed();
        } else if (operation == "tv") {
            failed = finish(m_catalog.tv()).failed();
        } else {
            failed = finish(m_catalog.live(query)).failed();
        }
        QVERIFY(!failed);
        const auto requests = m_server.requests(path);
        // Checked before indexing: a failed QCOMPARE leaves the function, so requests[0] is not
        // read from an empty list.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].query, sent);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        if (!query.isEmpty()) {
            // The opposite direction: decoding what was sent must give back the text the caller
            // passed in, spaces and reserved characters included.
            QCOMPARE(requests[0].queryItems().queryItemValue("q", QUrl::FullyDecoded), query);
        }
    }

    void noCredentialsEvenWhenSignedIn()
    {
        QTemporaryDir dir;
        SettingsPreferenceStore prefs(dir.filePath("p.ini"));
        MemorySecretStore secrets;
        Session::instance()->setStorage(&prefs, &secrets);
        // Signs in first, so that there is a token which the catalogue requests could wrongly
        // carry.
        QVERIFY(!finish(Session::instance()->accept(QJsonObject{{"token", "T-secret"}})).failed());
        m_server.on("GET", "/api/v1/movies", FixtureResponse::json(R"({"data":[]})"));
        QVERIFY(!finish(m_catalog.movies()).failed());
        // The second request is there for the comparison of ports at the end.
        QVERIFY(!finish(m_catalog.movies()).failed());
        QVERIFY(!finish(Session::instance()->logout(false)).failed());
        // The session outlives this function but prefs and secrets do not, so it must let go of
        // them before they are destroyed.
        Session::instance()->setStorage(nullptr, nullptr);

        const auto requests = m_server.requests("/api/v1/movies");
        QCOMPARE(requests.size(), 2);
        for (const auto &r : requests) {
            QVERIFY(!r.hasHeader("Authorization"));
            QVERIFY(!r.hasHeader("Content-Type"));
            QVERIFY(!r.hasHeader("Cookie"));
        }
        // A new connection for each request.
        QVERIFY(requests[0].remotePort != requests[1].remotePort);
    }

    void statusMustBe200_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QByteArray ops[] = {"movies", "tv", "live"};
        const QString messages[] = {"Could not load movies", "Could not load series",
                                    "Could not load Live TV"};
        // Three operations with four statuses give twelve rows; ops and messages are paired by
        // index. 201 and 204 are there because success codes other than 200 must fail as well.
        for (int i = 0; i < 3; ++i) {
            for (int status : {201, 204, 404, 500}) {
                QTest::addRow("%s %d", ops[i].constData(), status)
                    << QString::fromLatin1(ops[i]) << status << messages[i];
            }
        }
    }

    void statusMustBe200()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, message);
        // The body is not read, however good it looks.
        const auto response = FixtureResponse::json(
            R"({"data":[{"id":1}],"error":{"message":"Server says no"}})", status);
        // All three paths get the same answer, so the rows differ only in the operation called and
        // the message expected.
        m_server.on("GET", "/api/v1/movies", response);
        m_server.on("GET", "/api/v1/tv", response);
        m_server.on("GET", "/api/v1/live-tv", response);
        // The lists return different item types, so their results have different types too. Kind
        // and text are copied into one common record for the checks below; its value stays unused.
        Ended<bool> ended;
        if (operation == "movies") {
            const auto e = finish(m_catalog.movies());
            ended.kind = e.kind;
            ended.text = e.text;
        } else if (operation == "tv") {
            const auto e = finish(m_catalog.tv());
            ended.kind = e.kind;
            ended.text = e.text;
        } else {
            const auto e = finish(m_catalog.live(QString()));
            ended.kind = e.kind;
            ended.text = e.text;
        }
        QCOMPARE(ended.kind, QStringLiteral("Error"));
        // The text is the catalogue's own for that list, not the "Server says no" from the body.
        QCOMPARE(ended.text, message);
    }

    void conversion_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind"); // empty: converted
        QTest::addColumn<QStringList>("items");

        // The two helpers fill the same three columns: ok leaves the kind empty and gives the
        // expected lines, fails names the kind and gives no lines.
        auto ok = [](const char *name, const QByteArray &body, const QStringList &items) {
            QTest::newRow(name) << body << QString() << items;
        };
        auto fails = [](const char *name, const QByteArray &body, const char *kind) {
            QTest::newRow(name) << body << QString::fromLatin1(kind) << QStringList();
        };

        // A null list, a missing one and an empty one all convert to no items rather than to an
        // error.
        ok("data null", R"({"data":null})", {});
        ok("empty object", "{}", {});
        ok("empty list", R"({"data":[],"total":0})", {});
        // Missing numbers become 0 and missing texts become empty. The type "tv" comes from the
        // list that was called, as the record has none.
        ok("only id and name", R"({"data":[{"id":5,"name":"X"}]})", {"5|0|X||||tv||0.00"});
        // Null counts as missing, so the name steps in. An empty title, in the next row, is a
        // value and keeps the name out.
        ok("title null falls back to name", R"({"data":[{"title":null,"name":"Y"}]})",
           {"0|0|Y||||tv||0.00"});
        ok("empty title counts as present", R"({"data":[{"title":"","name":"Y"}]})",
           {"0|0|||||tv||0.00"});
        // A logo fills in for the poster but not for the backdrop, whereas a real poster, in the
        // next row, fills in for a missing backdrop too.
        ok("only logo_url", R"({"data":[{"logo_url":"/l.png"}]})", {"0|0||/l.png|||tv||0.00"});
        ok("only poster_url", R"({"data":[{"poster_url":"/p.jpg"}]})",
           {"0|0||/p.jpg|/p.jpg||tv||0.00"});
        // As with titles, an empty text is present: it blocks the logo and leaves the poster
        // empty.
        ok("empty poster_url beats logo_url", R"({"data":[{"poster_url":"","logo_url":"/l"}]})",
           {"0|0|||||tv||0.00"});
        ok("backdrop and poster", R"({"data":[{"poster_url":"/p","backdrop_url":"/b"}]})",
           {"0|0||/p|/b||tv||0.00"});
        ok("genre from primary_category", R"({"data":[{"primary_category":"Drama"}]})",
           {"0|0|||||tv|Drama|0.00"});
        ok("genre null falls back", R"({"data":[{"genre":null,"primary_category":"News"}]})",
           {"0|0|||||tv|News|0.00"});
        ok("rating 7 widened", R"({"data":[{"rating":7}]})", {"0|0|||||tv||7.00"});
        ok("rating null", R"({"data":[{"rating":null}]})", {"0|0|||||tv||0.00"});
        // Fractions are cut off towards zero: 1999.9 gives 1999 and not 2000, and -3.7 gives -3
        // and not -4.
        ok("year with a fraction", R"({"data":[{"year":1999.9,"id":-3.7}]})",
           {"-3|1999|||||tv||0.00"});
        // This is 2^53 + 1, the first whole number a double cannot hold. Going through a double
        // would turn the last digit into 2.
        ok("64-bit id", R"({"data":[{"id":9007199254740993}]})",
           {"9007199254740993|0|||||tv||0.00"});
        // Text fields accept other types: 7 becomes "7", true becomes "true" and a list becomes
        // its compact JSON.
        ok("texts from other types", R"({"data":[{"title":7,"overview":true,"genre":["a"]}]})",
           {"0|0|7|||true|tv|[\"a\"]|0.00"});
        ok("other keys ignored, order kept",
           R"({"data":[{"id":1,"extra":{"x":1}},{"id":2,"title":"B","year":2020,"rating":8.5}],"page":1})",
           {"1|0|||||tv||0.00", "2|2020|B||||tv||8.50"});

        // Number fields are strict where text fields are not: a number in quotes is refused. One
        // bad element fails the whole list, although the first one here is good.
        fails("rating as text", R"({"data":[{"id":1},{"rating":"7.5"}]})", "TypeError");
        fails("id as text", R"({"data":[{"id":"5"}]})", "TypeError");
        fails("year as boolean", R"({"data":[{"year":true}]})", "TypeError");
        fails("year as object", R"({"data":[{"year":{}}]})", "TypeError");
        fails("data not a list", R"({"data":{"id":1}})", "TypeError");
        fails("element not an object", R"({"data":[{"id":1},3]})", "TypeError");
        fails("top level a list", R"([{"id":1}])", "TypeError");
        // A body that cannot be parsed ends as Error; TypeError is for valid JSON of the wrong
        // shape.
        fails("not JSON", "<html>Down</html>", "Error");
        fails("empty body", "", "Error");
        // The brackets balance, so only the depth is at fault. Had it been parsed, a list at the
        // top level would have given TypeError as in the row above, so Error shows that parsing
        // itself was refused.
        fails("nested too deep", QByteArray(200000, '[') + QByteArray(200000, ']'), "Error");
    }

    void conversion()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QStringList, items);
        m_server.on("GET", "/api/v1/tv", FixtureResponse::json(body));
        const auto ended = finish(m_catalog.tv());
        QCOMPARE(ended.kind, kind);
        // The value is read only in rows that convert; a failed call has no list to compare.
        if (kind.isEmpty()) {
            QCOMPARE(describe(*ended.value), items);
        }
    }

    void moviesAreMoviesAndChannelsStayObjects()
    {
        m_server.on("GET", "/api/v1/movies",
                    FixtureResponse::json(R"({"data":[{"id":3,"title":"M","genre":"Drama"}]})"));
        m_server.on(
            "GET", "/api/v1/live-tv",
            FixtureResponse::json(
                R"({"data":[{"id":4,"name":"News","logo_url":"/n.png","country_code":"DE","quality":"HD","extra":[1]}]})"));
        const auto movies = finish(m_catalog.movies());
        // The same conversion as for series, but the type is "movie" because of the list that was
        // called.
        QCOMPARE(describe(*movies.value), QStringList{"3|0|M||||movie|Drama|0.00"});
        const auto live = finish(m_catalog.live(QString()));
        QCOMPARE(live.value->size(), 1);
        // Channels are not turned into MediaItem: keys such as quality and extra survive.
        // QJsonObject keeps its keys sorted, so the expected text is in alphabetical order and not
        // in the order sent.
        QCOMPARE(
            QJsonDocument(live.value->first()).toJson(QJsonDocument::Compact),
            QByteArray(
                R"({"country_code":"DE","extra":[1],"id":4,"logo_url":"/n.png","name":"News","quality":"HD"})"));
    }

    void charsetRule()
    {
        // JSON is read as UTF-8, where é is the two bytes C3 A9.
        m_server.on("GET", "/api/v1/tv",
                    FixtureResponse::json("{\"data\":[{\"title\":\"Am\xC3\xA9lie\"}]}"));
        // Plain text that names no charset is read as Latin-1, where é is the single byte E9. That
        // byte followed by "l" is not valid UTF-8, so reading both answers the same way would
        // spoil this title.
        m_server.on("GET", "/api/v1/movies",
                    FixtureResponse::text("{\"data\":[{\"title\":\"Am\xE9lie\"}]}", "text/plain"));
        QCOMPARE(finish(m_catalog.tv()).value->first().title, QStringLiteral("Amélie"));
        QCOMPARE(finish(m_catalog.movies()).value->first().title, QStringLiteral("Amélie"));
    }

    void lateAnswerIsATimeout()
    {
        Timings t;
        t.catalogTimeout = 150ms;
        setTimings(t);
        // The answer comes ten times later than the limit, which leaves a slow machine plenty of
        // room.
        m_server.on("GET", "/api/v1/movies",
                    FixtureResponse::json(R"({"data":[]})").withDelay(1500ms));
        const auto ended = finish(m_catalog.movies());
        QCOMPARE(ended.kind, QStringLiteral("TimeoutError"));
        QCOMPARE(ended.text, QStringLiteral("The service did not answer in time."));
        // Waits until the server is done with the abandoned request, so that it does not overlap
        // with the next one.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.answered(), 1, 10000);
        setTimings(Timings{});
        // The catalogue still works after a timeout. The delayed answer is still registered, so
        // this call passes because the default limit is longer than the delay.
        QVERIFY(!finish(m_catalog.movies()).failed());
    }

    void droppedConnection()
    {
        FixtureResponse r = FixtureResponse::json(R"({"data":[{"id":1},{"id":2},{"id":3}]})");
        // Cuts the connection part way through the answer. The result must be a NetworkError, not
        // the Error that a broken JSON body would give.
        r.dropAfter = 10;
        m_server.on("GET", "/api/v1/live-tv", r);
        const auto ended = finish(m_catalog.live(QStringLiteral("x")));
        QCOMPARE(ended.kind, QStringLiteral("NetworkError"));
        // Only the fixed beginning is compared; the details after the colon are left open.
        QVERIFY(ended.text.startsWith(QStringLiteral("Cannot reach the service: ")));
    }

    void threeListsAtOnce()
    {
        m_server.on("GET", "/api/v1/movies", FixtureResponse::json(R"({"data":[{"id":1}]})"));
        m_server.on("GET", "/api/v1/tv", FixtureResponse::json(R"({"data":[{"id":2}]})"));
        m_server.on("GET", "/api/v1/live-tv", FixtureResponse::json(R"({"data":[{"id":3}]})"));
        int done = 0;
        qint64 sum = 0;
        // The coroutine reaches its locals by reference through the lambda, so the lambda and the
        // counters must stay alive until finish() returns.
        auto all = [&]() -> QCoro::Task<> {
            // QCoro tasks start when they are called, so the three requests are under way before
            // the first co_await below.
            auto movies = m_catalog.movies(QStringLiteral("a"));
            auto tv = m_catalog.tv();
            auto live = m_catalog.live(QStringLiteral("a"));
            sum += (co_await movies).first().id;
            sum += (co_await tv).first().id;
            // Channels are plain JSON objects, so the id is looked up by key instead of read from
            // a field.
            sum += (co_await live).first().value("id").toInteger();
            ++done;
        };
        QVERIFY(!finish(all()).failed());
        // Shows that the coroutine ran to its end and did not stop at one of the waits.
        QCOMPARE(done, 1);
        // 1 + 2 + 3; the movie answer arriving twice in place of the series would give 5.
        QCOMPARE(sum, 6);
    }

    void infoLine_data()
    {
        QTest::addColumn<qint64>("year");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<double>("rating");
        QTest::addColumn<QString>("line");
        QTest::newRow("whole rating")
            << qint64(2019) << "Drama" << 7.0 << QString::fromUtf8("2019  •  Drama  •  ★ 7.0");
        // The rating is shown with one decimal, so 8.46 becomes 8.5.
        QTest::newRow("rounded") << qint64(2001) << "Sci-Fi" << 8.46
                                 << QString::fromUtf8("2001  •  Sci-Fi  •  ★ 8.5");
        // Empty fields are not left out: the zeros and both separators stay, with nothing between
        // them for the genre.
        QTest::newRow("empty item")
            << qint64(0) << "" << 0.0 << QString::fromUtf8("0  •    •  ★ 0.0");
    }

    void infoLine()
    {
        QFETCH(qint64, year);
        QFETCH(QString, genre);
        QFETCH(double, rating);
        QFETCH(QString, line);
        MediaItem item;
        item.year = year;
        item.genre = genre;
        item.rating = rating;
        QCOMPARE(item.infoLine(), line);
        // The same through the property that QML reads.
        const int index = MediaItem::staticMetaObject.indexOfProperty("infoLine");
        // indexOfProperty gives -1 for an unknown name, so this fails if the property is renamed
        // or no longer declared.
        QVERIFY(index >= 0);
        // MediaItem is a value type and not a QObject, so its properties are read through
        // readOnGadget with the item's address.
        QCOMPARE(MediaItem::staticMetaObject.property(index).readOnGadget(&item).toString(), line);
    }

    void travelsInAVariant()
    {
        // The type is passed in by the caller, since the JSON record does not carry one.
        const MediaItem item = MediaItem::fromJson(
            QJsonDocument::fromJson(R"({"id":12,"title":"T"})").object(), QStringLiteral("movie"));
        const QVariant v = QVariant::fromValue(item);
        QVERIFY(v.canConvert<MediaItem>());
        QCOMPARE(v.value<MediaItem>().title, QStringLiteral("T"));
        const QMetaObject &mo = MediaItem::staticMetaObject;
        QCOMPARE(mo.property(mo.indexOfProperty("id")).readOnGadget(&item).toLongLong(), 12);
        QCOMPARE(mo.property(mo.indexOfProperty("type")).readOnGadget(&item).toString(),
                 QStringLiteral("movie"));
        // A lookup by name finds only types that are registered, so this checks the list type as
        // well as the single item.
        QVERIFY(QMetaType::fromName("QList<quillar::MediaItem>").isValid());
    }
};

QTEST_GUILESS_MAIN(CatalogApiTest)
#include "tst_catalogapi.moc"
