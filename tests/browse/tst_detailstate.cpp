// The title page's state against a scripted service on loopback: the load and
// its similar titles, people and episodes, failures and retry, and the actions
// behind the sign-in gate (play, an episode's play button, My List).
#include "browse/DetailScreenState.h"
#include "HttpFixture.h"
#include "playback/PlayerRequest.h"
#include "Replies.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestSession.h"

#include <QJsonArray>
#include <QPointer>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

// Lets a list of ids be the type of a test data column. It has to stand outside any namespace and
// before the first use of the type.
Q_DECLARE_METATYPE(QList<qint64>)

namespace {

// What play() tells the user when a series has no episode to put in the queue.
const QString kNoPlayable = QStringLiteral("No playable episode is available.");

// Everything but type and genre is fixed or follows from the id. movieRequest() and
// episodeRequest() rely on this: they build the item anew and expect it to equal the one the page
// was given.
MediaItem makeItem(qint64 id, const QString &type, const QString &genre = QString())
{
    MediaItem item;
    item.id = id;
    item.type = type;
    item.genre = genre;
    item.title = QStringLiteral("Title %1").arg(id);
    item.year = 2020;
    item.rating = 7.25;
    return item;
}

QString detailPath(const MediaItem &item)
{
    // The path says "movies" where the type says "movie", and any type other than "tv" is taken as
    // a movie. Series 501 gives /api/v1/tv/501, movie 5 gives /api/v1/movies/5.
    return QStringLiteral("/api/v1/%1/%2")
        .arg(item.type == QLatin1String("tv") ? "tv" : "movies")
        .arg(item.id);
}

// Makes the same choice as detailPath(), without an id. The query is recorded separately from the
// path, so "per_page=60" does not belong here.
QString listPath(const QString &type)
{
    return type == QLatin1String("tv") ? QStringLiteral("/api/v1/tv")
                                       : QStringLiteral("/api/v1/movies");
}

// "id:genre" entries as the catalogue list's "data".
QJsonArray candidates(const QStringList &entries)
{
    QJsonArray list;
    for (const QString &entry : entries) {
        // Splits at the first colon: "3:Action · Drama" becomes id 3 with genre "Action · Drama",
        // and "1:" becomes id 1 with an empty genre. Each entry needs its colon, even when it has
        // no genre.
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        list.append(QJsonObject{{"id", entry.left(colon).toLongLong()},
                                {"title", QStringLiteral("Candidate ") + entry.left(colon)},
                                {"genre", entry.mid(colon + 1)}});
    }
    return list;
}

// What the page hands the player for movie `id` of makeItem(): its title with the id, and the
// page's item (which the viewing history keeps for the home page's card).
PlayerRequest movieRequest(qint64 id)
{
    // A movie has no queue, so the episode list is empty and the index is -1.
    PlayerRequest request{id, "movie", "", {}, -1};
    request.title = QStringLiteral("Title %1").arg(id);
    request.item = makeItem(id, "movie");
    return request;
}

// The same for an episode of series 501 (playableSeries()): the queue with the episodes'
// titles and numbers (no season number is given), the episode's own title and the series.
PlayerRequest episodeRequest(qint64 episodeId, int index)
{
    // Has to stay in step with playableSeries(). Episode 10002 has no sources there and so is
    // missing from the queue, which puts 10003 at index 1 although its number is 3. `index` must
    // be the place of `episodeId` in this list.
    PlayerRequest request{episodeId,
                          "episode",
                          "",
                          {{10001, "Episode 10001", 0, 1}, {10003, "Episode 10003", 0, 3}},
                          index};
    request.title = QStringLiteral("Episode %1").arg(episodeId);
    request.seriesId = 501;
    request.seriesName = QStringLiteral("Title 501");
    request.item = makeItem(501, "tv");
    return request;
}

// `sources` and `number` are JSON values and not ints, so a test can also give a fraction such as
// 0.5.
QJsonObject episode(qint64 id, const QJsonValue &sources, const QJsonValue &number = 1)
{
    return QJsonObject{{"id", id},
                       {"episode_number", number},
                       {"title", QStringLiteral("Episode %1").arg(id)},
                       {"overview", "What happens."},
                       {"still_url", "http://127.0.0.1:9/still.jpg"},
                       {"source_count", sources}};
}

// Reduces titles to their ids, so one comparison checks both which titles were chosen and their
// order.
QList<qint64> ids(const QList<MediaItem> &items)
{
    QList<qint64> list;
    for (const MediaItem &item : items) {
        list.append(item.id);
    }
    return list;
}

// Lets every already queued continuation run: a marker posted now runs after them.
void settle()
{
    bool reached = false;
    QMetaObject::invokeMethod(
        qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(reached);
}

} // namespace

class DetailStateTest : public QObject
{
    Q_OBJECT

