// The token in the real system credential store (the Secret Service of
// gnome-keyring on a private session bus; run through with-keyring).

#include "HttpFixture.h"
#include "platform/MessageQueue.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "ServiceTestSupport.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// The real credential store, except that it refuses the next `refusals`
// deletes the way a locked or busy store does.
class RefusingDeletes : public KeychainSecretStore
{
public:
    using KeychainSecretStore::KeychainSecretStore;
    int refusals = 0;
    int attempts = 0;

protected:
    QCoro::Task<DeleteAnswer> deleteEntry(QString key) override
    {
        ++attempts;
        if (refusals > 0) {
            --refusals;
            co_return DeleteAnswer{false, QStringLiteral("The collection is locked")};
        }
        co_return co_await KeychainSecretStore::deleteEntry(key);
    }
};

} // namespace

class KeychainTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // What the Secret Service holds for Quillar's token, asked without Qt.
    static QByteArray lookUp()
    {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Quillar"),
                    QStringLiteral("user"), QStringLiteral("token")});
        if (!tool.waitForFinished(20000)) {
            return "<secret-tool did not finish>";
        }
        return tool.readAllStandardOutput();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("QUILLAR_TEST_KEYRING")) {
            QSKIP("Run through tests/service/with-keyring (ctest does).");
        }
        QVERIFY(m_dir.isValid());
    }

    void credentialStoreIsReachable()
    {
        const auto reachable = finish(KeychainSecretStore::credentialStoreReachable());
        QVERIFY(!reachable.failed());
        QVERIFY(*reachable.value);
    }

    void tokenRoundTrip()
    {
        KeychainSecretStore store(m_dir.path());
        const QString token = QStringLiteral("T-keyring-4f9a");
        const auto written = finish(store.write(QStringLiteral("token"), token));
        QVERIFY2(!written.failed(), qPrintable(written.text));
        QVERIFY(!QFile::exists(store.fallbackFile(QStringLiteral("token"))));

        // Another store (a later start) reads it back from the credential store.
        KeychainSecretStore later(m_dir.path());
        const auto read = finish(later.read(QStringLiteral("token")));
        QVERIFY2(!read.failed(), qPrintable(read.text));
        QCOMPARE(**read.value, token);
        QCOMPARE(lookUp(), token.toUtf8());

        QVERIFY(!finish(later.remove(QStringLiteral("token"))).failed());
        QVERIFY(!finish(store.read(QStringLiteral("token"))).value->has_value());
        QVERIFY(lookUp().isEmpty());
    }

    // A write of the text the store has just read or written is not sent again, yet the store
    // ends as after any write: the credential store holds the text and no older private file
    // is left. A text removed in between is written for real.
    void writeAfterReadEndsWithTheWrittenText_data()
    {
        QTest::addColumn<QString>("before");   // what the credential store holds first
        QTest::addColumn<bool>("removeFirst"); // remove through the store after reading
        QTest::addColumn<QString>("written");
        QTest::newRow("the same text") << "T-same-1" << false << "T-same-1";
        QTest::newRow("another text") << "T-old-2" << false << "T-new-2";
        QTest::newRow("the same text after a remove") << "T-again-3" << true << "T-again-3";
    }

    void writeAfterReadEndsWithTheWrittenText()
    {
        QFETCH(QString, before);
        QFETCH(bool, removeFirst);
        QFETCH(QString, written);
        const QString key = QStringLiteral("token");
        KeychainSecretStore earlier(m_dir.path());
        QVERIFY(!finish(earlier.write(key, before)).failed());

        KeychainSecretStore store(m_dir.path());
        const auto read = finish(store.read(key));
        QVERIFY2(!read.failed(), qPrintable(read.text));
        QCOMPARE(**read.value, before);
        if (removeFirst) {
            QVERIFY(!finish(store.remove(key)).failed());
            QVERIFY(lookUp().isEmpty());
        }
        // A copy from a run without a credential store, which a write replaces.
        QFile stale(store.fallbackFile(key));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("T-stale");
        stale.close();

        const auto wrote = finish(store.write(key, written));
        QVERIFY2(!wrote.failed(), qPrintable(wrote.text));
        QCOMPARE(lookUp(), written.toUtf8());
        QVERIFY(!QFile::exists(store.fallbackFile(key)));
        QCOMPARE(**finish(KeychainSecretStore(m_dir.path()).read(key)).value, written);

        QVERIFY(!finish(store.remove(key)).failed());
        QVERIFY(lookUp().isEmpty());
    }

    void refusedDeleteIsTriedOnceMore()
    {
        RefusingDeletes store(m_dir.path());
        QVERIFY(!finish(store.write(QStringLiteral("token"), QStringLiteral("T-retry"))).failed());
        QCOMPARE(lookUp(), QByteArray("T-retry"));
        store.refusals = 1;
        const auto removed = finish(store.remove(QStringLiteral("token")));
        QVERIFY2(!removed.failed(), qPrintable(removed.text));
        QCOMPARE(store.attempts, 2);
        QVERIFY(lookUp().isEmpty());
    }

    // A sign-out whose delete is refused twice leaves the entry in the store:
    // the user is told, and the next start neither uses it nor keeps it.
    void tokenLeftInTheStoreIsNotTrustedAtTheNextStart()
    {
        HttpFixture server;
        ServiceConfig::setOrigin(server.origin());
        server.on("GET", "/api/v1/auth/me", FixtureResponse::json(R"({"user":{"name":"Ann"}})"));
        const QString settings = m_dir.filePath(QStringLiteral("Left.ini"));
        {
            SettingsPreferenceStore prefs(settings);
            RefusingDeletes secrets(prefs.directory());
            Session::instance()->setStorage(&prefs, &secrets);
            QVERIFY(
                !finish(Session::instance()->accept(QJsonObject{{"token", "T-left-31"}})).failed());
            QCOMPARE(lookUp(), QByteArray("T-left-31"));
            secrets.refusals = 2;
            const auto out = finish(Session::instance()->logout(false));
            QVERIFY2(!out.failed(), qPrintable(out.text));
            QCOMPARE(secrets.attempts, 2);
            QVERIFY(!Session::instance()->signedIn());
            QCOMPARE(lookUp(), QByteArray("T-left-31")); // the entry survived
            QVERIFY(MessageQueue::instance()->current().contains("could not be removed"));
            Session::instance()->setStorage(nullptr, nullptr);
        }

        // The next start, with a store that deletes again.
        SettingsPreferenceStore prefs(settings);
        KeychainSecretStore secrets(prefs.directory());
        Session::instance()->setStorage(&prefs, &secrets);
        QVERIFY(!finish(Session::instance()->restore()).failed());
        QVERIFY(!Session::instance()->signedIn());
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(lookUp().isEmpty());
        QVERIFY(!prefs.value(QStringLiteral("untrustedToken")));
        Session::instance()->setStorage(nullptr, nullptr);
    }

    void sessionUsesTheCredentialStore()
    {
        SettingsPreferenceStore prefs(m_dir.filePath(QStringLiteral("Quillar.ini")));
        KeychainSecretStore secrets(prefs.directory());
        Session::instance()->setStorage(&prefs, &secrets);
        const auto accepted = finish(Session::instance()->accept(
            QJsonObject{{"token", "T-session-77"}, {"user", QJsonObject{{"name", "Ann"}}}}));
        QVERIFY2(!accepted.failed(), qPrintable(accepted.text));
        QCOMPARE(lookUp(), QByteArray("T-session-77"));
        QVERIFY(!QFile::exists(secrets.fallbackFile(QStringLiteral("token"))));
        QVERIFY(!prefs.value(QStringLiteral("token")));

        QVERIFY(!finish(Session::instance()->logout(false)).failed());
        QVERIFY(lookUp().isEmpty());
        Session::instance()->setStorage(nullptr, nullptr);
    }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
