// The archive page's state against a scripted service on loopback: the query
// of every load, the debounce, stale answers, reply defaults, failures, the
// filter sheet's rules and the layout rules.
#include "archive/RemoteArchiveState.h"
#include "HttpFixture.h"
#include "platform/Timings.h"
#include "Replies.h"
#include "service/MediaItem.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestSession.h"

#include <memory>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {

// Runs RemoteArchiveState against an HttpFixture that answers by path and records the requests it
// gets. A typical case scripts the answers, creates the state through make() or started(), calls
// it as the page would, and then compares its getters with the recorded queries. Loads finish in
// the event loop, so results are awaited with the QTRY macros, while effects that must be
// immediate are compared straight after the call. The server and the session are shared by the
// cases, so init() puts the timings, the scripted answers and the sign-in back before a case runs.
QString listPath(const QString &type)
{
    if (type == "movie") {
        return "/api/v1/catalog/movies";
    }
    return type == "tv" ? "/api/v1/tv/archive" : "/api/v1/live-tv";
}

// `count` entries named "<prefix> 1", ... (titles for movies, names otherwise).
QJsonArray entries(int count, const QString &prefix, const QString &type = "movie")
{
    QJsonArray data;
    // Ids count from 1 and list indexes from 0, so the entry at index 2 has id 3.
    // titlesOpenTheirDetail() relies on this offset.
    for (int i = 1; i <= count; ++i) {
        QJsonObject entry{
            {"id", i},
            {type == "movie" ? "title" : "name", QStringLiteral("%1 %2").arg(prefix).arg(i)}};
        data.append(entry);
    }
    return data;
}

// The counts are written as given and need not match the length of the data, so a case can send
// two entries and still claim 250 titles. The object goes out bare, with "data" at the top level.
FixtureResponse pageAnswer(const QJsonArray &data, int page, int totalPages, int total)
{
    return FixtureResponse::json(json(QJsonObject{
        {"data", data}, {"page", page}, {"total_pages", totalPages}, {"total", total}}));
}

// An archive entry is held either as a MediaItem or, for channels, as a map with a "name"; the
// conversion check picks the right way to read it. An empty list gives an empty string, so the
// function can be polled before anything has arrived.
QString firstTitle(const RemoteArchiveState &state)
{
    if (state.items().isEmpty()) {
        return {};
    }
    const QVariant first = state.items().first();
    return first.canConvert<MediaItem>() ? first.value<MediaItem>().title
                                         : first.toMap().value("name").toString();
}

} // namespace

// Qt Test calls the private slots: initTestCase() once, then init() and cleanup() around each data
// row and not just around each function. A slot ending in _data fills the table for the slot of
// the same name without the ending.
class ArchiveStateTest : public QObject
{
    Q_OBJECT
    HttpFixture m_server;
    // Lives from initTestCase() to cleanupTestCase(), so a sign-in made by one case would still
    // hold in the next if init() did not sign out.
    std::unique_ptr<TestSession> m_session;
    // Replaced for each row. Its navigator records the pushed screens, so a case can compare
    // absolute counts that start from zero.
    std::unique_ptr<TestScope> m_scope;
    // The timings in force before the first case. A case that needs others copies these, changes a
    // member and calls setTimings().
    Timings m_saved;

    // Sets the kind but leaves the state unstarted, so a caller can still script an answer, attach
    // a spy or check the initial values before it calls start().
    std::unique_ptr<RemoteArchiveState> make(const QString &type)
    {
        auto state = std::make_unique<RemoteArchiveState>();
        state->setType(type);
        return state;
    }

    // A started archive whose first page has arrived.
    std::unique_ptr<RemoteArchiveState> started(const QString &type)
    {
        auto state = make(type);
        state->start();
        // On failure QTRY_VERIFY returns without a value, which would not compile in a function
        // that returns a pointer, so it sits in a lambda. A timeout therefore leaves only the
        // lambda: the case is marked as failed, but the caller still gets the state. Empty and
        // Failed end the wait too, so a caller that needs a loaded page must check for it.
        [&] { QTRY_VERIFY(state->status() != RemoteArchiveState::Status::Loading); }();
        return state;
    }

    // Looks only at the list path of the kind, so requests for the filter choices do not get in
    // the way. The query is returned as raw bytes, which lets the cases check parameter order and
    // encoding too. Without a request the result is empty.
    [[nodiscard]] QByteArray lastQuery(const QString &type) const
    {
        const auto list = m_server.requests(listPath(type));
        return list.isEmpty() ? QByteArray() : list.last().query;
    }

private slots:
    void initTestCase()
    {
        m_saved = timings();
        m_session = std::make_unique<TestSession>();
    }
    void cleanupTestCase()
    {
        // cleanup() leaves the timings alone, so the last case may still have its own in force
        // here.
        setTimings(m_saved);
        m_session.reset();
    }

    void init()
    {
        // Restoring happens before a case and not at its end, because a failed check returns from
        // the test function at once and would skip any restoring code placed there.
        setTimings(m_saved);
        m_server.reset();
        // The cases give the state a kind but no address; this setting is what leads its requests
        // to the fixture, so it has to be in place before a state starts.
        ServiceConfig::setOrigin(m_server.origin());
        // The default answer for each kind is a single full page of three entries. reset() comes
        // first because it would otherwise wipe these answers. A case that needs others overrides
        // the path before its first load.
        for (const QString type : {"movie", "tv", "live"}) {
            m_server.on("GET", listPath(type), pageAnswer(entries(3, "Entry", type), 1, 1, 3));
        }
        m_scope = std::make_unique<TestScope>();
        // channelsOpenThroughTheSignInGate() and closedDuringSignInOpensNothing() end signed in,
        // and the session outlives them. Without this the sign-in screen would not appear in a
        // case that follows.
        TestSession::signOut();
    }
    // The states are locals of the test functions and are destroyed before this runs, so no state
    // outlives the navigator it pushes to.
    void cleanup() { m_scope.reset(); }