    HttpFixture m_server;
    std::unique_ptr<TestSession> m_session;
    std::unique_ptr<TestScope> m_scope;
    std::unique_ptr<MessageRecorder> m_messages;

    // Serves `detail` for the item and `list` as its candidate list, and makes
    // a loaded state for it.
    std::unique_ptr<DetailScreenState> loaded(const MediaItem &item, const QJsonObject &detail,
                                              const QJsonArray &list = {})
    {
        // Both answers must be in place before setItem(), because that call starts the load.
        m_server.on("GET", detailPath(item), FixtureResponse::json(envelope(detail)));
        m_server.on("GET", listPath(item.type), FixtureResponse::json(envelope(list)));
        auto state = std::make_unique<DetailScreenState>();
        state->setItem(item);
        // The Qt Test macros leave their function with a plain return, which a function returning
        // a value does not allow, so each sits in a lambda. The first waits for either end of the
        // load; the second then reports the page's own error text, where a wait for Loaded alone
        // would just time out.
        [&] {
            QTRY_VERIFY(state->status() == DetailScreenState::Status::Loaded ||
                        state->status() == DetailScreenState::Status::Failed);
        }();
        [&] {
            QVERIFY2(state->status() == DetailScreenState::Status::Loaded,
                     qPrintable(state->errorText()));
        }();
        return state;
    }

    // One season with 1, 0 and 2 sources, so the queue is 10001 and 10003. The gap in the middle
    // makes an episode's place in the queue differ from its place in the season.
    static QJsonObject playableSeries()
    {
        return QJsonObject{
            {"id", 501},
            {"season_list", QJsonArray{QJsonObject{
                                {"name", "Season 1"},
                                {"episodes", QJsonArray{episode(10001, 1, 1), episode(10002, 0, 2),
                                                        episode(10003, 2, 3)}}}}}};
    }

private slots:
    void initTestCase()
    {
        // Points the service calls at the loopback fixture; this must come before the first
        // request.
        ServiceConfig::setOrigin(m_server.origin());
        m_session = std::make_unique<TestSession>();
    }

    void init()
    {
        // Runs for every data row as well, so request counts start from zero. similarTitles(), for
        // one, expects exactly two requests per row.
        m_server.reset();
        TestSession::signOut();
        m_scope = std::make_unique<TestScope>();
        m_messages = std::make_unique<MessageRecorder>();
    }

    void cleanup()
    {
        // Undone in the reverse order of init(): the recorder goes while the scope it was made in
        // still exists.
        m_messages.reset();
        m_scope.reset();
    }

    void similarTitles_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QList<qint64>>("expected");

