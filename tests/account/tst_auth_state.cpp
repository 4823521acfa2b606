// The sign-in form's state and the sign-in gate, against a scripted service on
// loopback.
#include "account/AuthScreenState.h"
#include "account/SignInGate.h"
#include "HttpFixture.h"
#include "Replies.h"
#include "service/Errors.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestSession.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {
// A secret store that refuses to keep anything, like a locked credential store.
class LockedSecretStore : public MemorySecretStore
{
public:
    QCoro::Task<> write(QString, QString) override
    {
        throw Error(QStringLiteral("The credential store is locked."));
        co_return;
    }
};

const QByteArray kWrongPassword =
    R"({"error":{"message":"The e-mail address or password is wrong.","code":"invalid_credentials"}})";
} // namespace

class AuthStateTest : public QObject
{
    Q_OBJECT
    HttpFixture server;
    std::unique_ptr<TestSession> session;
    std::unique_ptr<TestScope> scope;

private slots:
    void init()
    {
        server.reset();
        ServiceConfig::setOrigin(server.origin());
        session = std::make_unique<TestSession>();
        scope = std::make_unique<TestScope>();
    }
    void cleanup()
    {
        scope.reset();
        session.reset();
    }

    void opensInSignInMode()
    {
        AuthScreenState auth;
        QVERIFY(!auth.registerMode());
        QVERIFY(!auth.busy());
        QVERIFY(auth.obscured());
        QCOMPARE(auth.email(), QString());
        QCOMPARE(auth.password(), QString());
        QCOMPARE(auth.countryCode(), QString("BD"));
        QCOMPARE(auth.title(), QString("Welcome back"));
        QCOMPARE(auth.submitText(), QString("Sign in"));
        QCOMPARE(auth.eyeText(), QString("Show password"));
        auth.toggleObscured();
        QCOMPARE(auth.eyeText(), QString("Hide password"));
        auth.switchMode();
        QCOMPARE(auth.title(), QString("Create your account"));
        QCOMPARE(auth.subtitle(), QString("Start watching on every screen."));
        QCOMPARE(auth.submitText(), QString("Create account"));
        QCOMPARE(auth.switchText(), QString("Already have an account? Sign in"));
    }

