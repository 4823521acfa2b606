// The signed-in session: restore, accept and logout against a scripted server,
// with the preferences in a temporary file and the token in a memory store.

#include "HttpFixture.h"
#include "platform/MessageQueue.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "platform/Timings.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "ServiceTestSupport.h"
#include "TestScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object here, so a
// slip in a literal shows up as a response without token or user and not as a parse error.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// A secret store in memory that can be told to refuse writes or deletes, the
// way a credential store that is locked or gone does.
class RefusingSecretStore : public MemorySecretStore
{
public:
    // Tested before the base class is called, so a refused write leaves an earlier value in memory
    // untouched.
    bool refuseWrite = false;
    // Counts down with each refusal: with 2, the first two deletes throw and the third goes
    // through. The tests set 1000 to keep the store refusing and 0 to let it delete again.
    int refuseRemove = 0; // how many deletes to refuse
    // Refused deletes count too, because the counter goes up before the refusal is decided.
    int removeCalls = 0;

    // The exception is thrown inside the coroutine, so it reaches the caller when the task is
    // awaited, as a real storage failure would. Key and value are taken by value and so stay alive
    // while the coroutine is suspended.
    QCoro::Task<> write(QString key, QString value) override
    {
        if (refuseWrite) {
            throw Error(QStringLiteral("Cannot store the sign-in: the store is locked"));
        }
        co_await MemorySecretStore::write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        ++removeCalls;
        if (refuseRemove > 0) {
            --refuseRemove;
            throw Error(QStringLiteral("The store refused to delete the entry"));
        }
        co_await MemorySecretStore::remove(key);
    }
};

// Settings in a real file whose writes can be refused on demand.
class RefusingPreferences : public SettingsPreferenceStore
{
public:
    using SettingsPreferenceStore::SettingsPreferenceStore;
    // Affects setValue alone: reading, opening and removing keep working. breakPreferences() is
    // the harsher failure, where the file itself is unusable.
    bool refuseWrite = false;

    QCoro::Task<> setValue(QString key, QString value) override
    {
        if (refuseWrite) {
            // The message names the key and leaves the value out.
            throw Error(QStringLiteral("Cannot save \"%1\": the disk is full").arg(key));
        }
        co_await SettingsPreferenceStore::setValue(key, value);
    }
};

// An origin on which nothing listens: connections are refused.
QUrl closedOrigin()
{
    // Listening without naming a port lets the system pick a free one. After close() the number is
    // still known but nothing accepts there, so a connection is refused at once instead of running
    // into a timeout.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

} // namespace

// Each test drives the one Session object through restore(), accept() or logout() and then looks
// at three places: the session's getters, what the two stores really hold, and which requests
// reached the local server. The stores are replaced before each test and can be told to fail, and
// calling restore() again on the same stores stands for the next start of the app. The tasks run
// to their end in finish(), whose result carries the failure kind and text.
class SessionTest : public QObject
{
    Q_OBJECT

private:
    HttpFixture m_server;
    // Declared before the stores, so at destruction the stores go first and the folder with
    // prefs.ini last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RefusingPreferences> m_prefs;
    std::unique_ptr<RefusingSecretStore> m_secrets;
    // A single object for the whole run. What one test leaves in its memory is still there for the
    // next, which is why init() signs out.
    Session *m_session = Session::instance();

