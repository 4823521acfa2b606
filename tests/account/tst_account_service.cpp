// Signing in and registering against the real local service, and the home
// lists it publishes.
#include "account/AuthScreenState.h"
#include "browse/BrowseScreenState.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestService.h"
#include "TestSession.h"

#include <QDateTime>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

// Runs the screen states without any QML, against a service that has to be running. Each test gets
// a session and scope of its own from init().
class AccountServiceTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestSession> session;
    std::unique_ptr<TestScope> scope;

private slots:
    // When this check fails, Qt Test runs none of the test functions, so a service that is not
    // there shows up as one failure.
    void initTestCase() { QVERIFY2(useLocalService(), kNoLocalService); }
    void init()
    {
        session = std::make_unique<TestSession>();
        scope = std::make_unique<TestScope>();
    }
    void cleanup()
    {
        // Taken down in the reverse order of init().
        scope.reset();
        session.reset();
    }

    void demoUserSignsIn()
    {
        AuthScreenState auth;
        // The padding is deliberate: the address checked after signing in has no spaces.
        auth.setEmail("  demo@quillar.local ");
        auth.setPassword("quillar-demo");
        auth.submit();
        QTRY_VERIFY_WITH_TIMEOUT(Session::instance()->signedIn(), 15000);
        QTRY_COMPARE(scope->navigator.popped, QList<QVariant>{QVariant(true)});
        QVERIFY(Session::instance()->subscribed());
        QCOMPARE(Session::instance()->userEmail(), QString("demo@quillar.local"));
        QCOMPARE(auth.errorText(), QString());
    }

    void wrongPasswordShowsTheServiceMessage()
    {
        AuthScreenState auth;
        auth.setEmail("demo@quillar.local");
        auth.setPassword("not-the-password");
        auth.submit();
        // Relies on submit() setting busy before it returns; otherwise the wait would end at once
        // and the error text would still be empty.
        QTRY_VERIFY_WITH_TIMEOUT(!auth.busy(), 15000);
        QVERIFY(!auth.errorText().isEmpty());
        QVERIFY(auth.errorText() != QString("Request failed"));
        QVERIFY(!Session::instance()->signedIn());
        QVERIFY(scope->navigator.popped.isEmpty());
    }

    // A lower-case, padded country code is sent tidied, so the service grants
    // the membership that comes with a valid one.
    void registrationWithATidiedCountryCode()
    {
        AuthScreenState auth;
        auth.switchMode();
        auth.setName(" New Viewer ");
        // The milliseconds give each run a new address, so repeated runs against the same service
        // do not register an account that already exists.
        auth.setEmail(
            QStringLiteral(" viewer-%1@example.com ").arg(QDateTime::currentMSecsSinceEpoch()));
        auth.setPassword("a long password");
        auth.setCountryCode(" bd ");
        auth.submit();
        QTRY_VERIFY_WITH_TIMEOUT(Session::instance()->signedIn(), 15000);
        QCOMPARE(Session::instance()->userName(), QString("New Viewer"));
        QVERIFY(Session::instance()->subscribed());
    }

    void homeListsComeFromTheService()
    {
        BrowseScreenState browse;
        QTRY_VERIFY_WITH_TIMEOUT(!browse.movies()->pending() && !browse.series()->pending(), 15000);
        QVERIFY(browse.movies()->finished());
        QVERIFY(browse.series()->finished());
        QVERIFY(browse.movies()->count() > 18);
        // A failed QVERIFY leaves the test here, so first() below is not reached with an empty
        // list.
        QVERIFY(browse.series()->count() > 0);
        QCOMPARE(browse.series()->items().first().type, QString("tv"));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(AccountServiceTest)
#include "tst_account_service.moc"