    // The query of a load for each kind and combination of search and
    // filters: fixed order, form encoding, "sort" for movies only (always),
    // empty values left out, a search of spaces sends no "q".
    void query_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<int>("target");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("movies, first page")
            << "movie"
            << "" << QVariantMap{} << 1 << QByteArray("page=1&per_page=30&sort=popular");
        QTest::newRow("movies, second page")
            << "movie"
            << "" << QVariantMap{} << 2 << QByteArray("page=2&per_page=30&sort=popular");
        // The search is trimmed and its inner space becomes a plus, while the ampersand in the
        // genre becomes %26 so that it does not split the query. A QVariantMap iterates by key, so
        // the filters are chosen as genre, sort, year but expected as sort, year, genre: the order
        // of the query does not follow the order of the choices.
        QTest::newRow("movies, everything")
            << "movie"
            << "  star wars "
            << QVariantMap{{"sort", "title"}, {"year", "2019"}, {"genre", "Sci-Fi & Fantasy"}} << 3
            << QByteArray(
                   "page=3&per_page=30&q=star+wars&sort=title&year=2019&genre=Sci-Fi+%26+Fantasy");
        // A sort is chosen here on purpose: the state accepts it for a series archive but must
        // leave it out of the query.
        QTest::newRow("series, year and status, sort not sent")
            << "tv"
            << ""
            << QVariantMap{{"sort", "rating"}, {"year", "2020"}, {"status", "Returning Series"}}
            << 1 << QByteArray("page=1&per_page=30&year=2020&status=Returning+Series");
        QTest::newRow("series, search")
            << "tv"
            << "the office" << QVariantMap{} << 1 << QByteArray("page=1&per_page=30&q=the+office");
        QTest::newRow("channels, country and category")
            << "live"
            << "news" << QVariantMap{{"country", "DE"}, {"category", "7"}} << 2
            << QByteArray("page=2&per_page=30&q=news&country=DE&category=7");
        QTest::newRow("channels, nothing")
            << "live"
            << "" << QVariantMap{} << 1 << QByteArray("page=1&per_page=30");
        QTest::newRow("spaces only send no q")
            << "movie"
            << "    " << QVariantMap{} << 1 << QByteArray("page=1&per_page=30&sort=popular");
        // The accented letter is sent as its two UTF-8 bytes, C3 A9. A literal plus has to become
        // %2B, because a bare plus stands for a space in form encoding. Slash and equals sign are
        // escaped as well, while tilde, dot, underscore and hyphen stay as they are.
        QTest::newRow("reserved and non-ASCII characters")
            << "live"
            << "caf\u00E9 a+b/c~d.e_f-g=h" << QVariantMap{} << 1
            << QByteArray("page=1&per_page=30&q=caf%C3%A9+a%2Bb%2Fc~d.e_f-g%3Dh");
    }
    void query()
    {
        QFETCH(QString, type);
        QFETCH(QString, search);
        QFETCH(QVariantMap, filters);
        QFETCH(int, target);
        QFETCH(QByteArray, expected);

        auto state = started(type);
        for (auto it = filters.cbegin(); it != filters.cend(); ++it) {
            state->choose(it.key(), it.value().toString());
        }
        state->editSearch(search); // takes effect at once for any load
        state->load(target);
        // The two requests are the first page asked for by started() and the load just above.
        QTRY_COMPARE(m_server.requestCount(listPath(type)), 2);
        QCOMPARE(lastQuery(type), expected);
        // The first request went out before any choice or edit, so it must show the bare query of
        // the kind whatever the row sets later.
        QCOMPARE(m_server.requests(listPath(type)).first().query,
                 type == "movie" ? QByteArray("page=1&per_page=30&sort=popular")
                                 : QByteArray("page=1&per_page=30"));
    }

    // Two quick keystrokes make one request, for page 1 with both letters,
    // once the typing has paused for the debounce time.
    void debounceSendsOneRequestAfterThePause()
    {
        Timings t = m_saved;
        t.debounce = 200ms;
        // Set before the state is made, so the short pause applies whether the state reads the
        // timings when it is created or at each edit.
        setTimings(t);
        auto state = started("movie");
        QCOMPARE(m_server.requestCount(listPath("movie")), 1);

        QElapsedTimer clock;
        state->editSearch("a");
        state->editSearch("ab ");
        // Started after the second edit, since the pause counts from the last keystroke and not
        // from the first.
        clock.start();
        // The trimmed text is visible at once; only the request waits for the pause.
        QCOMPARE(state->searchText(), QString("ab"));
        QTRY_COMPARE(m_server.requestCount(listPath("movie")), 2);
        QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(lastQuery("movie"), QByteArray("page=1&per_page=30&q=ab&sort=popular"));
        // Twice the debounce time. A timer left over from the first keystroke would fire within it
        // and raise the count to three.
        QTest::qWait(400);
        QCOMPARE(m_server.requestCount(listPath("movie")), 2);
    }

    // An answer (or a failure) that arrives after a newer load has started is
    // dropped, even when the newer one arrived first.
    void overtakenAnswerIsDropped_data()
    {
        QTest::addColumn<bool>("slowFails");
        QTest::newRow("late page") << false;
        QTest::newRow("late failure") << true;
    }
    void overtakenAnswerIsDropped()
    {
        QFETCH(bool, slowFails);
        auto state = started("movie");
        // The slow page differs from the new one in titles, page, page count and total (4, 9, 250
        // against 1, 2, 40), so whichever value leaked from the late answer would fail one of the
        // checks at the end.
        FixtureResponse slow = slowFails ? FixtureResponse::json(errorBody("Too late"), 500)
                                         : pageAnswer(entries(2, "Old"), 4, 9, 250);
        // Answers are handed out in the order the requests arrive: the first request gets the one
        // held back for 600 ms, the second gets the new page without delay.
        m_server.onSequence("GET", listPath("movie"),
                            {slow.withDelay(600ms), pageAnswer(entries(2, "New"), 1, 2, 40)});
        const int answered = m_server.answered();
        const int before = m_server.requestCount(listPath("movie"));
        state->load(4);
        // The slow answer goes to the first request: let it arrive first.
        QTRY_COMPARE(m_server.requestCount(listPath("movie")), before + 1);
        state->load(1);
        QTRY_COMPARE(firstTitle(*state), QString("New 1"));
        // The new page is already shown at this point. The case has to go on until the slow answer
        // has been given too, otherwise the checks below would pass before the late answer had a
        // chance to do harm.
        QTRY_COMPARE(m_server.answered(), answered + 2);
        // The server's count says that an answer was given, not that the state has handled it.
        // This pause lets it arrive.
        QTest::qWait(100);
        QCOMPARE(state->status(), RemoteArchiveState::Status::Loaded);
        QCOMPARE(firstTitle(*state), QString("New 1"));
        QCOMPARE(state->page(), qint64(1));
        QCOMPARE(state->totalPages(), qint64(2));
        QCOMPARE(state->total(), 40);
    }

    // Missing or null counts take their defaults: page 1, one page, and the
    // number of entries received; no "data" is an empty page.
    void replyDefaults_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("totalPages");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("text");

        QTest::newRow("all present")
            << QByteArray(R"({"data":[{"id":1},{"id":2}],"page":3,"total_pages":4,"total":95})")
            << 3 << 4 << 95 << true << "Page 3 of 4 \u00B7 95 titles";
        // With no counts at all the total is the number of entries, here 2. Page 1 of 1 leaves
        // nothing to go forward to.
        QTest::newRow("no counts") << QByteArray(R"({"data":[{"id":1},{"id":2}]})") << 1 << 1 << 2
                                   << false << "Page 1 of 1 \u00B7 2 titles";
        QTest::newRow("null counts")
            << QByteArray(R"({"data":[{"id":1}],"page":null,"total_pages":null,"total":null})") << 1
            << 1 << 1 << false << "Page 1 of 1 \u00B7 1 titles";
        // A missing page number becomes 1, not the 3 that was asked for. Forward is on because 1
        // is less than 5.
        QTest::newRow("no page, asked for 3")
            << QByteArray(R"({"data":[{"id":1}],"total_pages":5,"total":140})") << 1 << 5 << 140
            << true << "Page 1 of 5 \u00B7 140 titles";
        // Fractions are cut and not rounded: 2.9 gives 2, 3.5 gives 3 and 61.7 gives 61. Rounding
        // would give 3, 4 and 62.
        QTest::newRow("fractions truncated")
            << QByteArray(R"({"data":[{"id":1}],"page":2.9,"total_pages":3.5,"total":61.7})") << 2
            << 3 << 61 << true << "Page 2 of 3 \u00B7 61 titles";
        // No list counts as no entries, so the total falls back to 0 and the status becomes Empty,
        // not Failed.
        QTest::newRow("no data") << QByteArray(R"({"page":1,"total_pages":1})") << 1 << 1 << 0
                                 << false << "Page 1 of 1 \u00B7 0 titles";
    }
    void replyDefaults()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, page);
        QFETCH(int, totalPages);
        QFETCH(int, total);
        QFETCH(bool, forward);
        QFETCH(QString, text);

        auto state = make("movie");
        // Before the first answer: page 1 of 1, 0 titles, every button off.
        QCOMPARE(state->pageText(), QString("Page 1 of 1 \u00B7 0 titles"));
        // The status is Loading even before start(), which is why started() can wait for it to
        // change without missing the beginning of the load.
        QCOMPARE(state->status(), RemoteArchiveState::Status::Loading);
        QVERIFY(!state->canGoBack());
        QVERIFY(!state->canGoForward());

        m_server.on("GET", listPath("movie"), FixtureResponse::json(body));
        state->start();
        // Follows start() at once, so the answer to the first load is overtaken and dropped. Both
        // requests get the same body, and what is checked is the reply to a request for page 3;
        // the row without a page number depends on that.
        state->load(3);
        QTRY_VERIFY(state->status() != RemoteArchiveState::Status::Loading);
        QCOMPARE(state->page(), qint64(page));
        QCOMPARE(state->totalPages(), qint64(totalPages));
        QCOMPARE(state->total(), total);
        QCOMPARE(state->canGoForward(), forward);
        QCOMPARE(state->canGoBack(), page > 1);
        QCOMPARE(state->pageText(), text);
        QCOMPARE(state->status(), total == 0 ? RemoteArchiveState::Status::Empty
                                             : RemoteArchiveState::Status::Loaded);
    }

    // Page counts beyond 32 bits go from the reply to the next request unchanged; the buttons
    // stop at the edges.
    void largePageNumbers_data()
    {
        QTest::addColumn<QByteArray>("counts"); // "page" and "total_pages" of the reply
        QTest::addColumn<QString>("action");    // first, previous, next or last
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("asked"); // the "page" asked for; empty: nothing asked

        QTest::newRow("last of 3000000000")
            << QByteArray(R"("page":1,"total_pages":3000000000)") << "last" << false << true
            << "Page 1 of 3000000000 \u00B7 9 titles" << QByteArray("3000000000");
        // 2147483647 is the largest signed 32-bit number. Adding one in 32 bits would overflow, so
        // the step to 2147483648 shows that the page is kept and counted in 64 bits.
        QTest::newRow("next across 2^31")
            << QByteArray(R"("page":2147483647,"total_pages":3000000000)") << "next" << true << true
            << "Page 2147483647 of 3000000000 \u00B7 9 titles" << QByteArray("2147483648");
        QTest::newRow("previous across 2^31")
            << QByteArray(R"("page":2147483648,"total_pages":3000000000)") << "previous" << true
            << true << "Page 2147483648 of 3000000000 \u00B7 9 titles" << QByteArray("2147483647");
        QTest::newRow("next to the last")
            << QByteArray(R"("page":2999999999,"total_pages":3000000000)") << "next" << true << true
            << "Page 2999999999 of 3000000000 \u00B7 9 titles" << QByteArray("3000000000");
        // An empty last column means that the call must do nothing: page and page count are equal,
        // so there is no next page to ask for.
        QTest::newRow("next at the last")
            << QByteArray(R"("page":3000000000,"total_pages":3000000000)") << "next" << true
            << false << "Page 3000000000 of 3000000000 \u00B7 9 titles" << QByteArray();
        QTest::newRow("last at the last")
            << QByteArray(R"("page":3000000000,"total_pages":3000000000)") << "last" << true
            << false << "Page 3000000000 of 3000000000 \u00B7 9 titles" << QByteArray();
        QTest::newRow("previous at the last")
            << QByteArray(R"("page":3000000000,"total_pages":3000000000)") << "previous" << true
            << false << "Page 3000000000 of 3000000000 \u00B7 9 titles" << QByteArray("2999999999");
        QTest::newRow("first from the last")
            << QByteArray(R"("page":3000000000,"total_pages":3000000000)") << "first" << true
            << false << "Page 3000000000 of 3000000000 \u00B7 9 titles" << QByteArray("1");
        // The largest qint64. A double cannot hold it: the nearest one is 9223372036854775808,
        // which is one too many. A plain trip through a double would not be certain to bring back
        // the digits expected in the text and in the request.
        QTest::newRow("last of the largest count")
            << QByteArray(R"("page":1,"total_pages":9223372036854775807)") << "last" << false
            << true << "Page 1 of 9223372036854775807 \u00B7 9 titles"
            << QByteArray("9223372036854775807");
        // 1e30 does not fit into 64 bits, so the count is held at the largest qint64, and "last"
        // asks for exactly that page.
        QTest::newRow("count beyond 64 bits saturates")
            << QByteArray(R"("page":1,"total_pages":1e30)") << "last" << false << true
            << "Page 1 of 9223372036854775807 \u00B7 9 titles" << QByteArray("9223372036854775807");
        QTest::newRow("previous at the first")
            << QByteArray(R"("page":1,"total_pages":3000000000)") << "previous" << false << true
            << "Page 1 of 3000000000 \u00B7 9 titles" << QByteArray();
    }
    void largePageNumbers()
    {
        QFETCH(QByteArray, counts);
        QFETCH(QString, action);
        QFETCH(bool, back);
        QFETCH(bool, forward);
        QFETCH(QString, text);
        QFETCH(QByteArray, asked);

        // The body is put together as text so that the numbers reach the parser exactly as the row
        // spells them, 1e30 included. The total of 9 is independent of the single entry and gives
        // the "9 titles" of the rows.
        m_server.on("GET", listPath("movie"),
                    FixtureResponse::json(R"({"data":[{"id":1}],"total":9,)" + counts + "}"));
        auto state = started("movie");
        QCOMPARE(state->status(), RemoteArchiveState::Status::Loaded);
        QCOMPARE(state->pageText(), text);
        QCOMPARE(state->canGoBack(), back);
        QCOMPARE(state->canGoForward(), forward);
        const qsizetype before = m_server.requests(listPath("movie")).size();
        const QByteArray method = action.toLatin1() + "Page";
        // The row's action plus "Page" is the method name, so "next" calls nextPage(). Calling by
        // name also checks that the method is known to the meta-object system: invokeMethod()
        // returns false if it is not.
        QVERIFY(QMetaObject::invokeMethod(state.get(), method.constData()));
        // The method is called even where its button is off, so it must check the edge itself. A
        // load that had started would show as Loading at once, and the request count must not move
        // either.
        if (asked.isEmpty()) {
            QCOMPARE(state->status(), RemoteArchiveState::Status::Loaded);
            QCOMPARE(m_server.requests(listPath("movie")).size(), before);
            return;
        }
        QTRY_COMPARE(m_server.requests(listPath("movie")).size(), before + 1);
        QCOMPARE(lastQuery("movie"), "page=" + asked + "&per_page=30&sort=popular");
    }

    // A failed load shows its text; the pagination keeps the last page that
    // loaded, and "Retry" asks for that page again, not the one that failed.
    void failureThenRetryReloadsTheHeldPage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text"); // empty: any text

        QTest::newRow("service error")
            << errorBody("The archive is resting.") << 503 << "The archive is resting.";
        QTest::newRow("html page") << QByteArray("<html>Bad gateway</html>") << 502 << "";
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"id":1}})") << 200 << "";
        // A count sent as text fails the whole reply. It is neither converted to 2 nor replaced by
        // a default, as a null count would be.
        QTest::newRow("count not a number")
            << QByteArray(R"({"data":[],"total_pages":"2"})") << 200 << "";
        QTest::newRow("entry not an object") << QByteArray(R"({"data":[1,2]})") << 200 << "";
        // One field of the wrong type in one entry is enough to fail the page; the entry is not
        // skipped.
        QTest::newRow("year as text")
            << QByteArray(R"({"data":[{"id":1,"year":"2019"}]})") << 200 << "";
        QTest::newRow("not an object") << QByteArray(R"([1,2])") << 200 << "";
    }
    void failureThenRetryReloadsTheHeldPage()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, text);

        // Three answers for three requests: the first page, the failure for page 2, and the page
        // that the retry gets. The last one has other titles, so the end of the case can tell a
        // reload from entries that were merely kept.
        m_server.onSequence(
            "GET", listPath("movie"),
            {pageAnswer(entries(30, "First"), 1, 3, 70),
             FixtureResponse::text(
                 body, status == 200 || body.startsWith('{') ? "application/json" : "text/html",
                 status),
             pageAnswer(entries(30, "Again"), 1, 3, 70)});
        auto state = started("movie");
        QCOMPARE(firstTitle(*state), QString("First 1"));

        state->nextPage();
        QTRY_COMPARE(state->status(), RemoteArchiveState::Status::Failed);
        QCOMPARE(lastQuery("movie"), QByteArray("page=2&per_page=30&sort=popular"));
        QVERIFY(!state->errorText().isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(state->errorText(), text);
        }
        // Page 2 was asked for but never loaded, so the page, its text and the 30 entries still
        // belong to page 1.
        QCOMPARE(state->page(), qint64(1));
        QCOMPARE(state->pageText(), QString("Page 1 of 3 \u00B7 70 titles"));
        QVERIFY(state->canGoForward()); // the user may page away from the error
        QCOMPARE(state->items().size(), 30);

        state->retry();
        // Compared without waiting: retry() has to switch to Loading and clear the error text
        // before the answer comes.
        QCOMPARE(state->status(), RemoteArchiveState::Status::Loading);
        QVERIFY(state->errorText().isEmpty());
        QTRY_COMPARE(state->status(), RemoteArchiveState::Status::Loaded);
        QCOMPARE(m_server.requestCount(listPath("movie")), 3);
        QCOMPARE(lastQuery("movie"), QByteArray("page=1&per_page=30&sort=popular"));
        QCOMPARE(firstTitle(*state), QString("Again 1"));
    }

    // The four page buttons: each asks for its page, and none works while a
    // page loads.
    void pageButtons()
    {
        // The server answers page 3 of 5 whichever page is asked for. Each step therefore starts
        // from page 3 again, which gives 1, 2, 4 and 5 for the four buttons in whatever order they
        // are pressed.
        m_server.on("GET", listPath("tv"), pageAnswer(entries(30, "S", "tv"), 3, 5, 140));
        auto state = started("tv");
        QVERIFY(state->canGoBack() && state->canGoForward());
        const QList<QPair<std::function<void()>, QByteArray>> steps{
            {[&] { state->firstPage(); }, "page=1&per_page=30"},
            {[&] { state->previousPage(); }, "page=2&per_page=30"},
            {[&] { state->nextPage(); }, "page=4&per_page=30"},
            {[&] { state->lastPage(); }, "page=5&per_page=30"},
        };
        for (const auto &[press, query] : steps) {
            const int before = m_server.requestCount(listPath("tv"));
            press();
            QVERIFY(!state->canGoBack() && !state->canGoForward());
            // Must be dropped and not queued: if it ran after the load, or alongside it, there
            // would be a second request and another last query.
            state->nextPage(); // ignored while loading
            QTRY_COMPARE(state->status(), RemoteArchiveState::Status::Loaded);
            QCOMPARE(m_server.requestCount(listPath("tv")), before + 1);
            QCOMPARE(lastQuery("tv"), query);
        }
    }

    // The drop-downs per kind, their "all" entries and labels, from the
    // filter choices loaded once at creation; a failed request leaves only the
    // "all" entries.
    void filterRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("choicesFail");
        QTest::addColumn<QStringList>("rows"); // "field: label, label, ..."

        // The sort entries do not come from the service, so they stay complete in the row where
        // the choices fail. The other drop-downs shrink to their first entry there.
        const QString sorts = "sort: Sort: Popular, Sort: Latest upload, Sort: Rating, "
                              "Sort: Release year, Sort: A\u2013Z";
        QTest::newRow("movies") << "movie" << false
                                << QStringList{sorts, "year: All years, 2019, 2020",
                                               "genre: All genres, Drama, Sci-Fi & Fantasy"};
        // The answer for series also contains a genre, "Crime", but series have no genre
        // drop-down, so it must not show up here.
        QTest::newRow("series") << "tv" << false
                                << QStringList{
                                       "year: All years, 2018",
                                       "status: All series statuses, Ended, Returning Series"};
        QTest::newRow("channels") << "live" << false
                                  << QStringList{
                                         "country: All countries, \U0001F1E9\U0001F1EA Germany, "
                                         "\U0001F1EB\U0001F1F7 France",
                                         "category: All categories, News, Sports"};
        QTest::newRow("movies, choices failed")
            << "movie" << true << QStringList{sorts, "year: All years", "genre: All genres"};
        QTest::newRow("channels, choices failed")
            << "live" << true << QStringList{"country: All countries", "category: All categories"};
    }
    void filterRows()
    {
        QFETCH(QString, type);
        QFETCH(bool, choicesFail);
        QFETCH(QStringList, rows);

        // Movies and series get their choices inside an envelope, while those for channels below
        // are the bare object. The state has to read both forms.
        m_server.on("GET", "/api/v1/movies/filters",
                    FixtureResponse::json(
                        envelope(QJsonObject{{"years", QJsonArray{2019, 2020}},
                                             {"genres", QJsonArray{"Drama", "Sci-Fi & Fantasy"}},
                                             {"statuses", QJsonArray{}}})));
        m_server.on("GET", "/api/v1/tv/filters",
                    FixtureResponse::json(envelope(
                        QJsonObject{{"years", QJsonArray{2018}},
                                    {"genres", QJsonArray{"Crime"}},
                                    {"statuses", QJsonArray{"Ended", "Returning Series"}}})));
        m_server.on("GET", "/api/v1/live-tv/filters",
                    FixtureResponse::json(json(QJsonObject{
                        {"countries", QJsonArray{QJsonObject{{"code", "DE"},
                                                             {"name", "Germany"},
                                                             {"flag", "\U0001F1E9\U0001F1EA"}},
                                                 QJsonObject{{"code", "FR"},
                                                             {"name", "France"},
                                                             {"flag", "\U0001F1EB\U0001F1F7"}}}},
                        {"categories", QJsonArray{QJsonObject{{"id", 7}, {"name", "News"}},
                                                  QJsonObject{{"id", 9}, {"name", "Sports"}}}}})));
        // Replaces the answers scripted above with two kinds of failure: an error status for
        // movies, and for channels a status of 200 whose body is not JSON. Both must leave the
        // same short lists.
        if (choicesFail) {
            m_server.setDefault(FixtureResponse::json(errorBody("No filters"), 500));
            m_server.on("GET", "/api/v1/movies/filters",
                        FixtureResponse::json(errorBody("No"), 500));
            m_server.on("GET", "/api/v1/live-tv/filters",
                        FixtureResponse::text("<html>", "text/html", 200));
        }
        auto state = make(type);
        // Attached before the event loop gets to run, so the answer with the choices cannot arrive
        // before the spy listens.
        QSignalSpy changed(state.get(), &RemoteArchiveState::filtersChanged);
        state->start();
        const QString filtersPath = type == "live"    ? "/api/v1/live-tv/filters"
                                    : type == "movie" ? "/api/v1/movies/filters"
                                                      : "/api/v1/tv/filters";
        QTRY_COMPARE(m_server.requestCount(filtersPath), 1);
        // After a failure the rows look the same as before the answer, so there is no change to
        // wait for and a fixed pause has to do.
        if (choicesFail) {
            QTest::qWait(150);
        } else {
            QTRY_VERIFY(!changed.isEmpty());
        }

        // Flattens each row to "field: label, label", so a single comparison covers the
        // drop-downs, their order and the order of their labels.
        QStringList shown;
        for (const QVariant &row : state->filterRows()) {
            const QVariantMap map = row.toMap();
            QStringList labels;
            for (const QVariant &c : map.value("choices").toList()) {
                labels.append(c.toMap().value("label").toString());
            }
            shown.append(map.value("field").toString() + ": " + labels.join(", "));
            // The current value is the first entry: "all", or "popular" for the sort.
            QCOMPARE(map.value("currentIndex").toInt(), 0);
            QCOMPARE(map.value("currentLabel").toString(), labels.first());
        }
        QCOMPARE(shown, rows);
        QCOMPARE(m_server.requestCount(filtersPath), 1); // once, at creation
    }

    // A picked choice is stored at once (numeric years as text, a category
    // by its id) and shown as the drop-down's selection; the archive reloads
    // only when the sheet closes, and then with page 1.
    void choicesAreStoredAndSentOnClose()
    {
        m_server.on("GET", "/api/v1/live-tv/filters",
                    FixtureResponse::json(json(QJsonObject{
                        {"countries", QJsonArray{QJsonObject{
                                          {"code", "DE"}, {"name", "Germany"}, {"flag", "F"}}}},
                        {"categories", QJsonArray{QJsonObject{{"id", 7}, {"name", "News"}}}}})));
        // The loaded page is 2, so the page=1 expected after closing the sheet cannot be just the
        // current page asked for again.
        m_server.on("GET", listPath("live"), pageAnswer(entries(30, "C", "live"), 2, 4, 100));
        auto state = started("live");
        // started() waits for the list only; the choices come with a request of their own. Two
        // entries mean "All countries" plus the one country sent.
        QTRY_COMPARE(state->filterRows().first().toMap().value("choices").toList().size(), 2);
        const int before = m_server.requestCount(listPath("live"));

        state->openFilters();
        QVERIFY(state->filtersOpen());
        state->choose("country", "DE");
        // The service sends the category id as the number 7, but it is chosen and stored as text.
        // The drop-down must still match the two to show "News" below.
        state->choose("category", "7");
        QCOMPARE(state->country(), QString("DE"));
        QCOMPARE(state->category(), QString("7"));
        const QVariantMap country = state->filterRows().at(0).toMap();
        // Index 0 is the "all" entry, so the first country sits at 1. Its label is the flag, a
        // space and the name: "F" and "Germany" give "F Germany".
        QCOMPARE(country.value("currentIndex").toInt(), 1);
        QCOMPARE(country.value("currentLabel").toString(), QString("F Germany"));
        QCOMPARE(state->filterRows().at(1).toMap().value("currentLabel").toString(),
                 QString("News"));
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(listPath("live")), before); // not yet

        state->closeFilters();
        QVERIFY(!state->filtersOpen());
        QTRY_COMPARE(m_server.requestCount(listPath("live")), before + 1);
        QCOMPARE(lastQuery("live"), QByteArray("page=1&per_page=30&country=DE&category=7"));
        state->closeFilters(); // already closed: nothing more
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(listPath("live")), before + 1);
    }

    // Opening the sheet and closing it without a change still loads page 1.
    void closingUnchangedSheetReloadsPageOne()
    {
        m_server.on("GET", listPath("movie"), pageAnswer(entries(30, "M"), 3, 5, 140));
        auto state = started("movie");
        QCOMPARE(state->page(), qint64(3));
        const int before = m_server.requestCount(listPath("movie"));
        state->openFilters();
        state->closeFilters();
        // Checked without waiting: closing the sheet starts the load itself. The archive was on
        // page 3, so the page=1 below shows that the page is reset even though no filter changed.
        QCOMPARE(state->status(), RemoteArchiveState::Status::Loading);
        QTRY_COMPARE(m_server.requestCount(listPath("movie")), before + 1);
        QCOMPARE(lastQuery("movie"), QByteArray("page=1&per_page=30&sort=popular"));
    }

    // "Reset filters" clears every filter, puts the sort back to "popular"
    // (for series too, which never send it), keeps the search text, closes
    // the sheet and loads page 1.
    void resetFilters_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("movies") << "movie"
                                << QByteArray("page=1&per_page=30&q=keep+me&sort=popular");
        QTest::newRow("series") << "tv" << QByteArray("page=1&per_page=30&q=keep+me");
        QTest::newRow("channels") << "live" << QByteArray("page=1&per_page=30&q=keep+me");
    }
    void resetFilters()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, expected);
        auto state = started(type);
        state->editSearch(" keep me ");
        state->openFilters();
        // Sets all six fields whatever the kind, including those the kind has no drop-down for.
        // The value "x" is not among any choices, yet it is stored as given, so the reset has
        // something to clear in each field.
        for (const QString field : {"sort", "country", "year", "genre", "category", "status"}) {
            state->choose(field, field == "sort" ? "year" : "x");
        }
        QCOMPARE(state->sort(), QString("year"));
        QCOMPARE(state->seriesStatus(), QString("x"));
        const int before = m_server.requestCount(listPath(type));

        state->resetFilters();
        QVERIFY(!state->filtersOpen());
        QCOMPARE(state->sort(), QString("popular"));
        for (const QString &value : {state->country(), state->year(), state->genre(),
                                     state->category(), state->seriesStatus()}) {
            QCOMPARE(value, QString());
        }
        QCOMPARE(state->searchText(), QString("keep me"));
        // Waits for at least one more request, not for exactly one, and then looks at the first
        // that came after the count was taken. A further request caused by the search edit above
        // would therefore not disturb the check.
        QTRY_VERIFY(m_server.requestCount(listPath(type)) > before);
        QCOMPARE(m_server.requests(listPath(type)).at(before).query, expected);
    }

    // Columns, margins and the compact rule from the window width and the
    // page's height (the lines at 600, 900 and 1400 belong to the wider side).
    void layout_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QList<int>>("margins"); // left, right, top, bottom

        // The wide margins start at 900, together with the step from 3 columns to 5 for titles or
        // 4 for channels. The step at 600 changes the columns only.
        const QList<int> wide{132, 108, 22, 12};
        const QList<int> narrow{18, 18, 22, 12};
        QTest::newRow("movie 599") << "movie" << 599.0 << 700.0 << 0.0 << 2 << false << narrow;
        QTest::newRow("movie 600") << "movie" << 600.0 << 700.0 << 0.0 << 3 << false << narrow;
        QTest::newRow("movie 899") << "movie" << 899.0 << 700.0 << 0.0 << 3 << false << narrow;
        QTest::newRow("movie 900") << "movie" << 900.0 << 700.0 << 0.0 << 5 << false << wide;
        QTest::newRow("movie 1399") << "movie" << 1399.0 << 700.0 << 0.0 << 5 << false << wide;
        QTest::newRow("movie 1400") << "movie" << 1400.0 << 700.0 << 0.0 << 7 << false << wide;
        QTest::newRow("tv 1400") << "tv" << 1400.0 << 700.0 << 0.0 << 7 << false << wide;
        QTest::newRow("live 599") << "live" << 599.0 << 700.0 << 0.0 << 2 << false << narrow;
        QTest::newRow("live 600") << "live" << 600.0 << 700.0 << 0.0 << 3 << false << narrow;
        QTest::newRow("live 899") << "live" << 899.0 << 700.0 << 0.0 << 3 << false << narrow;
        QTest::newRow("live 900") << "live" << 900.0 << 700.0 << 0.0 << 4 << false << wide;
        QTest::newRow("live 1399") << "live" << 1399.0 << 700.0 << 0.0 << 4 << false << wide;
        QTest::newRow("live 1400") << "live" << 1400.0 << 700.0 << 0.0 << 5 << false << wide;
        // 299 is just below the limit of 300, which itself no longer counts as short. Compact on a
        // narrow window moves the right margin from 18 to 78, the top from 22 to 8 and the bottom
        // from 12 to 4; the left one stays at 18.
        QTest::newRow("short, narrow")
            << "movie" << 700.0 << 299.0 << 0.0 << 3 << true << QList<int>{18, 78, 8, 4};
        QTest::newRow("300 high is not short")
            << "movie" << 700.0 << 300.0 << 0.0 << 3 << false << narrow;
        QTest::newRow("keyboard, narrow")
            << "tv" << 700.0 << 700.0 << 260.0 << 3 << true << QList<int>{18, 78, 8, 4};
        // An inset of 1 is already enough for the compact rule, however tall the page is. On a
        // wide window it changes only the top and bottom margins; the right one stays at 108.
        QTest::newRow("keyboard, wide")
            << "live" << 1000.0 << 700.0 << 1.0 << 4 << true << QList<int>{132, 108, 8, 4};
    }
    void layout()
    {
        QFETCH(QString, type);
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        QFETCH(qreal, inset);
        QFETCH(int, columns);
        QFETCH(bool, compact);
        QFETCH(QList<int>, margins);
        // Not started: the layout follows from the kind and the three sizes alone and needs no
        // loaded page.
        auto state = make(type);
        state->setWindowWidth(width);
        state->setViewHeight(height);
        state->setBottomInset(inset);
        QCOMPARE(state->columns(), columns);
        QCOMPARE(state->compact(), compact);
        // The extra parentheses are needed because the preprocessor does not treat braces as
        // grouping and would split the list at its commas into separate macro arguments.
        QCOMPARE((QList<int>{state->leftMargin(), state->rightMargin(), state->topMargin(),
                             state->bottomMargin()}),
                 margins);
        QCOMPARE(state->cellAspect(), type == "live" ? 1.35 : 0.65);
    }

    // Channels: the card's texts ("Live" without a quality), and opening one
    // goes through the sign-in gate: cancelled, no player; signed in, the
    // player with the channel record.
    void channelsOpenThroughTheSignInGate()
    {
        // The name contains markup on purpose. The state must hand it on unchanged, neither
        // stripped nor escaped.
        const QJsonObject hd{{"id", 11},
                             {"name", "Alpha <b>News</b>"},
                             {"logo_url", "http://x/a.png"},
                             {"country_name", "Germany"},
                             {"quality", "HD"}};
        // The id is 2^53 + 1, the first whole number a double cannot hold; passed through one it
        // would become 9007199254740992. The record also lacks a logo and a quality, which gives
        // the empty logo and the "Live" checked below.
        const QJsonObject plain{
            {"id", 9007199254740993LL}, {"name", "Beta"}, {"country_name", "France"}};
        m_server.on("GET", listPath("live"), pageAnswer(QJsonArray{hd, plain}, 1, 1, 2));
        auto state = started("live");
        QCOMPARE(state->items().size(), 2);
        const QVariantMap first = state->items().at(0).toMap();
        QCOMPARE(first.value("name").toString(), QString("Alpha <b>News</b>"));
        QCOMPARE(first.value("logoUrl").toString(), QString("http://x/a.png"));
        QCOMPARE(first.value("detailLine").toString(), QString("Germany \u00B7 HD"));
        const QVariantMap second = state->items().at(1).toMap();
        QCOMPARE(second.value("logoUrl").toString(), QString());
        QCOMPARE(second.value("detailLine").toString(), QString("France \u00B7 Live"));

        // Signed out; the sign-in screen is closed without signing in.
        state->open(1);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("AuthScreen"));
        m_scope->navigator.closeTop();
        QTest::qWait(50);
        // The list of pushed screens is a record and does not shrink when a screen closes. A count
        // that stays at 1 means that no player followed the cancelled sign-in.
        QCOMPARE(m_scope->navigator.pushed.size(), 1);

        // Signed in on the sign-in screen: the player follows with the record.
        state->open(1);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 2);
        // The sign-in has to come before closeTop(): the state decides when the screen closes, and
        // without a session by then it would count as cancelled, as above.
        QVERIFY(TestSession::signInWithToken());
        m_scope->navigator.closeTop();
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 3);
        QCOMPARE(m_scope->navigator.pushed.at(2).screen, QString("LiveChannelPlayer"));
        const QVariant channel = m_scope->navigator.pushed.at(2).properties.value("channel");
        QCOMPARE(channel.value<QJsonObject>(), plain); // the 64-bit id intact

        // Signed in already: straight to the player; the archive is unchanged.
        state->open(0);
        // Only one screen is added, and it is the player, so the sign-in screen was not shown in
        // between.
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 4);
        QCOMPARE(m_scope->navigator.pushed.at(3).screen, QString("LiveChannelPlayer"));
        QCOMPARE(m_scope->navigator.pushed.at(3).properties.value("channel").value<QJsonObject>(),
                 hd);
        QCOMPARE(state->items().size(), 2);
    }

    // A sign-in that ends after the archive has closed opens nothing.
    void closedDuringSignInOpensNothing()
    {
        m_server.on("GET", listPath("live"), pageAnswer(entries(1, "C", "live"), 1, 1, 1));
        auto state = started("live");
        state->open(0);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        // Destroys the state while its sign-in screen is still open. The sign-in below then
        // succeeds, so only the missing archive can be the reason that no player opens.
        state.reset();
        QVERIFY(TestSession::signInWithToken());
        m_scope->navigator.closeTop();
        QTest::qWait(50);
        QCOMPARE(m_scope->navigator.pushed.size(), 1);
    }

    // Closing the archive cancels a pending search reload and drops answers
    // that arrive afterwards; requests already sent are not aborted.
    void closingCancelsTheDebounceAndDropsLateAnswers()
    {
        Timings t = m_saved;
        t.debounce = 100ms;
        setTimings(t);
        auto state = started("movie");
        state->editSearch("never sent");
        // Scripted after started() has its first page, so the delay affects only the load below.
        m_server.on("GET", listPath("movie"),
                    pageAnswer(entries(1, "Late"), 1, 1, 1).withDelay(300ms));
        // Takes the edited text along at once, so the search does appear in the query for page 2.
        // What must not follow is the separate reload for page 1 that the pause would have set
        // off.
        state->load(2);
        // Waits until the request has reached the server, so that the state is destroyed with an
        // answer still on its way.
        QTRY_COMPARE(m_server.requestCount(listPath("movie")), 2);
        const int answered = m_server.answered();
        state.reset();
        // The count still rises after the state is gone, which shows that the request was left to
        // finish.
        QTRY_COMPARE(m_server.answered(), answered + 1);
        // Longer than the 100 ms debounce. A timer that survived the state would fire by then and
        // raise the count to three.
        QTest::qWait(250);
        QCOMPARE(m_server.requestCount(listPath("movie")), 2);
        QCOMPARE(m_server.requests(listPath("movie")).last().query,
                 QByteArray("page=2&per_page=30&q=never+sent&sort=popular"));
    }

    // Movies and series open their detail screen with the entry as a
    // MediaItem of the archive's kind.
    void titlesOpenTheirDetail_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("movie") << "movie";
        QTest::newRow("tv") << "tv";
    }
    void titlesOpenTheirDetail()
    {
        QFETCH(QString, type);
        auto state = started(type);
        // The index counts from 0, so this is the third entry of the default answer: id 3, "Entry
        // 3".
        state->open(2);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("DetailScreen"));
        const auto item =
            m_scope->navigator.pushed.at(0).properties.value("item").value<MediaItem>();
        QCOMPARE(item.id, 3);
        QCOMPARE(item.title, QString("Entry 3"));
        // The entries from entries() carry no kind, so the item can only have taken it from the
        // archive.
        QCOMPARE(item.type, type);
        // Three entries make 0 to 2 the valid indexes. 3 is the first one past the end, and -1
        // lies below the start.
        state->open(3); // out of range
        state->open(-1);
        QTest::qWait(20);
        QCOMPARE(m_scope->navigator.pushed.size(), 1);
    }
};

// Runs the cases under a QCoreApplication, which is enough for the event loop that timers and
// network need and does without a display.
QTEST_GUILESS_MAIN(ArchiveStateTest)
#include "tst_archive_state.moc"