    // Asks the store directly, so a test can tell what was saved apart from what the session holds
    // in memory.
    std::optional<QString> storedUser() const { return m_prefs->value(QStringLiteral("user")); }
    std::optional<QString> storedToken() const
    {
        // The contains() check keeps a missing token apart from one stored as empty text, since
        // value() alone gives an empty string for both.
        const auto &values = m_secrets->values();
        return values.contains("token") ? std::optional<QString>(values.value("token"))
                                        : std::nullopt;
    }
    // Fills both stores behind the session's back, as if an earlier run had signed in. No
    // sessionOrigin is written, so restore() meets a sign-in that is not yet bound to an origin.
    void store(const QString &token, const QString &user)
    {
        QVERIFY(!finish(m_secrets->write(QStringLiteral("token"), token)).failed());
        QVERIFY(!finish(m_prefs->setValue(QStringLiteral("user"), user)).failed());
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so no row sees the stores, answers or
    // messages of the one before.
    void init()
    {
        // Takes back the 100 ms timeout that the "no answer" rows set.
        setTimings(Timings{});
        ServiceConfig::setOrigin(m_server.origin());
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefs = std::make_unique<RefusingPreferences>(m_dir->filePath("prefs.ini"));
        m_secrets = std::make_unique<RefusingSecretStore>();
        m_session->setStorage(m_prefs.get(), m_secrets.get());
        // Clears the user and token left in the shared session. It has to follow setStorage(), so
        // that the sign-out works on the new stores and not on those of the previous test.
        QVERIFY(!finish(m_session->logout(false)).failed());
        // Comes after the sign-out so that the request counts checked in the tests start from
        // zero.
        m_server.reset();
        clearMessages();
    }

    // Replaces the settings file by a folder of the same name, so every later
    // write of the store fails (also for root, whom file modes do not stop).
    void breakPreferences()
    {
        // The settings file must exist by now, because its removal is checked. Tests call this
        // after the step that has to be saved successfully.
        const QString file = m_dir->filePath("prefs.ini");
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
    }

    // With nothing stored, restore() succeeds quietly: no request is sent and no change is
    // announced.
    void firstStartWithEmptyStore()
    {
        QSignalSpy changed(m_session, &Session::changed);
        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(!m_session->signedIn());
        QVERIFY(!m_session->token());
        QVERIFY(!m_session->user());
        QCOMPARE(m_server.requestCount(), 0);
        QCOMPARE(changed.count(), 0);
    }

    // The token alone decides whether someone is signed in. The stored record is still loaded, so
    // user() gives Ann while signedIn() is false, and without a token there is nothing to ask the
    // service.
    void storedUserWithoutTokenSendsNothing()
    {
        QVERIFY(!finish(m_prefs->setValue("user", R"({"name":"Ann"})")).failed());
        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(!m_session->signedIn());
        QCOMPARE(m_session->user()->value("name").toString(), QStringLiteral("Ann"));
        QCOMPARE(m_server.requestCount(), 0);
    }

    void storedTokenAccepted()
    {
        store(QStringLiteral("T-1"), QStringLiteral(R"({"name":"Old"})"));
        // The answer differs from the stored record in name and fields, so the checks below can
        // tell which of the two won: the service's record replaces the stored one in memory and in
        // the settings.
        m_server.on("GET", "/api/v1/auth/me",
                    FixtureResponse::json(
                        R"({"user":{"name":"New","email":"new@example.com","role":"user"}})"));
        QSignalSpy changed(m_session, &Session::changed);
        QVERIFY(!finish(m_session->restore()).failed());

        QVERIFY(m_session->signedIn());
        QCOMPARE(*m_session->token(), QStringLiteral("T-1"));
        QCOMPARE(m_session->user()->value("name").toString(), QStringLiteral("New"));
        // QJsonObject keeps its keys sorted, so the saved text starts with email although the
        // service sent name first.
        QCOMPARE(*storedUser(),
                 QStringLiteral(R"({"email":"new@example.com","name":"New","role":"user"})"));
        QCOMPARE(*storedToken(), QStringLiteral("T-1"));
        const auto me = m_server.requests("/api/v1/auth/me");
        QCOMPARE(me.size(), 1);
        QCOMPARE(me[0].header("Authorization"), QByteArray("Bearer T-1"));
        QCOMPARE(changed.count(), 0); // restore runs before any screen listens
    }

    // A sign-in is bound to the service origin it was made for: started with another origin,
    // the app sends that origin nothing of it (no bearer, no request at all) and signs out
    // locally; a sign-in stored before this binding belongs to the origin of its first start.
    void signInStaysWithItsOrigin_data()
    {
        QTest::addColumn<bool>("storedBeforeBinding");
        QTest::newRow("signed in on this origin") << false;
        QTest::newRow("stored before sign-ins were bound") << true;
    }
    void signInStaysWithItsOrigin()
    {
        QFETCH(bool, storedBeforeBinding);
        // A second working server. Both give the same valid answer, so when the session ends on
        // this one, the cause is the changed origin and not a failed check.
        HttpFixture other;
        const QByteArray me = R"({"user":{"name":"Ann","email":"ann@example.com"}})";
        m_server.on("GET", "/api/v1/auth/me", FixtureResponse::json(me));
        other.on("GET", "/api/v1/auth/me", FixtureResponse::json(me));
        if (storedBeforeBinding) {
            // store() leaves sessionOrigin unset, which the next line confirms. The restore() that
            // follows sends T-A to the current origin and writes the binding.
            store(QStringLiteral("T-A"), QStringLiteral(R"({"name":"Ann"})"));
            QVERIFY(!m_prefs->value("sessionOrigin"));
            // The first start after the change: the origin in use takes the sign-in.
            QVERIFY(!finish(m_session->restore()).failed());
            QVERIFY(m_session->signedIn());
            const auto checks = m_server.requests("/api/v1/auth/me");
            QCOMPARE(checks.size(), 1);
            QCOMPARE(checks[0].header("Authorization"), QByteArray("Bearer T-A"));
        } else {
            // A fresh sign-in writes the binding itself, so both rows reach the next check in the
            // same state.
            QVERIFY(!finish(m_session->accept(QJsonObject{{"token", "T-A"},
                                                          {"user", QJsonObject{{"name", "Ann"}}}}))
                         .failed());
        }
        // value_or() makes a missing binding fail the comparison instead of dereferencing an empty
        // optional.
        QCOMPARE(m_prefs->value("sessionOrigin").value_or(QString()), m_server.origin().toString());

        // The same origin again: still signed in.
        m_server.reset();
        // The answer is registered again after the reset, so that this second start can be
        // accepted.
        m_server.on("GET", "/api/v1/auth/me", FixtureResponse::json(me));
        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(m_session->signedIn());
        // value(0) gives an empty request if none arrived, so a missing request fails the
        // comparison instead of indexing past the end.
        QCOMPARE(m_server.requests("/api/v1/auth/me").value(0).header("Authorization"),
                 QByteArray("Bearer T-A"));

        // Another origin: nothing of the sign-in goes there, and it is gone.
        ServiceConfig::setOrigin(other.origin());
        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(!m_session->signedIn());
        QVERIFY(!m_session->user());
        QCOMPARE(other.requestCount(), 0);
        QVERIFY(!storedToken());
        QVERIFY(!storedUser());
        // The binding goes together with token and record. Left behind, it would describe a
        // sign-in that no longer exists.
        QVERIFY(!m_prefs->value("sessionOrigin"));

        // Back on the first origin: nothing is left to send.
        m_server.reset();
        // Returning does not revive the sign-in: the token was deleted while the other origin was
        // set, so the first server gets no request either.
        ServiceConfig::setOrigin(m_server.origin());
        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(!m_session->signedIn());
        QCOMPARE(m_server.requestCount(), 0);
    }

    // An HTTP error, a body that is not JSON, a top level that is not an object and a user of the
    // wrong type all end the sign-in. A user that is missing or null does not:
    // meWithoutUserKeepsStoredRecord covers that.
    void storedTokenRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("401 refused") << 401 << QByteArray("application/json")
                                     << QByteArray(R"({"error":{"message":"Token expired"}})");
        QTest::newRow("500 HTML") << 500 << QByteArray("text/html") << QByteArray("<h1>oops</h1>");
        QTest::newRow("200 invalid body")
            << 200 << QByteArray("application/json") << QByteArray("{not json");
        QTest::newRow("200 not an object")
            << 200 << QByteArray("application/json") << QByteArray(R"([{"user":{}}])");
        QTest::newRow("200 user is a text")
            << 200 << QByteArray("application/json") << QByteArray(R"({"user":"Ann"})");
        QTest::newRow("200 user is a list")
            << 200 << QByteArray("application/json") << QByteArray(R"({"user":[1]})");
    }