        // Looks for "Drama", the first of the two genres. 1 is the title itself, 2 is only
        // "Crime", and 4 differs in case. 3 matches although Drama comes second there. With 5 to
        // 10 that makes seven, so 11 is left out.
        QTest::newRow("two genres: the first is looked for, at most 7, never itself")
            << "movie" << QString::fromUtf8("Drama · Crime")
            << QStringList{QString::fromUtf8("1:Drama · Crime"),
                           "2:Crime",
                           QString::fromUtf8("3:Action · Drama"),
                           "4:drama",
                           "5:Drama",
                           "6:Drama",
                           "7:Drama",
                           "8:Drama",
                           "9:Drama",
                           "10:Drama",
                           "11:Drama"}
            << QList<qint64>{3, 5, 6, 7, 8, 9, 10};
        // Without a genre every other title fits, even 4, which has none itself. 1 is skipped as
        // the title itself, the list's order is kept, and 9 would be the eighth.
        QTest::newRow("empty genre: the first 7 others")
            << "movie" << QString()
            << QStringList{"2:Comedy", "1:",      "3:Horror", "4:",     "5:Drama",
                           "6:War",    "7:Music", "8:Drama",  "9:Drama"}
            << QList<qint64>{2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("one genre, matched as a case-sensitive part")
            << "movie"
            << "Comedy"
            << QStringList{"10:Comedy", QString::fromUtf8("11:Romance · Comedy"), "12:comedy",
                           "13:Drama"}
            << QList<qint64>{10, 11};
        // "Sci-Fi" is looked for: 501 is the series itself, 502 shares only the second genre, and
        // 503 has the first one in another position.
        QTest::newRow("a series looks among the series")
            << "tv" << QString::fromUtf8("Sci-Fi · Drama")
            << QStringList{"501:Sci-Fi", "502:Drama", QString::fromUtf8("503:Drama · Sci-Fi")}
            << QList<qint64>{503};
        // The row stays empty; it is not filled up with titles of other genres.
        QTest::newRow("nothing alike")
            << "movie"
            << "Western" << QStringList{"2:Drama", "3:Comedy"} << QList<qint64>{};
    }
    void similarTitles()
    {
        QFETCH(QString, type);
        QFETCH(QString, genre);
        QFETCH(QStringList, list);
        QFETCH(QList<qint64>, expected);
        // These ids also occur in the candidate lists, which is what tests that a title is not
        // offered as similar to itself.
        const qint64 id = type == "tv" ? 501 : 1;
        const MediaItem item = makeItem(id, type, genre);

        // The detail holds nothing but the id, so the genre that is looked for can come only from
        // the item given to the page.
        auto state = loaded(item, QJsonObject{{"id", id}}, candidates(list));
        QCOMPARE(ids(state->similarItems()), expected);
        QCOMPARE(state->similar().size(), expected.size());

        // The detail first, then the list (the whole series list, or 60 movies).
        const QList<RecordedRequest> requests = m_server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).path, detailPath(item));
        QCOMPARE(requests.at(1).path, listPath(type));
        QCOMPARE(requests.at(1).query, type == "tv" ? QByteArray() : QByteArray("per_page=60"));
        // Nobody is signed in here, and the list has to be readable without a token.
        QVERIFY(!requests.at(1).hasHeader("Authorization"));
    }

    // A list of 30 people shows 24; each entry's texts, id and role line.
    void people_data()
    {
        // Kept as raw JSON, so that a row can tell a missing key from a null and a number from a
        // text. The role line is the character when there is one, else the role, else "Crew".
        QTest::addColumn<QByteArray>("person");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        QTest::addColumn<qint64>("id");

        QTest::newRow("cast with a character")
            << QByteArray(
                   R"({"id":3001,"name":"Ann Vale","profile_url":"https:\/\/x\/p.jpg","role":"Cast","character":"Hero"})")
            << "Ann Vale"
            << "Hero" << qint64(3001);
        QTest::newRow("cast without a character")
            << QByteArray(R"({"id":3002,"name":"Bo","role":"Cast"})") << "Bo"
            << "Cast" << qint64(3002);
        QTest::newRow("cast with a null character")
            << QByteArray(R"({"id":3003,"name":"Cy","role":"Cast","character":null})") << "Cy"
            << "Cast" << qint64(3003);
        QTest::newRow("crew with a role")
            << QByteArray(R"({"id":3004,"name":"Di","role":"Director"})") << "Di"
            << "Director" << qint64(3004);
        QTest::newRow("no role") << QByteArray(R"({"id":3005,"name":"Ed"})") << "Ed"
                                 << "Crew" << qint64(3005);
        // A null name must become an empty text, not the word "null".
        QTest::newRow("null role, null name")
            << QByteArray(R"({"id":3006,"name":null,"role":null})") << QString() << "Crew"
            << qint64(3006);
        // The fraction is cut off, not rounded: 12.7 opens person 12.
        QTest::newRow("fractional id")
            << QByteArray(R"({"id":12.7,"name":"Fay","role":"Writer"})") << "Fay"
            << "Writer" << qint64(12);
        // An id given as text is not converted. It counts as 0, which means there is no page to
        // open.
        QTest::newRow("text id does not open")
            << QByteArray(R"({"id":"3007","name":"Gil","role":"Cast"})") << "Gil"
            << "Cast" << qint64(0);
        QTest::newRow("id 0 does not open")
            << QByteArray(R"({"id":0,"name":"Hal","role":"Cast"})") << "Hal"
            << "Cast" << qint64(0);
        // For texts the rule is looser than for ids: the numbers 42 and 7 are shown as "42" and
        // "7".
        QTest::newRow("no id, numeric name")
            << QByteArray(R"({"name":42,"role":"Cast","character":7})") << "42"
            << "7" << qint64(0);
    }
    void people()
    {
        QFETCH(QByteArray, person);
        QFETCH(QString, name);
        QFETCH(QString, role);
        QFETCH(qint64, id);

        QJsonArray people{QJsonDocument::fromJson(person).object()};
        // Adds 29 people to the one under test, which makes the 30 that have to be cut down.
        for (int i = 1; i < 30; ++i) {
            people.append(QJsonObject{
                {"id", 4000 + i}, {"name", QStringLiteral("Extra %1").arg(i)}, {"role", "Cast"}});
        }
        auto state = loaded(makeItem(1, "movie"), QJsonObject{{"id", 1}, {"people", people}});

        QCOMPARE(state->people().size(), 24);
        // The tested person takes the first of the 24 places, so Extra 1 to Extra 23 fill the rest
        // and Extra 24 to 29 are dropped.
        QCOMPARE(state->people().last().toMap().value("name").toString(), QString("Extra 23"));
        const QVariantMap first = state->people().first().toMap();
        QCOMPARE(first.value("name").toString(), name);
        QCOMPARE(first.value("role").toString(), role);
        QCOMPARE(first.value("id").toLongLong(), id);
        QCOMPARE(first.value("opensPerson").toBool(), id > 0);
        // A missing picture must not turn into an address that contains "null".
        QVERIFY(!first.value("profileUrl").toString().contains("null"));

        // Only an entry with an id opens the person's page, with that id and name.
        state->openPerson(0);
        if (id > 0) {
            QCOMPARE(m_scope->navigator.pushed.size(), 1);
            QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("PersonScreen"));
            QCOMPARE(m_scope->navigator.pushed.at(0).properties.value("personId").toLongLong(), id);
            QCOMPARE(m_scope->navigator.pushed.at(0).properties.value("name").toString(), name);
        } else {
            QCOMPARE(m_scope->navigator.pushed.size(), 0);
        }
    }

    void seasonsAndEpisodes()
    {
        // Season 2 stands before Season 1 on purpose, to show that the service's order is kept. In
        // between come an episode full of nulls, one with sources but no id, and a season whose
        // name and episodes are null.
        const QJsonObject detail{
            {"id", 501},
            {"season_list",
             QJsonArray{QJsonObject{{"name", "Season 2"},
                                    {"episodes", QJsonArray{episode(10021, 1, 1),
                                                            QJsonObject{{"id", 10022},
                                                                        {"episode_number", 2},
                                                                        {"title", QJsonValue()},
                                                                        {"overview", QJsonValue()},
                                                                        {"still_url", QJsonValue()},
                                                                        {"source_count", 0}},
                                                            QJsonObject{{"episode_number", 3},
                                                                        {"title", "No id"},
                                                                        {"source_count", 4}}}}},
                        QJsonObject{{"name", QJsonValue()}, {"episodes", QJsonValue()}},
                        QJsonObject{{"name", "Season 1"},
                                    {"episodes", QJsonArray{episode(10011, 0.5, 1)}}}}}};
        auto state = loaded(makeItem(501, "tv"), detail);

        // The season of nulls is still listed, with an empty name and no episodes.
        QCOMPARE(state->seasons().size(), 3);
        const QVariantMap second = state->seasons().at(0).toMap();
        QCOMPARE(second.value("name").toString(), QString("Season 2"));
        const QVariantList episodes = second.value("episodes").toList();
        QCOMPARE(episodes.size(), 3);

        const QVariantMap a = episodes.at(0).toMap();
        QCOMPARE(a.value("line").toString(), QString("1. Episode 10021"));
        QCOMPARE(a.value("overview").toString(), QString("What happens."));
        QCOMPARE(a.value("playable").toBool(), true);
        QCOMPARE(a.value("playName").toString(), QString("Play episode 1"));

        const QVariantMap b = episodes.at(1).toMap();
        // A null title leaves the number, the dot and the space in place.
        QCOMPARE(b.value("line").toString(), QString("2. "));
        QCOMPARE(b.value("overview").toString(), QString());
        QCOMPARE(b.value("stillUrl").toString(), QString());
        QCOMPARE(b.value("hasSources").toBool(), false);
        QCOMPARE(b.value("playable").toBool(), false);

        // Sources but no id: nothing to ask the service for, so no play button.
        const QVariantMap c = episodes.at(2).toMap();
        QCOMPARE(c.value("hasSources").toBool(), true);
        QCOMPARE(c.value("playable").toBool(), false);

        const QVariantMap empty = state->seasons().at(1).toMap();
        QCOMPARE(empty.value("name").toString(), QString());
        QVERIFY(empty.value("episodes").toList().isEmpty());

        // The queue runs through all seasons in the order listed and takes episodes that have an
        // id and more than 0 sources. So 10021 comes before 10011, whose 0.5 is enough. The ids
        // are given as text.
        QCOMPARE(state->queueVariant().size(), 2);
        QCOMPARE(state->queueVariant().at(0).toMap().value("id"), QVariant(QString("10021")));
        QCOMPARE(state->queueVariant().at(1).toMap().value("id"), QVariant(QString("10011")));
        QCOMPARE(state->playLabel(), QString("Episodes"));
    }

    void failedLoadShowsItsTextAndRetries_data()
    {
        QTest::addColumn<QString>("type");
        // True makes the detail request fail and false the list request; the other one is answered
        // properly.
        QTest::addColumn<bool>("detailFails");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");

        QTest::newRow("detail refused with a message")
            << "movie" << true << 404 << errorBody("Title not found") << "Title not found";
        // With no message in the answer, a general text takes its place.
        QTest::newRow("detail refused without one")
            << "tv" << true << 500 << QByteArray("{}") << "Request failed";
        QTest::newRow("detail answered with a page")
            << "movie" << true << 502 << QByteArray("<html>Bad gateway</html>")
            << "The server returned an invalid response.";
        // Status 200 is not enough: "data" is an array here where an object is needed, so the load
        // fails like one with an unreadable answer.
        QTest::newRow("detail without a data object")
            << "movie" << true << 200 << QByteArray(R"({"data":[]})")
            << "The server returned an invalid response.";
        // A failed list fails the whole page, although the detail arrived. Its text names the list
        // instead of the general "Request failed".
        QTest::newRow("movie list fails")
            << "movie" << false << 500 << QByteArray("{}") << "Could not load movies";
        QTest::newRow("series list fails")
            << "tv" << false << 503 << QByteArray("{}") << "Could not load series";
    }
    void failedLoadShowsItsTextAndRetries()
    {
        QFETCH(QString, type);
        QFETCH(bool, detailFails);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        const MediaItem item = makeItem(type == "tv" ? 502 : 2, type);
        // A body that starts with "<" is sent as an HTML page, anything else as JSON.
        const FixtureResponse failure = body.startsWith('<')
                                            ? FixtureResponse::text(body, "text/html", status)
                                            : FixtureResponse::json(body, status);
        const FixtureResponse detail =
            FixtureResponse::json(envelope(QJsonObject{{"id", item.id}}));
        const FixtureResponse list = FixtureResponse::json(envelope(candidates({"7:Drama"})));
        m_server.on("GET", detailPath(item), detailFails ? failure : detail);
        m_server.on("GET", listPath(type), detailFails ? list : failure);

        DetailScreenState state;
        state.setItem(item);
        // Checked without waiting: setItem() changes the status itself, and the answer cannot be
        // handled before the event loop runs.
        QCOMPARE(state.status(), DetailScreenState::Status::Loading);
        QTRY_COMPARE(state.status(), DetailScreenState::Status::Failed);
        QCOMPARE(state.errorText(), text);
        QVERIFY(state.status() != DetailScreenState::Status::Loaded);
        // A failed detail stops the load before the list is asked for.
        QCOMPARE(m_server.requestCount(listPath(type)), detailFails ? 0 : 1);

        // "Retry" loads again, and this time it works.
        m_server.on("GET", detailPath(item), detail);
        m_server.on("GET", listPath(type), list);
        state.reload();
        QCOMPARE(state.status(), DetailScreenState::Status::Loading);
        QTRY_COMPARE(state.status(), DetailScreenState::Status::Loaded);
        // The old error text must not outlive a load that worked.
        QCOMPARE(state.errorText(), QString());
        QCOMPARE(ids(state.similarItems()), QList<qint64>{7});
        // A retry starts again from the detail, even in the rows where only the list had failed.
        QCOMPARE(m_server.requestCount(detailPath(item)), 2);
    }

    // Every action behind the gate: signed out it opens the sign-in screen;
    // going back without signing in drops it; signing in lets play and My
    // List go on, while an episode's button only opened the sign-in screen.
    void signInGate_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("type");
        // The whole property map is compared, so a row names the exact request the player must
        // get. An empty map means that no player opens.
        QTest::addColumn<QVariantMap>("player"); // pushed after sign-in, when not empty
        QTest::addColumn<bool>("posts");

        QTest::newRow("play a movie")
            << "play"
            << "movie" << QVariantMap{{"request", QVariant::fromValue(movieRequest(5))}} << false;
        QTest::newRow("play a series")
            << "play"
            << "tv" << QVariantMap{{"request", QVariant::fromValue(episodeRequest(10001, 0))}}
            << false;
        QTest::newRow("my list") << "save"
                                 << "movie" << QVariantMap{} << true;
        QTest::newRow("an episode's play button") << "episode"
                                                  << "tv" << QVariantMap{} << false;
    }
    void signInGate()
    {
        QFETCH(QString, action);
        QFETCH(QString, type);
        QFETCH(QVariantMap, player);
        QFETCH(bool, posts);
        m_server.on("POST", "/api/v1/my-list", FixtureResponse::json("{}", 201));
        const MediaItem item = makeItem(type == "tv" ? 501 : 5, type);
        auto state = loaded(item, type == "tv" ? playableSeries() : QJsonObject{{"id", 5}});
        // Wrapped up so the same action can run twice on one page, first given up and then
        // completed.
        auto act = [&] {
            if (action == "play") {
                state->play();
            } else if (action == "save") {
                state->save();
            } else {
                state->playEpisode(QStringLiteral("10003"));
            }
        };

        // Signed out, then back without signing in: nothing more.
        act();
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("AuthScreen"));
        // Closing the sign-in screen lets the waiting action go on; it finds nobody signed in and
        // ends. settle() gives it time to do so before the counts are checked.
        m_scope->navigator.closeTop();
        settle();
        QCOMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_server.requestCount("/api/v1/my-list"), 0);
        QVERIFY(m_messages->shown.isEmpty());

        // Signed out, then signed in on the sign-in screen.
        act();
        // The navigator's record only grows, so the sign-in screen closed before still counts and
        // this one is the second.
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 2);
        QCOMPARE(m_scope->navigator.pushed.at(1).screen, QString("AuthScreen"));
        // Signing in comes before closing the screen, because the action looks at the session when
        // the screen closes. The other way round it would be dropped as in the first half.
        QVERIFY(TestSession::signInWithToken());
        m_scope->navigator.closeTop();
        if (!player.isEmpty()) {
            QTRY_COMPARE(m_scope->navigator.pushed.size(), 3);
            QCOMPARE(m_scope->navigator.pushed.at(2).screen, QString("PlayerScreen"));
            QCOMPARE(m_scope->navigator.pushed.at(2).properties, player);
        }
        if (posts) {
            QTRY_COMPARE(m_server.requestCount("/api/v1/my-list"), 1);
            QTRY_COMPARE(m_messages->shown, QStringList{"Added to My List"});
        }
        settle();
        // Two sign-in screens, and a third push only for the rows that play. For the episode
        // button this shows that signing in did not start the player afterwards.
        QCOMPARE(m_scope->navigator.pushed.size(), player.isEmpty() ? 2 : 3);
    }

    // The sign-in screen outlives the page: play then stops without a word.
    void pageClosedDuringSignIn()
    {
        auto state = loaded(makeItem(5, "movie"), QJsonObject{{"id", 5}});
        state->play();
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        // Destroys the page while play() is still waiting for the sign-in screen. The sign-in then
        // succeeds, so the missing page is the one thing left to stop the player from opening.
        state.reset();
        QVERIFY(TestSession::signInWithToken());
        m_scope->navigator.closeTop();
        settle();
        QCOMPARE(m_scope->navigator.pushed.size(), 1);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void episodeButtonOpensThePlayerAtItsPlace_data()
    {
        QTest::addColumn<qint64>("episodeId");
        QTest::addColumn<int>("index");
        QTest::newRow("first") << qint64(10001) << 0;
        // 10002 is not in the queue, so the third episode of the season has index 1 and not 2.
        QTest::newRow("after one without sources") << qint64(10003) << 1;
    }
    void episodeButtonOpensThePlayerAtItsPlace()
    {
        QFETCH(qint64, episodeId);
        QFETCH(int, index);
        // Signed in beforehand, so the first push is the player itself and not the sign-in screen.
        QVERIFY(TestSession::signInWithToken());
        auto state = loaded(makeItem(501, "tv"), playableSeries());
        state->playEpisode(QString::number(episodeId));
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        const QVariantMap expected{
            {"request", QVariant::fromValue(episodeRequest(episodeId, index))}};
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("PlayerScreen"));
        QCOMPARE(m_scope->navigator.pushed.at(0).properties, expected);
    }

    void seriesWithoutPlayableEpisodes()
    {
        // Signed in, so it is the empty queue that stops play() here and not the sign-in gate.
        QVERIFY(TestSession::signInWithToken());
        const QJsonObject detail{
            {"id", 503},
            {"season_list",
             QJsonArray{QJsonObject{{"name", "Season 1"},
                                    {"episodes", QJsonArray{episode(1, 0), episode(2, 0)}}},
                        QJsonObject{{"name", "Season 2"}, {"episodes", QJsonValue()}}}}};
        auto state = loaded(makeItem(503, "tv"), detail);
        for (const QVariant &season : state->seasons()) {
            for (const QVariant &e : season.toMap().value("episodes").toList()) {
                QVERIFY(!e.toMap().value("playable").toBool());
            }
        }
        // The gate lets play() through, and with nothing to play it shows the message instead of
        // opening a player without episodes.
        state->play();
        QTRY_COMPARE(m_messages->shown, QStringList{kNoPlayable});
        QCOMPARE(m_scope->navigator.pushed.size(), 0);
    }

    void myList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A refusal shows the service's own message when it sends one, else the same general text
        // as a failed load.
        QTest::addColumn<QString>("message");
        QTest::newRow("added") << 201 << QByteArray(R"({"data":{"ok":true}})")
                               << "Added to My List";
        QTest::newRow("refused") << 409 << errorBody("Already on your list")
                                 << "Already on your list";
        QTest::newRow("refused without a message") << 500 << QByteArray("{}") << "Request failed";
    }
    void myList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // A token of its own, so that the header check below can recognise it.
        QVERIFY(TestSession::signInWithToken("list-token"));
        m_server.on("POST", "/api/v1/my-list", FixtureResponse::json(body, status));
        auto state = loaded(makeItem(501, "tv"), playableSeries());

        // Pressed twice: sent twice, told twice.
        state->save();
        // The first answer is awaited before the second press, so the page is not asked to save
        // twice at once.
        QTRY_COMPARE(m_messages->shown, QStringList{message});
        state->save();
        // The inner brackets are needed: the comma between the braces would otherwise split the
        // macro's arguments.
        QTRY_COMPARE(m_messages->shown, (QStringList{message, message}));

        const QList<RecordedRequest> posts = m_server.requests("/api/v1/my-list");
        QCOMPARE(posts.size(), 2);
        for (const RecordedRequest &post : posts) {
            QCOMPARE(post.method, QByteArray("POST"));
            // Compared byte for byte, so spacing and key order count. "content_type" comes first
            // here, whereas a QJsonObject would write its keys sorted, with "content_id" in front.
            QCOMPARE(post.body, QByteArray(R"({"content_type":"tv","content_id":501})"));
            QCOMPARE(post.header("Authorization"), QByteArray("Bearer list-token"));
        }
        // Saving while signed in opens no screen, whether the service accepts or refuses.
        QCOMPARE(m_scope->navigator.pushed.size(), 0);
    }

    void backPopsThePage()
    {
        auto state = loaded(makeItem(5, "movie"), QJsonObject{{"id", 5}});
        state->back();
        // Checked without waiting: back() has to pop the page within the call.
        QCOMPARE(m_scope->navigator.popped.size(), 1);
    }
};

// The state is tested without any QML view; main() still supplies the application object whose
// event loop the waits and settle() depend on.
QTEST_MAIN(DetailStateTest)
#include "tst_detailstate.moc"