    // The e-mail, name and country code are tidied, the password goes as typed,
    // keys in their order.
    void requestBodies_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("sign-in") << false << "/api/v1/auth/login"
                                 << QByteArray(
                                        R"({"email":"ann@example.com","password":" pa ss "})");
        QTest::newRow("registration")
            << true << "/api/v1/auth/register"
            << QByteArray(
                   R"({"name":"Ann Lee","email":"ann@example.com","password":" pa ss ","country_code":"BD"})");
    }
    void requestBodies()
    {
        QFETCH(bool, registering);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        server.on("POST", path, FixtureResponse::json(reply("signed-in")));
        AuthScreenState auth;
        if (registering) {
            auth.switchMode();
        }
        auth.setName("  Ann Lee \t");
        auth.setEmail("   ann@example.com  ");
        auth.setPassword(" pa ss ");
        auth.setCountryCode("  bd ");
        auth.submit();
        QTRY_COMPARE(server.requestCount(path), 1);
        QCOMPARE(server.requests(path).first().body, body);
        // Success: the session has the user and the screen closes with true.
        QTRY_COMPARE(scope->navigator.popped.size(), 1);
        QCOMPARE(scope->navigator.popped.first(), QVariant(true));
        QVERIFY(Session::instance()->signedIn());
        QCOMPARE(Session::instance()->userName(), QString("Ann"));
        QTRY_VERIFY(!auth.busy());
    }

    // Busy while a request runs; a failure's text stays through the next
    // attempt, is replaced by the next failure, and goes with a mode switch.
    void busyAndErrorLifecycle()
    {
        server.on("POST", "/api/v1/auth/login",
                  FixtureResponse::json(kWrongPassword, 401).withDelay(150ms));
        AuthScreenState auth;
        QSignalSpy busy(&auth, &AuthScreenState::busyChanged);
        auth.setEmail("ann@example.com");
        auth.setPassword("wrong");
        auth.submit();
        QVERIFY(auth.busy());
        QTRY_VERIFY(!auth.busy());
        QCOMPARE(busy.count(), 2);
        QCOMPARE(auth.errorText(), QString("The e-mail address or password is wrong."));
        QVERIFY(scope->navigator.popped.isEmpty());
        QVERIFY(!Session::instance()->signedIn());

        server.on("POST", "/api/v1/auth/login",
                  FixtureResponse::json(R"({"error":{"message":"Too many attempts."}})", 429)
                      .withDelay(150ms));
        auth.submit();
        QVERIFY(auth.busy());
        QCOMPARE(auth.errorText(), QString("The e-mail address or password is wrong."));
        QTRY_COMPARE(auth.errorText(), QString("Too many attempts."));

        auth.submit();
        auth.switchMode(); // allowed while busy, and it removes the text
        QVERIFY(auth.busy());
        QCOMPARE(auth.errorText(), QString());
        QTRY_VERIFY(!auth.busy());
    }

    // Enter in the password field submits even while a request runs.
    void submitWhileBusySendsAgain()
    {
        server.on("POST", "/api/v1/auth/login",
                  FixtureResponse::json(kWrongPassword, 401).withDelay(100ms));
        AuthScreenState auth;
        auth.submit();
        auth.submit();
        QTRY_COMPARE(server.requestCount("/api/v1/auth/login"), 2);
        QTRY_VERIFY(!auth.busy());
    }

    // A successful status whose answer cannot be taken is a failure shown
    // under the inputs; nobody is signed in.
    void unusableAnswerIsAFailure_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("list") << QByteArray("[1,2]");
        QTest::newRow("text") << QByteArray(R"("welcome")");
        QTest::newRow("number token") << QByteArray(R"({"token":5,"user":{}})");
        QTest::newRow("user is text") << QByteArray(R"({"token":"T","user":"Ann"})");
    }
    void unusableAnswerIsAFailure()
    {
        QFETCH(QByteArray, answer);
        server.on("POST", "/api/v1/auth/login", FixtureResponse::json(answer));
        AuthScreenState auth;
        auth.submit();
        QTRY_VERIFY(!auth.busy());
        QVERIFY(!auth.errorText().isEmpty());
        QVERIFY(!Session::instance()->signedIn());
        QVERIFY(scope->navigator.popped.isEmpty());
    }

    // The user left before the answer: the sign-in still takes effect, the
    // closed screen is not touched.
    void lateSuccessStillSignsIn()
    {
        server.on("POST", "/api/v1/auth/login",
                  FixtureResponse::json(reply("signed-in")).withDelay(150ms));
        auto *auth = new AuthScreenState;
        auth->submit();
        auth->back();
        QCOMPARE(scope->navigator.popped.size(), 1);
        QCOMPARE(scope->navigator.popped.first(), QVariant()); // back: no value
        delete auth;
        QTRY_VERIFY(Session::instance()->signedIn());
        QCOMPARE(scope->navigator.popped.size(), 1);
    }

    // Signed out: the gate pushes the sign-in screen; the action goes on only
    // if a token is there when it closes, whatever value the screen closes with.
    void gate_data()
    {
        QTest::addColumn<QString>("signIn"); // "yes", "no", or "unstorable"
        QTest::addColumn<QVariant>("closeWith");
        QTest::addColumn<bool>("passes");
        QTest::newRow("signs in") << "yes" << QVariant(true) << true;
        QTest::newRow("goes back") << "no" << QVariant() << false;
        QTest::newRow("closes true without a token") << "no" << QVariant(true) << false;
        QTest::newRow("a token without a closing value") << "yes" << QVariant() << true;
        // The service accepts the password but the sign-in cannot be stored:
        // the screen shows the failure and the user goes back.
        QTest::newRow("sign-in that cannot be stored, then back")
            << "unstorable" << QVariant() << false;
    }
    void gate()
    {
        QFETCH(QString, signIn);
        QFETCH(QVariant, closeWith);
        QFETCH(bool, passes);
        scope->navigator.onPush = [&](const FakeNavigator::Entry &) {
            if (signIn == "yes") {
                TestSession::signIn(reply("signed-in"));
            }
        };
        QTemporaryDir dir;
        SettingsPreferenceStore prefs(dir.filePath("prefs.ini"));
        LockedSecretStore locked;
        // Back to the usual stores however this ends.
        const auto restore = qScopeGuard([this] {
            session.reset();
            session = std::make_unique<TestSession>();
        });
        if (signIn == "unstorable") {
            Session::instance()->setStorage(&prefs, &locked);
        }
        std::optional<bool> passed;
        auto run = [&]() -> QCoro::Task<> { passed = co_await passSignInGate(); };
        auto task = run();
        QCOMPARE(scope->navigator.pushed.size(), 1);
        QCOMPARE(scope->navigator.pushed.first().screen, QString("AuthScreen"));
        QVERIFY(!passed.has_value()); // waits for the screen to close
        if (signIn == "unstorable") {
            server.on("POST", "/api/v1/auth/login", FixtureResponse::json(reply("signed-in")));
            AuthScreenState auth;
            auth.submit();
            QTRY_VERIFY(!auth.busy());
            QCOMPARE(auth.errorText(), QString("The credential store is locked."));
            QVERIFY(!Session::instance()->signedIn());
            QVERIFY(scope->navigator.popped.isEmpty()); // the screen stays open
        }
        scope->navigator.closeTop(closeWith);
        QTRY_VERIFY(passed.has_value());
        QCOMPARE(*passed, passes);
    }

    void gateLetsASignedInUserThrough()
    {
        QVERIFY(TestSession::signIn(reply("signed-in")));
        std::optional<bool> passed;
        auto run = [&]() -> QCoro::Task<> { passed = co_await passSignInGate(); };
        auto task = run();
        QTRY_VERIFY(passed.has_value());
        QVERIFY(*passed);
        QVERIFY(scope->navigator.pushed.isEmpty());
    }
};

QTEST_MAIN(AuthStateTest)
#include "tst_auth_state.moc"