    // restore() itself reports no failure. A refused token shows only in the outcome: signed out,
    // both stores emptied after a single check, and no logout request sent.
    void storedTokenRefused()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        store(QStringLiteral("T-old"), QStringLiteral(R"({"name":"Ann"})"));
        m_server.on("GET", "/api/v1/auth/me", FixtureResponse::text(body, contentType, status));

        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(!m_session->signedIn());
        QVERIFY(!m_session->user());
        QVERIFY(!storedToken());
        QVERIFY(!storedUser());
        QCOMPARE(m_server.requestCount("/api/v1/auth/me"), 1);
        QCOMPARE(m_server.requestCount("/api/v1/auth/logout"), 0);
    }

    void serviceUnreachableAtStart_data()
    {
        QTest::addColumn<bool>("refused"); // else: the service never answers
        QTest::newRow("connection refused") << true;
        QTest::newRow("no answer in time") << false;
    }

    // An unreachable service is treated like a refusal: the stored token and record are dropped
    // instead of being kept for another try, and restore() still ends without an error.
    void serviceUnreachableAtStart()
    {
        QFETCH(bool, refused);
        store(QStringLiteral("T-old"), QStringLiteral(R"({"name":"Ann"})"));
        if (refused) {
            ServiceConfig::setOrigin(closedOrigin());
        } else {
            Timings t;
            // The silent server never answers, so restore() waits out this timeout. A short one
            // keeps the row quick.
            t.apiTimeout = 100ms;
            setTimings(t);
            m_server.on("GET", "/api/v1/auth/me", FixtureResponse::silent());
        }
        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(!m_session->signedIn());
        QVERIFY(!storedToken());
        QVERIFY(!storedUser());
        QCOMPARE(m_server.requestCount("/api/v1/auth/logout"), 0);
    }

    void meWithoutUserKeepsStoredRecord_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no user") << QByteArray(R"({"ok":true})");
        QTest::newRow("user null") << QByteArray(R"({"user":null})");
    }

    // The token counts as accepted, yet there is no user to show. The session's user becomes empty
    // while the saved record stays as it was, so memory and settings differ on purpose here.
    void meWithoutUserKeepsStoredRecord()
    {
        QFETCH(QByteArray, body);
        store(QStringLiteral("T-1"), QStringLiteral(R"({"name":"Stored"})"));
        m_server.on("GET", "/api/v1/auth/me", FixtureResponse::json(body));
        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(m_session->signedIn());
        QVERIFY(!m_session->user());
        QCOMPARE(*storedUser(), QStringLiteral(R"({"name":"Stored"})"));
        QCOMPARE(*storedToken(), QStringLiteral("T-1"));
    }

    void unreadableStoredUserIsNoRecord_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "{broken";
        QTest::newRow("JSON null") << "null";
        QTest::newRow("a list") << "[1,2]";
        QTest::newRow("a text") << "\"Ann\"";
    }

    // The settings take any text, so the form is judged on reading: anything but a JSON object
    // counts as no record. No token is stored, so the result depends on the stored text alone.
    void unreadableStoredUserIsNoRecord()
    {
        QFETCH(QString, stored);
        QVERIFY(!finish(m_prefs->setValue("user", stored)).failed());
        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(!m_session->user());
        QVERIFY(!m_session->signedIn());
    }

    // Two ways lead to true: a role that is exactly "admin", or a membership that is present and
    // not null. The membership's value does not matter, so false, 0 and "" all count. "Admin"
    // alone gives false because case matters, and the "ADMIN" row is true only through its
    // membership.
    void subscribed_data()
    {
        QTest::addColumn<QByteArray>("user"); // empty: no record
        QTest::addColumn<bool>("subscribed");
        QTest::newRow("admin, no membership") << QByteArray(R"({"role":"admin"})") << true;
        QTest::newRow("Admin in other case") << QByteArray(R"({"role":"Admin"})") << false;
        QTest::newRow("ADMIN with membership")
            << QByteArray(R"({"role":"ADMIN","membership":{"plan":"basic"}})") << true;
        QTest::newRow("membership false")
            << QByteArray(R"({"role":"user","membership":false})") << true;
        QTest::newRow("membership zero") << QByteArray(R"({"membership":0})") << true;
        QTest::newRow("membership empty text") << QByteArray(R"({"membership":""})") << true;
        QTest::newRow("membership null")
            << QByteArray(R"({"role":"user","membership":null})") << false;
        QTest::newRow("membership missing") << QByteArray(R"({"role":"user"})") << false;
        QTest::newRow("role not a text") << QByteArray(R"({"role":["admin"]})") << false;
        QTest::newRow("no user") << QByteArray() << false;
    }

    void subscribed()
    {
        QFETCH(QByteArray, user);
        QFETCH(bool, subscribed);
        QJsonObject response{{"token", "t"}};
        // An empty row leaves the key out altogether, which is a different response from one with
        // an empty user object.
        if (!user.isEmpty()) {
            response.insert("user", object(user));
        }
        QVERIFY(!finish(m_session->accept(response)).failed());
        QCOMPARE(m_session->subscribed(), subscribed);
        // The property read by name must agree with the C++ getter.
        QCOMPARE(m_session->property("subscribed").toBool(), subscribed);
    }

    void logoutTellsTheService()
    {
        QVERIFY(
            !finish(m_session->accept(object(R"({"token":"T-9","user":{"name":"A"}})"))).failed());
        m_server.on("POST", "/api/v1/auth/logout", FixtureResponse::json("{}"));
        // Created after accept(), so the signal of signing in is not counted and the expected 1
        // belongs to the sign-out.
        QSignalSpy changed(m_session, &Session::changed);
        QVERIFY(!finish(m_session->logout()).failed());
        const auto logout = m_server.requests("/api/v1/auth/logout");
        QCOMPARE(logout.size(), 1);
        QCOMPARE(logout[0].body, QByteArray("{}"));
        // The request still carries the old token, so logout() needs it for this call although the
        // session has lost it by the end.
        QCOMPARE(logout[0].header("Authorization"), QByteArray("Bearer T-9"));
        QVERIFY(!m_session->signedIn());
        QVERIFY(!storedToken());
        QVERIFY(!storedUser());
        QCOMPARE(changed.count(), 1);
    }

    void logoutWhileServiceIsDown_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("connection refused") << "refused";
        QTest::newRow("no answer in time") << "silent";
        QTest::newRow("service error") << "error";
    }

    // Telling the service is a courtesy: whatever becomes of that request, the local sign-out
    // completes, both stores are emptied and the caller gets no error.
    void logoutWhileServiceIsDown()
    {
        QFETCH(QString, failure);
        // Signing in comes first, while the normal origin is set. Only then is the service made to
        // fail, so the failure hits the sign-out alone.
        QVERIFY(
            !finish(m_session->accept(object(R"({"token":"T-9","user":{"name":"A"}})"))).failed());
        if (failure == "refused") {
            ServiceConfig::setOrigin(closedOrigin());
        } else if (failure == "silent") {
            Timings t;
            t.apiTimeout = 100ms;
            setTimings(t);
            m_server.on("POST", "/api/v1/auth/logout", FixtureResponse::silent());
        } else {
            m_server.on("POST", "/api/v1/auth/logout",
                        FixtureResponse::json(R"({"error":{"message":"nope"}})", 500));
        }
        QSignalSpy changed(m_session, &Session::changed);
        const auto ended = finish(m_session->logout());
        QVERIFY2(!ended.failed(), qPrintable(ended.text));
        QVERIFY(!m_session->signedIn());
        QVERIFY(!m_session->user());
        QVERIFY(!storedToken());
        QVERIFY(!storedUser());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_session->userName(), QStringLiteral("Quillar account"));
    }

    // Listeners are told even though the state was signed out before, so a changed signal does not
    // prove that anything differs.
    void logoutWhenNobodyIsSignedIn()
    {
        QSignalSpy changed(m_session, &Session::changed);
        QVERIFY(!finish(m_session->logout()).failed());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_server.requestCount(), 0); // no token: the service is not told
    }

    void acceptStoresBothAndTellsListeners()
    {
        QSignalSpy changed(m_session, &Session::changed);
        QVERIFY(
            !finish(m_session->accept(object(
                        R"({"token":"T-new","user":{"name":"ann","email":"ann@example.com"}})")))
                 .failed());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(*m_session->token(), QStringLiteral("T-new"));
        QCOMPARE(*storedToken(), QStringLiteral("T-new"));
        QCOMPARE(*storedUser(), QStringLiteral(R"({"email":"ann@example.com","name":"ann"})"));
        QCOMPARE(m_session->property("signedIn").toBool(), true);
        QCOMPARE(m_session->property("userName").toString(), QStringLiteral("ann"));
        QCOMPARE(m_session->property("userEmail").toString(), QStringLiteral("ann@example.com"));
        // The letter is the first of the name in upper case: "ann" gives "A".
        QCOMPARE(m_session->property("avatarLetter").toString(), QStringLiteral("A"));
        // The token stays out of the preferences.
        QFile prefsFile(m_dir->filePath("prefs.ini"));
        // Reads the raw file instead of asking the store, so the token would be found under
        // whatever key it was saved.
        QVERIFY(prefsFile.open(QIODevice::ReadOnly));
        QVERIFY(!prefsFile.readAll().contains("T-new"));
    }

    // Accepting a response without a token empties the session in memory and tells listeners, but
    // leaves both stored entries alone. Deleting them is the work of logout().
    void saveNeverRemovesAKey()
    {
        QVERIFY(
            !finish(m_session->accept(object(R"({"token":"T-1","user":{"name":"A"}})"))).failed());
        QSignalSpy changed(m_session, &Session::changed);
        QVERIFY(!finish(m_session->accept(object(R"({"token":null})"))).failed());
        QVERIFY(!m_session->signedIn());
        QVERIFY(!m_session->user());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(*storedToken(), QStringLiteral("T-1"));
        QCOMPARE(*storedUser(), QStringLiteral(R"({"name":"A"})"));
    }

    // Apart from the bare text, each row has one thing wrong: the list wraps an otherwise good
    // object, and 42 comes with a valid user. An empty list is refused as user just like a filled
    // one.
    void acceptRefusesWrongTypes_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("a list") << QByteArray(R"([{"token":"x"}])");
        QTest::newRow("a text") << QByteArray(R"("token")");
        QTest::newRow("token a number") << QByteArray(R"({"token":42,"user":{}})");
        QTest::newRow("token an object") << QByteArray(R"({"token":{"v":"x"}})");
        QTest::newRow("user a text") << QByteArray(R"({"token":"x","user":"Ann"})");
        QTest::newRow("user a list") << QByteArray(R"({"token":"x","user":[]})");
    }

    void acceptRefusesWrongTypes()
    {
        QFETCH(QByteArray, response);
        QVERIFY(
            !finish(m_session->accept(object(R"({"token":"T-1","user":{"name":"A"}})"))).failed());
        QSignalSpy changed(m_session, &Session::changed);
        // A JSON document has an array or object at its top level, so a bare text could not be
        // parsed alone. Wrapped, "token" becomes ["token"], and at(0) gives back the plain value.
        QJsonValue value = QJsonDocument::fromJson("[" + response + "]").array().at(0);
        const auto ended = finish(m_session->accept(value));
        // A malformed response has its own kind, while a failure to store is reported as "Error".
        QCOMPARE(ended.kind, QStringLiteral("TypeError"));
        QVERIFY(!ended.text.isEmpty());
        // The types are checked before anything is touched: no signal, and the earlier sign-in
        // stays whole in memory and in the secret store.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(*m_session->token(), QStringLiteral("T-1")); // left as it was
        QCOMPARE(m_session->user()->value("name").toString(), QStringLiteral("A"));
        QCOMPARE(*storedToken(), QStringLiteral("T-1"));
    }

    // Signing in is all or nothing: when the answer cannot be stored, the
    // session stays signed out, nobody is told, nothing half-stored remains,
    // and the failure reaches the caller (the sign-in screen shows it).
    void acceptWhoseStoringFailsStaysSignedOut_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("token cannot be stored") << "secret";
        QTest::newRow("settings file cannot be read") << "settings file";
        QTest::newRow("record cannot be stored after the token") << "record";
    }

    void acceptWhoseStoringFailsStaysSignedOut()
    {
        QFETCH(QString, failure);
        if (failure == "secret") {
            m_secrets->refuseWrite = true;
        } else if (failure == "settings file") {
            breakPreferences();
        } else {
            // Only setValue refuses here and the secret store works, so the token can be written
            // before the record fails. That makes the last check of this test meaningful for this
            // row.
            m_prefs->refuseWrite = true;
        }
        QSignalSpy changed(m_session, &Session::changed);
        const auto ended =
            finish(m_session->accept(object(R"({"token":"T-lost","user":{"name":"Ann"}})")));
        QCOMPARE(ended.kind, QStringLiteral("Error"));
        QVERIFY(!ended.text.isEmpty());
        // The text may be shown to the user, so it must not carry the token.
        QVERIFY(!ended.text.contains("T-lost"));
        QVERIFY(!m_session->signedIn());
        QVERIFY(!m_session->token());
        QVERIFY(!m_session->user());
        QCOMPARE(changed.count(), 0);
        QVERIFY(!storedToken()); // a token stored before the record failed is taken back
    }

    // A sign-out always ends the session in memory; one that cannot remove the
    // stored user record says so to its caller.
    void logoutThatCannotRemoveTheRecordSaysSo()
    {
        QVERIFY(
            !finish(m_session->accept(object(R"({"token":"T-9","user":{"name":"A"}})"))).failed());
        // Done after accept(), which needs a working file to save the record that the sign-out
        // then fails to remove.
        breakPreferences();
        QSignalSpy changed(m_session, &Session::changed);
        const auto ended = finish(m_session->logout(false));
        QCOMPARE(ended.kind, QStringLiteral("Error"));
        QVERIFY2(ended.text.startsWith("You are signed out, but"), qPrintable(ended.text));
        QVERIFY(!m_session->signedIn());
        QVERIFY(!m_session->user());
        // The two stores are cleared independently: trouble with the settings does not keep the
        // token from being deleted.
        QVERIFY(!storedToken());
        QCOMPARE(changed.count(), 1);
    }

    // The secret store will not delete the token: the user is told, and the
    // entry left behind is not trusted at the next start, which deletes it again.
    void tokenThatCannotBeDeletedIsNotTrustedLater_data()
    {
        QTest::addColumn<bool>("deletableLater");
        QTest::newRow("deleted at the next start") << true;
        QTest::newRow("still refused at the next start") << false;
    }

    void tokenThatCannotBeDeletedIsNotTrustedLater()
    {
        QFETCH(bool, deletableLater);
        QVERIFY(!finish(m_session->accept(object(R"({"token":"T-kept","user":{"name":"A"}})")))
                     .failed());
        m_secrets->refuseRemove = 1000;
        QSignalSpy changed(m_session, &Session::changed);
        const auto ended = finish(m_session->logout(false));
        // Unlike a record that cannot be removed, a token that cannot be deleted is no error for
        // the caller. The user hears of it through the message queue, which init() emptied, so the
        // text found there comes from this sign-out.
        QVERIFY2(!ended.failed(), qPrintable(ended.text));
        QVERIFY(!m_session->signedIn());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(*storedToken(), QStringLiteral("T-kept")); // the store kept it
        QVERIFY(!storedUser());
        QVERIFY(MessageQueue::instance()->current().contains("could not be removed"));
        QVERIFY(!MessageQueue::instance()->current().contains("T-kept"));

        // The next start.
        m_secrets->refuseRemove = deletableLater ? 0 : 1000;
        // The sign-out above has already tried to delete, so the test compares with the count so
        // far instead of a fixed number.
        const int removesBefore = m_secrets->removeCalls;
        // The service would accept the token, so staying signed out below can only come from the
        // mark left in the settings.
        m_server.on("GET", "/api/v1/auth/me", FixtureResponse::json(R"({"user":{"name":"A"}})"));
        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(!m_session->signedIn());
        QCOMPARE(m_server.requestCount(), 0); // the left-over token is never sent
        QCOMPARE(m_secrets->removeCalls, removesBefore + 1);
        QCOMPARE(storedToken().has_value(), !deletableLater);
        // The mark lasts as long as the token does. Dropping it while the delete is still refused
        // would let a later start send the left-over token.
        QCOMPARE(m_prefs->value("untrustedToken").has_value(), !deletableLater);
    }

    void signingInReplacesAnUntrustedToken()
    {
        QVERIFY(!finish(m_session->accept(object(R"({"token":"T-old"})"))).failed());
        m_secrets->refuseRemove = 1000;
        QVERIFY(!finish(m_session->logout(false)).failed());
        QVERIFY(m_prefs->value("untrustedToken"));
        m_secrets->refuseRemove = 0;

        QVERIFY(!finish(m_session->accept(object(R"({"token":"T-new"})"))).failed());
        // A successful sign-in has to clear the mark. Otherwise the restore() below would take
        // T-new for the left-over token and delete it.
        QVERIFY(!m_prefs->value("untrustedToken"));
        m_server.on("GET", "/api/v1/auth/me", FixtureResponse::json(R"({"user":{"name":"B"}})"));
        QVERIFY(!finish(m_session->restore()).failed());
        QVERIFY(m_session->signedIn());
        QCOMPARE(*m_session->token(), QStringLiteral("T-new"));
    }

    void displayedUser_data()
    {
        QTest::addColumn<QByteArray>("user"); // empty: none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("letter");
        QTest::newRow("name and e-mail")
            << QByteArray(R"({"name":"Ann","email":"a@x.org"})") << "Ann"
            << "a@x.org"
            << "A";
        // Upper-casing has to work beyond ASCII: é becomes É.
        QTest::newRow("lower-case name") << QByteArray(R"({"name":"émile"})") << "émile"
                                         << ""
                                         << "É";
        QTest::newRow("e-mail only") << QByteArray(R"({"email":"a@x.org"})") << "a@x.org"
                                     << "a@x.org"
                                     << "Q";
        QTest::newRow("empty name") << QByteArray(R"({"name":"","email":"a@x.org"})") << "a@x.org"
                                    << "a@x.org"
                                    << "Q";
        // A number as name is shown as its text and not treated as missing.
        QTest::newRow("numeric name") << QByteArray(R"({"name":7})") << "7"
                                      << ""
                                      << "7";
        // The four escaped bytes are one character that takes two QChars. The letter must hold
        // both, as cutting after the first would leave half a surrogate pair.
        QTest::newRow("name outside the BMP") << QByteArray("{\"name\":\"\xF0\x9D\x90\x80x\"}")
                                              << QString::fromUtf8("\xF0\x9D\x90\x80x") << ""
                                              << QString::fromUtf8("\xF0\x9D\x90\x80");
        QTest::newRow("no record") << QByteArray() << "Quillar account"
                                   << ""
                                   << "Q";
    }

    void displayedUser()
    {
        QFETCH(QByteArray, user);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, letter);
        QJsonObject response{{"token", "t"}};
        if (!user.isEmpty()) {
            response.insert("user", object(user));
        }
        QVERIFY(!finish(m_session->accept(response)).failed());
        QCOMPARE(m_session->userName(), name);
        QCOMPARE(m_session->userEmail(), email);
        QCOMPARE(m_session->avatarLetter(), letter);
    }
};

// Runs the tests with a QCoreApplication: sockets and timers get an event loop, and no display is
// needed. The moc file is included below because a class with Q_OBJECT is defined in this source
// file itself.
QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
