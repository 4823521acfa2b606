// The person page's state against a scripted service on loopback: the grid's
// columns, the header texts, credits in and out of the library, and failures.
#include "browse/DetailScreenState.h"
#include "browse/OpenDetail.h"
#include "browse/PersonScreenState.h"
#include "FakeNavigator.h"
#include "HttpFixture.h"
#include "Replies.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestSession.h"

#include <QJsonArray>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

// These tests drive the state objects directly, without QML or a window. What a page would show is
// read from their getters, and the requests behind it from the fixture.
class PersonStateTest : public QObject
{
    Q_OBJECT

    HttpFixture m_server;
    std::unique_ptr<TestSession> m_session;

    // Registers the reply first, because setting the id starts the request. The returned state has
    // finished its request, and the caller owns it.
    std::unique_ptr<PersonScreenState> loaded(qint64 id, const QJsonObject &person)
    {
        m_server.on("GET", QStringLiteral("/api/v1/people/%1").arg(id),
                    FixtureResponse::json(envelope(person)));
        auto state = std::make_unique<PersonScreenState>();
        state->setPersonId(QString::number(id));
        // The test macros leave the enclosing function with a bare return, which does not compile
        // where a value is returned, so each sits in a lambda of its own. A failure is recorded,
        // but loaded() still goes on and returns the state. Waiting for the end of Loading, not
        // for Loaded, lets a failed request show its error text at once.
        [&] { QTRY_VERIFY(state->status() != PersonScreenState::Status::Loading); }();
        [&] {
            QVERIFY2(state->status() == PersonScreenState::Status::Loaded,
                     qPrintable(state->errorText()));
        }();
        return state;
    }

private slots:
    void initTestCase()
    {
        ServiceConfig::setOrigin(m_server.origin());
        m_session = std::make_unique<TestSession>();
    }
    // Runs before every data row too, so requests().at(0) and the request counts concern the
    // current row alone. The origin is handed over only once, in initTestCase(), and stays in use
    // across resets.
    void init() { m_server.reset(); }

