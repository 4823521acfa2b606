// The service client against a scripted server on loopback.

#include "HttpFixture.h"
#include "platform/Timings.h"
#include "service/Api.h"
#include "service/HttpSupport.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "ServiceTestSupport.h"
#include "TestSession.h"

#include <atomic>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {
// Calls the service client against a scripted HTTP fixture and checks what comes out: a JSON
// value, or an error kind with its text. A typical test scripts a path with m_server.on, runs the
// call to its end through finish, then compares the outcome and the requests the fixture recorded.
// The origin, the timings and the signed-in session are shared by the whole process. init puts
// back the fixture, the timings and the signed-out state, but not the origin, so a test that moves
// the origin must set it back itself.
const QString kInvalid = QStringLiteral("The server returned an invalid response.");
const QString kTimeout = QStringLiteral("The service did not answer in time.");
} // namespace

// Qt Test runs each private slot as a test, except for the reserved names initTestCase and init. A
// slot whose name ends in _data supplies the rows for the slot of the same name without the
// ending.
class ApiTest : public QObject
{
    Q_OBJECT

private:
    // One fixture serves the whole run. Its origin is handed to ServiceConfig once at the start,
    // so reset() between tests must leave its address unchanged.
    HttpFixture m_server;
    // Created in initTestCase rather than in the constructor, so that a failed set-up is reported
    // as a test failure.
    std::unique_ptr<TestSession> m_session;

    // Signs in by handing the session an answer that holds only a token. A failing QVERIFY returns
    // from this helper alone: the test is marked as failed, but its caller carries on.
    void signIn(const QString &token)
    {
        const auto ended =
            finish(Session::instance()->accept(QJsonObject{{QStringLiteral("token"), token}}));
        QVERIFY(!ended.failed());
    }
    // init calls this before the first test too, when nobody has signed in, so logout must also
    // succeed in that state.
    void signOut() { QVERIFY(!finish(Session::instance()->logout(false)).failed()); }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the tests, so none of them runs without a valid
    // session set-up.
    void initTestCase()
    {
        m_session = std::make_unique<TestSession>();
        QVERIFY(m_session->isValid());
        // The client puts /api/v1 between this origin and the path it is given: Api::get("/case")
        // reaches the fixture as /api/v1/case.
        ServiceConfig::setOrigin(m_server.origin());
    }

    // Runs before each test and also before each data row. That is why a row can expect a request
    // count of exactly 1, and why a test may leave a short timeout or a signed-in session behind.
    void init()
    {
        m_server.reset();
        setTimings(Timings{});
        signOut();
    }

