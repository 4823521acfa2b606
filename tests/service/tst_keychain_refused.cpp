// A Secret Service that is running but refuses to store anything (no login
// keyring, as on a fresh headless machine): the sign-in still works and is
// kept in a file only this user can read. Run through with-keyring
// --no-login-keyring.

#include "platform/SecretStore.h"
#include "ServiceTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace quillar;
using namespace quillar::test;

class RefusingKeychainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenFallsBackToPrivateFile()
    {
        if (qEnvironmentVariableIsEmpty("QUILLAR_TEST_KEYRING")) {
            QSKIP("Run through tests/service/with-keyring --no-login-keyring (ctest does).");
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        KeychainSecretStore store(dir.path());
        const auto reachable = finish(KeychainSecretStore::credentialStoreReachable());
        QVERIFY(!reachable.failed());
        QVERIFY(*reachable.value); // the service is there...

        const auto written =
            finish(store.write(QStringLiteral("token"), QStringLiteral("T-refused-1")));
        QVERIFY2(!written.failed(), qPrintable(written.text)); // ...but the sign-in does not fail
        const QString file = store.fallbackFile(QStringLiteral("token"));
        QVERIFY(QFile::exists(file));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);

        KeychainSecretStore later(dir.path());
        const auto read = finish(later.read(QStringLiteral("token")));
        QVERIFY2(!read.failed(), qPrintable(read.text));
        QCOMPARE(**read.value, QStringLiteral("T-refused-1"));

        QVERIFY(!finish(later.remove(QStringLiteral("token"))).failed());
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(RefusingKeychainTest)
#include "tst_keychain_refused.moc"