    // The rows sit on both sides of each limit: 3 columns below 700, 5 from 700 up to but not
    // including 1200, and 7 from there on.
    void columns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 320.0 << 3;
        QTest::newRow("699") << 699.0 << 3;
        // Guards against rounding the width first: 699.5 would become 700 and give 5 columns.
        QTest::newRow("699.5") << 699.5 << 3;
        QTest::newRow("700") << 700.0 << 5;
        QTest::newRow("1199") << 1199.0 << 5;
        QTest::newRow("1200") << 1200.0 << 7;
        QTest::newRow("wide") << 2560.0 << 7;
    }
    void columns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(PersonScreenState::columnsForWidth(width), columns);
    }

    void headerTexts_data()
    {
        QTest::addColumn<QByteArray>("person");
        QTest::addColumn<QStringList>("texts"); // name, picture, known for, biography
        // The escaped slashes in the JSON text are plain slashes once parsed, as the expected
        // picture address shows.
        QTest::newRow("complete")
            << QByteArray(R"({"id":3001,"name":"Ann Vale","profile_url":"https:\/\/x\/a.jpg",
                 "known_for":"Acting","biography":"Born by the sea.","credits":[]})")
            << QStringList{"Ann Vale", "https://x/a.jpg", "Acting", "Born by the sea."};
        // This reply also lacks "id", "known_for" and "credits", so absent keys are covered along
        // with null ones, and a missing credit list has to count as an empty one.
        QTest::newRow("missing and null texts are empty")
            << QByteArray(R"({"name":null,"profile_url":null,"biography":null})")
            << QStringList{"", "", "", ""};
    }
    void headerTexts()
    {
        QFETCH(QByteArray, person);
        QFETCH(QStringList, texts);
        auto state = loaded(3001, QJsonDocument::fromJson(person).object());
        // The extra parentheses keep the preprocessor from splitting the braced list into several
        // macro arguments at its commas.
        QCOMPARE((QStringList{state->name(), state->profileUrl(), state->knownFor(),
                              state->biography()}),
                 texts);
        QVERIFY(state->credits().isEmpty());
        // The path follows the id given to setPersonId(), not the one in the reply, which the
        // second row leaves out.
        QCOMPARE(m_server.requests().at(0).path, QString("/api/v1/people/3001"));
    }

    // Each row is one credit as the service sends it, followed by what must be read from it. Only
    // a numeric "local_id" that fits 64 bits puts the credit in the library; otherwise the id is
    // 0.
    void credits_data()
    {
        QTest::addColumn<QByteArray>("credit");
        QTest::addColumn<bool>("inLibrary");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("year");
        QTest::addColumn<double>("rating");

        // The id is taken from "local_id", 12, and not from "tmdb_id", 999.
        QTest::newRow("movie in the library")
            << QByteArray(
                   R"({"local_id":12,"title":"Night Ferry","poster_url":"https:\/\/x\/p.jpg","year":2019,
                 "rating":7.5,"media_type":"movie","tmdb_id":999})")
            << true << qint64(12) << "movie"
            << "Night Ferry" << qint64(2019) << 7.5;
        // A whole number written with a decimal point is still a valid id, and the integer rating
        // 8 is read as 8.0.
        QTest::newRow("series in the library")
            << QByteArray(
                   R"({"local_id":503.0,"title":"Harbour","year":2021,"rating":8,"media_type":"tv"})")
            << true << qint64(503) << "tv"
            << "Harbour" << qint64(2021) << 8.0;
        // The fraction is cut off, not rounded: 7.9 gives 7, not 8. The absent fields show the
        // defaults: type "movie", year 0 and rating 0.
        QTest::newRow("fractional local id")
            << QByteArray(R"({"local_id":7.9,"title":"Seven"})") << true << qint64(7) << "movie"
            << "Seven" << qint64(0) << 0.0;
        QTest::newRow("not in the library: missing local id")
            << QByteArray(R"({"title":"Elsewhere","year":1999,"rating":6.1,"media_type":"tv"})")
            << false << qint64(0) << "tv"
            << "Elsewhere" << qint64(1999) << 6.1;
        // A media type other than "tv", here "documentary", is treated as a movie.
        QTest::newRow("not in the library: null local id")
            << QByteArray(R"({"local_id":null,"title":"Gone","media_type":"documentary"})") << false
            << qint64(0) << "movie"
            << "Gone" << qint64(0) << 0.0;
        // Text is not converted even where it spells a number: "12" gives no id and "2001" gives
        // year 0. A null title becomes empty.
        QTest::newRow("a text local id cannot be opened")
            << QByteArray(R"({"local_id":"12","title":null,"year":"2001","rating":"high"})")
            << false << qint64(0) << "movie"
            << "" << qint64(0) << 0.0;
        // Any other kind of "local_id" is not in the library either: such a
        // credit must never open the title with id 0.
        QTest::newRow("a word as local id")
            << QByteArray(R"({"local_id":"abc","title":"Word","media_type":"tv"})") << false
            << qint64(0) << "tv"
            << "Word" << qint64(0) << 0.0;
        // True must not pass as the number 1.
        QTest::newRow("a boolean local id")
            << QByteArray(R"({"local_id":true,"title":"Yes"})") << false << qint64(0) << "movie"
            << "Yes" << qint64(0) << 0.0;
        QTest::newRow("a list as local id")
            << QByteArray(R"({"local_id":[12],"title":"List"})") << false << qint64(0) << "movie"
            << "List" << qint64(0) << 0.0;
        // 1e30 is far above the largest qint64, about 9.2e18, so it has to be turned down before
        // any conversion to an integer.
        QTest::newRow("a local id beyond 64 bits")
            << QByteArray(R"({"local_id":1e30,"title":"Huge"})") << false << qint64(0) << "movie"
            << "Huge" << qint64(0) << 0.0;
    }
    void credits()
    {
        QFETCH(QByteArray, credit);
        QFETCH(bool, inLibrary);
        QFETCH(qint64, id);
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(qint64, year);
        QFETCH(double, rating);
        const QJsonObject object = QJsonDocument::fromJson(credit).object();
        auto state =
            loaded(3002, QJsonObject{{"name", "Bo"}, {"credits", QJsonArray{object, object}}});

        // The same credit was sent twice, and both entries are kept: duplicates are not merged.
        QCOMPARE(state->creditList().size(), 2);
        const PersonScreenState::Credit c = state->creditList().at(0);
        QCOMPARE(c.inLibrary, inLibrary);
        QCOMPARE(c.item.id, id);
        QCOMPARE(c.item.type, type);
        QCOMPARE(c.item.title, title);
        QCOMPARE(c.item.year, year);
        QCOMPARE(c.item.rating, rating);
        // The expected address is read from the input itself. For rows without "poster_url" it is
        // empty, so a missing poster is checked as well.
        QCOMPARE(c.item.posterUrl, object.value("poster_url").toString());
        // A credit brings a single picture, which serves as the backdrop too.
        QCOMPARE(c.item.backdropUrl, c.item.posterUrl);
        QVERIFY(c.item.genre.isEmpty());
        QVERIFY(c.item.overview.isEmpty());
        // credits() gives the same list as untyped maps, so the library flag and the id have to
        // agree with those in creditList().
        const QVariantMap shown = state->credits().at(0).toMap();
        QCOMPARE(shown.value("inLibrary").toBool(), inLibrary);
        QCOMPARE(shown.value("item").value<MediaItem>().id, id);
    }

    // A series credit opens a series page, which asks for "/tv/" and picks its
    // similar titles from the whole series list (its genre is empty).
    void seriesCreditOpensTheSeriesPage()
    {
        FakeNavigator nav;
        Navigator::setInstance(&nav);
        auto person =
            loaded(3003, QJsonObject{{"name", "Cy"},
                                     {"credits", QJsonArray{QJsonObject{{"local_id", 505},
                                                                        {"title", "Harbour"},
                                                                        {"year", 2021},
                                                                        {"rating", 8.25},
                                                                        {"media_type", "tv"}}}}});
        openDetail(person->creditList().at(0).item);
        QCOMPARE(nav.pushed.size(), 1);
        QCOMPARE(nav.pushed.at(0).screen, QString("DetailScreen"));

        // These routes must be in place before setItem() below, which starts the page's requests.
        m_server.on("GET", "/api/v1/tv/505",
                    FixtureResponse::json(envelope(QJsonObject{{"id", 505}})));
        m_server.on("GET", "/api/v1/tv",
                    FixtureResponse::json(
                        envelope(QJsonArray{QJsonObject{{"id", 505}, {"genre", "Drama"}},
                                            QJsonObject{{"id", 506}, {"genre", "Comedy"}}})));
        DetailScreenState detail;
        detail.setItem(nav.pushed.at(0).properties.value("item").value<MediaItem>());
        // No reply has been handled yet at this point, so the title and info line come from the
        // credit alone.
        QCOMPARE(detail.title(), QString("Harbour"));
        // The empty genre leaves a gap between the two dots. The rating 8.25 is exactly halfway
        // and has to go up to 8.3, where rounding halves to even would give 8.2.
        QCOMPARE(detail.infoLine(), QString::fromUtf8("2021  •    •  ★ 8.3"));
        QTRY_COMPARE(detail.status(), DetailScreenState::Status::Loaded);
        // The whole list is the last thing asked for, and by the time the status is Loaded that
        // request has already been made.
        QCOMPARE(m_server.requests().last().path, QString("/api/v1/tv"));
        QCOMPARE(m_server.requestCount("/api/v1/tv/505"), 1);
        // Of the two listed series, 505 is the page's own and is left out. 506 stays although it
        // is a comedy, because an empty genre does not filter.
        QCOMPARE(detail.similarItems().size(), 1);
        QCOMPARE(detail.similarItems().at(0).id, qint64(506));
        Navigator::setInstance(nullptr);
    }

    void failureShowsItsText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // With no message in the body, the general text is shown.
        QTest::newRow("refused") << 500 << QByteArray("{}") << "Request failed";
        QTest::newRow("refused with a message")
            << 404 << errorBody("Person not found") << "Person not found";
        // A 200 status is not enough: a body that cannot be parsed also ends in Failed.
        QTest::newRow("not JSON") << 200 << QByteArray("{oops")
                                  << "The server returned an invalid response.";
    }
    // Does not go through loaded(), which reports anything but Loaded as a test failure.
    void failureShowsItsText()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        m_server.on("GET", "/api/v1/people/3004", FixtureResponse::json(body, status));
        PersonScreenState state;
        state.setPersonId(QStringLiteral("3004"));
        // Loading is set within setPersonId() itself, before any event is handled. loaded() relies
        // on this, or its wait could end before the request had begun.
        QCOMPARE(state.status(), PersonScreenState::Status::Loading);
        QTRY_COMPARE(state.status(), PersonScreenState::Status::Failed);
        QCOMPARE(state.errorText(), text);
        QVERIFY(state.credits().isEmpty());
    }
};

QTEST_MAIN(PersonStateTest)
#include "tst_personstate.moc"