    // A reply that has failed but not yet finished (its error is out, its end still on the way)
    // is not failed a second time when its transfer is stopped then: Qt refuses that with a
    // warning. The stop lands in that window here on purpose: from the reply's error signal.
    void stoppingAFailedReplyFailsItOnce()
    {
        // A message handler is a plain function pointer, so the lambda below cannot capture
        // anything and its state has to be static. The counter is atomic because Qt may call the
        // handler from any thread.
        static std::atomic<int> twice{0};
        static QtMessageHandler previous = nullptr;
        twice = 0;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                // The warning is recognised by its wording. With other wording the counter would
                // stay at 0, and only the checks on the reply itself would still tell the cases
                // apart.
                if (text.contains(QLatin1String("must only be called once"))) {
                    ++twice;
                }
                // Passing the message on keeps Qt Test's own logging at work while this handler is
                // installed.
                previous(type, context, text);
            });
        // A failing check returns from the test early, so the old handler is put back by a guard
        // rather than by a last statement.
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

        // The body is far longer than the point where it is cut, so the reply fails after it has
        // started and not while connecting.
        FixtureResponse cut = FixtureResponse::text(QByteArray(100000, 'x'), "text/plain");
        cut.dropAfter = 1000;
        m_server.on("GET", "/cut", cut);
        QNetworkAccessManager manager;
        // The manager is the reply's parent. Declared after the manager, the pointer deletes the
        // reply first, so it is not deleted a second time with its parent.
        std::unique_ptr<QNetworkReply> reply(
            manager.get(QNetworkRequest(m_server.origin().resolved(QUrl("/cut")))));
        // Starts as true so that the later check for false also proves that the error handler ran.
        bool aborted = true;
        // Sender and receiver share a thread, so the lambda runs inside the signal's emission,
        // before the reply counts as finished. A queued call would miss that window.
        connect(reply.get(), &QNetworkReply::errorOccurred, this,
                [&] { aborted = http::abortRunning(reply.get()); });
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QVERIFY(reply->error() != QNetworkReply::NoError);
        // An abort would have left OperationCanceledError. Its absence shows that the original
        // failure was kept.
        QVERIFY(reply->error() != QNetworkReply::OperationCanceledError);
        QVERIFY(!aborted);
        QCOMPARE(twice.load(), 0);

        // A running reply that has not failed is aborted.
        m_server.on("GET", "/held", FixtureResponse::silent());
        std::unique_ptr<QNetworkReply> held(
            manager.get(QNetworkRequest(m_server.origin().resolved(QUrl("/held")))));
        // Waits until the request has reached the server, so that the abort below meets a reply
        // that is really under way.
        QTRY_COMPARE(m_server.requestCount("/held"), 1);
        QVERIFY(http::abortRunning(held.get()));
        QCOMPARE(held->error(), QNetworkReply::OperationCanceledError);
        QVERIFY(!http::abortRunning(held.get())); // finished now
        QCOMPARE(twice.load(), 0);
    }

    // The rows pin the order of the client's decisions. The body must first be readable JSON,
    // whatever the status: a 404 with HTML gives kInvalid, while a 404 with the JSON text null
    // gives "Request failed". Only then does the status choose between returning the value and
    // looking for a message at error.message.
    void failureTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");      // empty: a value is returned
        QTest::addColumn<QByteArray>("result"); // the value as compact JSON, or the error text

        const QByteArray json = "application/json";
        auto value = [&](const char *name, int status, const QByteArray &type,
                         const QByteArray &body, const QByteArray &result) {
            QTest::newRow(name) << status << type << body << QString() << result;
        };
        // The error text is stored as UTF-8 so that values and errors can share one column;
        // failureTable turns it back into a QString.
        auto fails = [&](const char *name, int status, const QByteArray &type,
                         const QByteArray &body, const QString &text) {
            QTest::newRow(name) << status << type << body << QStringLiteral("ApiError")
                                << text.toUtf8();
        };

        value("200 object", 200, json, R"({"a":1,"b":[true,null]})", R"({"a":1,"b":[true,null]})");
        value("201 array", 201, json, "[1,2,3]", "[1,2,3]");
        value("299 object", 299, json, "{}", "{}");
        value("200 true", 200, json, "true", "true");
        // JSON null is a value like the others, not a sign that the answer is missing.
        value("200 null", 200, json, "null", "null");
        value("200 text", 200, json, R"("hello")", R"("hello")");
        value("200 number", 200, json, " 3.5 ", "3.5");
        value("200 with surrounding white space", 200, json, "\n {\"a\": 1}\n", R"({"a":1})");
        // Without a charset, application/json is read as UTF-8, so the bytes come back unchanged.
        value("200 UTF-8 without charset", 200, json,
              "{\"name\":\"Zo\xC3\xAB \xE6\x9D\xB1\xE4\xBA\xAC\"}",
              "{\"name\":\"Zo\xC3\xAB \xE6\x9D\xB1\xE4\xBA\xAC\"}");
        // Read as Latin-1, the bytes C3 AB are two characters, U+00C3 and U+00AB. Written as UTF-8
        // in the result they become C3 83 C2 AB.
        value("200 text/plain without charset is Latin-1", 200, "text/plain",
              "{\"name\":\"Zo\xC3\xAB\"}", "{\"name\":\"Zo\xC3\x83\xC2\xAB\"}");
        // The single byte E9 is é in Latin-1 and becomes C3 A9 in the result. Read as UTF-8 it
        // would be malformed and the row would fail.
        value("200 no content type is Latin-1", 200, "", "{\"name\":\"caf\xE9\"}",
              "{\"name\":\"caf\xC3\xA9\"}");
        value("200 explicit Latin-1", 200, "application/json; charset=ISO-8859-1",
              "{\"name\":\"caf\xE9\"}", "{\"name\":\"caf\xC3\xA9\"}");
        value("200 explicit quoted UTF-8", 200, "application/json;charset=\"utf-8\"",
              "{\"name\":\"caf\xC3\xA9\"}", "{\"name\":\"caf\xC3\xA9\"}");

        fails("200 empty body", 200, json, "", kInvalid);
        // An empty body is refused even with 204, the status that means no content: a call
        // succeeds only with a JSON value.
        fails("204 empty body", 204, json, "", kInvalid);
        fails("200 HTML page", 200, "text/html", "<html><body>Hi</body></html>", kInvalid);
        fails("500 HTML page", 500, "text/html", "<html><h1>Internal error</h1></html>", kInvalid);
        fails("502 empty body", 502, "text/plain", "", kInvalid);
        fails("404 HTML page with message-like text", 404, "text/html",
              R"(<p>{"error":{"message":"x"}}</p>)", kInvalid);
        fails("200 trailing garbage", 200, json, R"({"a":1} x)", kInvalid);
        // Putting brackets round a text is one way to parse a bare value such as 3.5. It would
        // turn "1, 2" into the valid array [1, 2], and the next row into [1],[2]. Both must still
        // be refused, as a body holds exactly one value.
        fails("200 two values", 200, json, "1, 2", kInvalid);
        fails("200 bracket trick", 200, json, "1],[2", kInvalid);
        fails("200 truncated", 200, json, R"({"a":)", kInvalid);
        // C3 opens a two-byte sequence, but 28 is not a continuation byte. The text is refused
        // rather than repaired with replacement characters.
        fails("200 invalid UTF-8 without charset", 200, json, "{\"a\":\"\xC3\x28\"}", kInvalid);
        fails("200 invalid UTF-8 with charset", 200, "application/json; charset=utf-8",
              "{\"a\":\"\xFF\xFE\"}", kInvalid);
        // The body is plain ASCII and would parse under any common charset, so this shows that an
        // unknown name is refused and not replaced by a default.
        fails("200 unknown charset", 200, "application/json; charset=x-no-such-charset", "{}",
              kInvalid);
        fails("200 nested too deep", 200, json, QByteArray(100000, '[') + QByteArray(100000, ']'),
              kInvalid);
        // The brackets balance, so only the depth makes this body unreadable. It therefore gives
        // kInvalid and not the general text for a 400, which puts the accepted depth below 5000
        // levels.
        fails("400 deep error body", 400, json, QByteArray(5000, '[') + QByteArray(5000, ']'),
              kInvalid);

        fails("401 service message", 401, json,
              R"({"error":{"message":"Invalid credentials","code":"auth"}})",
              QStringLiteral("Invalid credentials"));
        fails("500 service message", 500, json, R"({"error":{"message":"Try later"}})",
              QStringLiteral("Try later"));
        // A message that is not a string is shown as its JSON text: 42 here, and compact JSON for
        // the object in the next row. There the keys come out sorted, since QJsonObject does not
        // keep their original order.
        fails("403 numeric message", 403, json, R"({"error":{"message":42}})",
              QStringLiteral("42"));
        fails("409 object message", 409, json, R"({"error":{"message":{"b":1,"a":2}}})",
              QStringLiteral(R"({"a":2,"b":1})"));
        // A message with nothing to read shows the general text rather than a blank error.
        fails("400 empty message", 400, json, R"({"error":{"message":""}})",
              QStringLiteral("Request failed"));
        fails("400 blank message", 400, json, R"({"error":{"message":"  "}})",
              QStringLiteral("Request failed"));
        // From here to the JSON null row the body is valid JSON without a usable message at
        // error.message. The client does not search elsewhere: not in a plain string, not inside
        // an array, not beside error.
        fails("422 plain-text error", 422, json, R"({"error":"Bad input"})",
              QStringLiteral("Request failed"));
        fails("422 array body", 422, json, R"([{"error":{"message":"x"}}])",
              QStringLiteral("Request failed"));
        fails("400 null message", 400, json, R"({"error":{"message":null}})",
              QStringLiteral("Request failed"));
        fails("400 error without message", 400, json, R"({"error":{"code":"x"}})",
              QStringLiteral("Request failed"));
        fails("400 message beside error", 400, json, R"({"message":"not here"})",
              QStringLiteral("Request failed"));
        fails("500 JSON true", 500, json, "true", QStringLiteral("Request failed"));
        fails("404 JSON null", 404, json, "null", QStringLiteral("Request failed"));
        // The charset rules hold for error bodies as well: E9 in text/plain is read as Latin-1 é.
        fails("401 message in text/plain Latin-1", 401, "text/plain",
              "{\"error\":{\"message\":\"Mot de passe erron\xE9\"}}",
              QStringLiteral("Mot de passe erroné"));
    }

    void failureTable()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QByteArray, result);

        m_server.on("GET", "/api/v1/case", FixtureResponse::text(body, contentType, status));
        const auto ended = finish(Api::get(QStringLiteral("/case")));
        // Compared first because a failed comparison ends the test: the value below is then read
        // only when the call returned one.
        QCOMPARE(ended.kind, kind);
        if (kind.isEmpty()) {
            QCOMPARE(http::jsonText(*ended.value), result);
        } else {
            QCOMPARE(ended.text, QString::fromUtf8(result));
        }
        // Exactly one request, so neither an error status nor an unreadable body makes the client
        // ask again.
        QCOMPARE(m_server.requestCount(QStringLiteral("/api/v1/case")), 1);
    }

    // The lists are compared in order, so Content-Type has to come before Authorization. The
    // header is expected on GET requests too, although they have no body.
    void headersSignedOutAndIn()
    {
        QCOMPARE(Api::headers(), HeaderList({{QStringLiteral("Content-Type"),
                                              QStringLiteral("application/json")}}));
        m_server.on("*", "/api/v1/me", FixtureResponse::json("{}"));
        QVERIFY(!finish(Api::get(QStringLiteral("/me"))).failed());

        signIn(QStringLiteral("T-123.secret"));
        QCOMPARE(
            Api::headers(),
            HeaderList({{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                        {QStringLiteral("Authorization"), QStringLiteral("Bearer T-123.secret")}}));
        QVERIFY(!finish(Api::get(QStringLiteral("/me"))).failed());
        QVERIFY(!finish(Api::post(QStringLiteral("/me"))).failed());

        // Each call was finished before the next began, so the list follows the calls: index 0 is
        // the signed-out GET, 1 and 2 are the signed-in GET and POST.
        const auto requests = m_server.requests(QStringLiteral("/api/v1/me"));
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!requests[0].hasHeader("Authorization"));
        for (int i : {1, 2}) {
            QCOMPARE(requests[i].header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(requests[i].header("Authorization"), QByteArray("Bearer T-123.secret"));
        }
        QCOMPARE(requests[1].method, QByteArray("GET"));
        QCOMPARE(requests[2].method, QByteArray("POST"));
    }

    // The fields come as a list because a QJsonObject would sort them: name, email, country_code
    // would be sent as country_code, email, name.
    void postBodyKeepsKeyOrder_data()
    {
        QTest::addColumn<JsonFields>("fields");
        QTest::addColumn<QByteArray>("sent");
        // A post without fields still sends an empty object, not an empty body.
        QTest::newRow("empty") << JsonFields{} << QByteArray("{}");
        QTest::newRow("order kept")
            << JsonFields{{QStringLiteral("name"), QStringLiteral("Ann")},
                          {QStringLiteral("email"), QStringLiteral("a@example.com")},
                          {QStringLiteral("country_code"), QStringLiteral("DE")}}
            << QByteArray(R"({"name":"Ann","email":"a@example.com","country_code":"DE"})");
        // The keys run backwards from z to u, so sorting at any stage would change the bytes. The
        // default QJsonValue is null and is sent as such, not left out.
        QTest::newRow("all types")
            << JsonFields{{QStringLiteral("z"), 0},
                          {QStringLiteral("y"), true},
                          {QStringLiteral("x"), QJsonValue()},
                          {QStringLiteral("w"), 2.5},
                          {QStringLiteral("v"), QJsonArray{1, QStringLiteral("a")}},
                          {QStringLiteral("u"), QJsonObject{{QStringLiteral("k"), 1}}}}
            << QByteArray(R"({"z":0,"y":true,"x":null,"w":2.5,"v":[1,"a"],"u":{"k":1}})");
        QTest::newRow("escaping and UTF-8")
            << JsonFields{{QStringLiteral("q\"uote"), QStringLiteral("Zoë \\ \n")}}
            << QByteArray("{\"q\\\"uote\":\"Zo\xC3\xAB \\\\ \\n\"}");
    }

    void postBodyKeepsKeyOrder()
    {
        QFETCH(JsonFields, fields);
        QFETCH(QByteArray, sent);
        m_server.on("POST", "/api/v1/echo", FixtureResponse::json("{}"));
        QVERIFY(!finish(Api::post(QStringLiteral("/echo"), fields)).failed());
        const auto requests = m_server.requests(QStringLiteral("/api/v1/echo"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].body, sent);
        QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/json"));
    }

    // The part after the question mark must arrive as the query, byte for byte. If it were escaped
    // into the path, the request would not match the scripted /api/v1/live-tv.
    void pathCarriesItsQuery()
    {
        m_server.on("GET", "/api/v1/live-tv", FixtureResponse::json(R"({"data":[]})"));
        QVERIFY(
            !finish(Api::get(QStringLiteral("/live-tv?country=de&per_page=60&page=2"))).failed());
        const auto requests = m_server.requests(QStringLiteral("/api/v1/live-tv"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].query, QByteArray("country=de&per_page=60&page=2"));
    }

    // The token goes only to the service's own origin: same scheme, host and
    // port, and over plain http only when that origin is on loopback.
    void mediaHeaders_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("withToken");
        const QString https = QStringLiteral("https://media.test:47630");
        const QString httpsDefault = QStringLiteral("https://media.test");
        const QString loopback = QStringLiteral("http://127.0.0.1:47630");
        auto row = [](const char *name, const QString &origin, const char *address, bool token) {
            QTest::newRow(name) << origin << QString::fromLatin1(address) << token;
        };
        row("same origin", https, "https://media.test:47630/v/1.m3u8", true);
        row("upper-case host", https, "https://MEDIA.Test:47630/v/1.m3u8?a=1", true);
        // 443 is the default port of https, so writing it out or leaving it out names the same
        // origin. Against an origin on port 47630 the missing port counts as 443 and does not
        // match.
        row("default port written out", httpsDefault, "https://media.test:443/hls/x.ts", true);
        row("default port left out", httpsDefault, "https://media.test/hls/x.ts", true);
        row("plain http on the same host and port", https, "http://media.test:47630/v/1.m3u8",
            false);
        row("plain http on the default port", httpsDefault, "http://media.test/v/1.m3u8", false);
        row("other port", https, "https://media.test:9000/v/1.m3u8", false);
        row("https default port against another", https, "https://media.test/v/1.m3u8", false);
        row("other scheme", https, "ftp://media.test:47630/v/1.m3u8", false);
        row("other host", https, "https://cdn.example.com:47630/v/1.m3u8", false);
        row("sub-domain", https, "https://cdn.media.test:47630/v/1.m3u8", false);
        // The host ends in "media.test" but is another one, so comparing only the end of the name
        // would wrongly accept it.
        row("host as a suffix", https, "https://evilmedia.test:47630/", false);
        row("same machine, other name", https, "https://127.0.0.1:47630/v", false);
        // A relative address has no scheme or host of its own, and it is not completed from the
        // origin.
        row("relative address", https, "/v/1.m3u8", false);
        row("loopback origin over http", loopback, "http://127.0.0.1:47630/v/1.m3u8", true);
        row("loopback origin, other port", loopback, "http://127.0.0.1:8080/v/1.m3u8", false);
        row("loopback origin, https address", loopback, "https://127.0.0.1:47630/v/1.m3u8", false);
        row("loopback origin, other loopback name", loopback, "http://localhost:47630/v", false);
    }

    void mediaHeaders()
    {
        QFETCH(QString, origin);
        QFETCH(QString, address);
        QFETCH(bool, withToken);
        ServiceConfig::setOrigin(QUrl(origin));
        // Taken before signing in, while the session is still in the signed-out state that init
        // left.
        const HeaderList signedOut = Api::mediaHeaders(QUrl(address));
        signIn(QStringLiteral("tok"));
        const HeaderList signedIn = Api::mediaHeaders(QUrl(address));
        // Put back before the first comparison, because a failing one returns at once and the next
        // tests would then talk to the row's origin.
        ServiceConfig::setOrigin(m_server.origin());
        if (withToken) {
            // The service's own origin gets Content-Type even when signed out. Another address
            // gets no headers at all, not just a list without the token.
            QCOMPARE(signedOut, HeaderList({{"Content-Type", "application/json"}}));
            QCOMPARE(signedIn, HeaderList({{"Content-Type", "application/json"},
                                           {"Authorization", "Bearer tok"}}));
        } else {
            QVERIFY(signedOut.isEmpty());
            QVERIFY(signedIn.isEmpty());
        }
    }

    void timeoutIgnoresLateAnswer()
    {
        Timings t;
        // The limit is a tenth of the 1500 ms delay scripted below, which leaves ample room to see
        // the timeout before the answer is sent.
        t.apiTimeout = 150ms;
        setTimings(t);
        m_server.on("GET", "/api/v1/slow",
                    FixtureResponse::json(R"({"late":true})").withDelay(1500ms));
        m_server.on("GET", "/api/v1/quick", FixtureResponse::json(R"({"quick":true})"));

        const auto ended = finish(Api::get(QStringLiteral("/slow")));
        QCOMPARE(ended.kind, QStringLiteral("TimeoutError"));
        QCOMPARE(ended.text, kTimeout);
        QCOMPARE(m_server.answered(), 0); // the answer had not come yet

        // The late answer arrives while the event loop runs; nothing resumes
        // the finished request, and the client keeps working.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.answered(), 1, 10000);
        // The quick requests run with the normal limits, so a slow machine does not turn them into
        // timeouts.
        setTimings(Timings{});
        for (int i = 0; i < 3; ++i) {
            const auto next = finish(Api::get(QStringLiteral("/quick")));
            QVERIFY2(!next.failed(), qPrintable(next.text));
            QCOMPARE(http::jsonText(*next.value), QByteArray(R"({"quick":true})"));
        }
        // Still one request after the timeout and three later calls: a timed-out request is not
        // sent again.
        QCOMPARE(m_server.requestCount(QStringLiteral("/api/v1/slow")), 1);
    }

    // Here no answer ever comes, so only the client's own timer can end the call. It uses POST,
    // which shows that the limit is not peculiar to GET.
    void serverThatNeverAnswers()
    {
        Timings t;
        t.apiTimeout = 100ms;
        setTimings(t);
        m_server.on("POST", "/api/v1/hang", FixtureResponse::silent());
        const auto ended = finish(Api::post(QStringLiteral("/hang")));
        QCOMPARE(ended.kind, QStringLiteral("TimeoutError"));
        QCOMPARE(ended.text, kTimeout);
        QCOMPARE(m_server.requestCount(QStringLiteral("/api/v1/hang")), 1);
    }

    // The network manager keeps six connections per host. Requests that time
    // out give theirs back, so a run of unanswered requests (a half-open
    // connection after sleep is enough) does not starve the ones after it.
    void timedOutRequestsFreeTheirConnections()
    {
        // A fixture of its own keeps the seven held requests apart from m_server, which the later
        // tests go on using.
        HttpFixture server;
        ServiceConfig::setOrigin(server.origin());
        server.on("GET", "/api/v1/hang", FixtureResponse::silent());
        server.on("GET", "/api/v1/healthy", FixtureResponse::json(R"({"ok":true})"));
        Timings t;
        t.apiTimeout = 100ms;
        setTimings(t);
        // Seven is one more than the six connections. If timed-out requests kept theirs, the
        // seventh would wait in the manager's queue, time out just the same, and leave the
        // server's count at 6.
        for (int i = 0; i < 7; ++i) {
            const auto ended = finish(Api::get(QStringLiteral("/hang")));
            QCOMPARE(ended.kind, QStringLiteral("TimeoutError"));
            QCOMPARE(ended.text, kTimeout);
        }
        // Every one of them reached the server: none waited for a connection.
        QTRY_COMPARE(server.requestCount(QStringLiteral("/api/v1/hang")), 7);

        t.apiTimeout = 5s; // plenty for loopback; a starved pool never answers
        setTimings(t);
        const auto healthy = finish(Api::get(QStringLiteral("/healthy")));
        // The clean-up comes before the checks on the healthy answer, since a failing check would
        // return and leave the origin on a server that is about to be destroyed.
        server.releaseHeld();
        ServiceConfig::setOrigin(m_server.origin());
        QVERIFY2(!healthy.failed(), qPrintable(healthy.kind + ": " + healthy.text));
        QCOMPARE(http::jsonText(*healthy.value), QByteArray(R"({"ok":true})"));
    }

    void connectionDroppedMidBody()
    {
        // The spaces inside the array only make the body long; whole, it would be valid JSON. Cut
        // off, it must be reported as a NetworkError and not as an invalid response.
        FixtureResponse r =
            FixtureResponse::json("{\"data\":[" + QByteArray(4000, ' ') + "1]}", 200);
        r.dropAfter = 100;
        m_server.on("GET", "/api/v1/drop", r);
        const auto ended = finish(Api::get(QStringLiteral("/drop")));
        QCOMPARE(ended.kind, QStringLiteral("NetworkError"));
        QVERIFY2(ended.text.startsWith(QStringLiteral("Cannot reach the service: ")),
                 qPrintable(ended.text));
    }

    void connectionRefused()
    {
        // Listening without naming a port lets the system choose a free one. Once the socket is
        // closed nothing listens there, so connecting is refused at once instead of timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        ServiceConfig::setOrigin(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        // Signed in so that the request has a token to carry; the last check makes sure the error
        // text does not repeat it.
        signIn(QStringLiteral("never-shown-token"));
        const auto ended = finish(Api::get(QStringLiteral("/auth/me")));
        ServiceConfig::setOrigin(m_server.origin());
        QCOMPARE(ended.kind, QStringLiteral("NetworkError"));
        QVERIFY2(ended.text.startsWith(QStringLiteral("Cannot reach the service: ")),
                 qPrintable(ended.text));
        QVERIFY(!ended.text.contains(QStringLiteral("never-shown-token")));
    }

    void hugeBodyIsRefused()
    {
        // Builds an array just over 33 MiB: 1 byte for the bracket, then 4325376 pieces of 8
        // bytes, gives 34603009, and the ending adds 2.
        QByteArray body("[");
        body.reserve(34 * 1024 * 1024);
        while (body.size() < 33 * 1024 * 1024) {
            body.append("1234567,", 8);
        }
        // The last piece ends in a comma, so a final 0 is needed to keep the JSON valid. The
        // refusal then comes from the size and not from the syntax.
        body.append("0]");
        m_server.on("GET", "/api/v1/huge", FixtureResponse::json(body));
        const auto ended = finish(Api::get(QStringLiteral("/huge")));
        QCOMPARE(ended.kind, QStringLiteral("ApiError"));
        QCOMPARE(ended.text, kInvalid);
    }

    void tokenNeverFollowsRedirectToAnotherHost()
    {
        // Both fixtures listen at the same time, so this one differs from the service's origin at
        // least by its port.
        HttpFixture other;
        other.on("*", "/steal", FixtureResponse::json("{}"));
        m_server.on("GET", "/api/v1/moved",
                    FixtureResponse::text("", "text/plain", 302)
                        .withHeader("Location", other.origin().toString().toUtf8() + "/steal"));
        signIn(QStringLiteral("T-secret"));
        const auto ended = finish(Api::get(QStringLiteral("/moved")));
        QVERIFY(ended.failed());
        QCOMPARE(m_server.requestCount(QStringLiteral("/api/v1/moved")), 1);
        // The other server gets no request at all, which is stricter than a request without the
        // token. The call itself fails instead of returning an empty result.
        QCOMPARE(other.requestCount(), 0);
    }

    void sameOriginRedirectIsFollowed()
    {
        m_server.on(
            "GET", "/api/v1/old",
            FixtureResponse::text("", "text/plain", 301).withHeader("Location", "/api/v1/new"));
        m_server.on("GET", "/api/v1/new", FixtureResponse::json(R"({"ok":1})"));
        signIn(QStringLiteral("T-2"));
        const auto ended = finish(Api::get(QStringLiteral("/old")));
        QVERIFY2(!ended.failed(), qPrintable(ended.text));
        QCOMPARE(http::jsonText(*ended.value), QByteArray(R"({"ok":1})"));
        const auto followed = m_server.requests(QStringLiteral("/api/v1/new"));
        QCOMPARE(followed.size(), 1);
        // The token goes along on the second request too, because the redirect stays within the
        // service's own origin.
        QCOMPARE(followed[0].header("Authorization"), QByteArray("Bearer T-2"));
    }

    void noCookiesAreKept()
    {
        m_server.on("GET", "/api/v1/cookie",
                    FixtureResponse::json("{}").withHeader("Set-Cookie", "sid=abc; Path=/"));
        QVERIFY(!finish(Api::get(QStringLiteral("/cookie"))).failed());
        // The second request is the one that matters: Path=/ covers this address, so a kept cookie
        // would be sent with it.
        QVERIFY(!finish(Api::get(QStringLiteral("/cookie"))).failed());
        const auto requests = m_server.requests(QStringLiteral("/api/v1/cookie"));
        QCOMPARE(requests.size(), 2);
        QVERIFY(!requests[1].hasHeader("Cookie"));
    }

    void requestsRunSideBySide()
    {
        // One request held by the server does not hold up the next.
        m_server.on("GET", "/api/v1/held", FixtureResponse::silent());
        m_server.on("GET", "/api/v1/free", FixtureResponse::json("2"));
        bool heldDone = false;
        QString heldKind;
        // The coroutine reaches the captured variables through the lambda object, so holdOn and
        // the variables must live until it has ended. The wait for heldDone at the end of the test
        // ensures that on the normal path.
        auto holdOn = [&]() -> QCoro::Task<> {
            try {
                co_await Api::get(QStringLiteral("/held"));
            } catch (const std::exception &e) {
                // Caught inside the coroutine, so that heldDone is set however the request ends
                // and the failure can be examined afterwards.
                heldKind = kindOf(e);
            }
            heldDone = true;
        };
        // A QCoro task starts running when it is called and returns here at its first suspension,
        // so the request is under way without being awaited.
        auto held = holdOn();
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("/api/v1/held")), 1);
        const auto free = finish(Api::get(QStringLiteral("/free")));
        QVERIFY2(!free.failed(), qPrintable(free.text));
        QCOMPARE(free.value->toInt(), 2);
        // Checked before the release: the second call has finished while the first is still
        // waiting.
        QVERIFY(!heldDone);
        m_server.releaseHeld();
        QTRY_VERIFY(heldDone);
        // Releasing a held request ends it without an answer, which the client reports as a
        // network failure and not as a timeout.
        QCOMPARE(heldKind, QStringLiteral("NetworkError"));
    }
};

// Provides a QCoreApplication, whose event loop the network code and timers need, without
// requiring a display.
QTEST_GUILESS_MAIN(ApiTest)
#include "tst_api.moc"
