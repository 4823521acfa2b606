// The secret store when no credential store is reachable: the token goes to a
// file only the user can read, and this is said once, without the token.

#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "service/Session.h"
#include "ServiceTestSupport.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace quillar;
using namespace quillar::test;

namespace {

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(':') +
                      message;
    g_previous(type, context, message);
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 0777;
}

} // namespace

class SecretStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // No session bus at all: no credential store can be reached.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillar-test-bus");
        g_previous = qInstallMessageHandler(capture);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void memoryStore()
    {
        MemorySecretStore store;
        QVERIFY(!finish(store.read("token")).value->has_value());
        QVERIFY(!finish(store.write("token", "abc")).failed());
        QCOMPARE(**finish(store.read("token")).value, QStringLiteral("abc"));
        QVERIFY(!finish(store.remove("token")).failed());
        QVERIFY(!finish(store.read("token")).value->has_value());
    }

    void noCredentialStoreIsReachable()
    {
        const auto reachable = finish(KeychainSecretStore::credentialStoreReachable());
        QVERIFY(!reachable.failed());
        QCOMPARE(*reachable.value, false);
    }

    void fallsBackToAPrivateFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("config/Quillar"); // made on first write
        KeychainSecretStore store(folder);
        const QString file = store.fallbackFile("token");
        const QString token = QStringLiteral("tok-Zoë-0123456789abcdef");

        g_messages.clear();
        QVERIFY(!finish(store.read("token")).value->has_value());
        const auto written = finish(store.write("token", token));
        QVERIFY2(!written.failed(), qPrintable(written.text));
        QVERIFY(QFile::exists(file));
        QCOMPARE(modeOf(file), mode_t(0600));
        QCOMPARE(modeOf(folder), mode_t(0700)); // folders made for it are private too
        QCOMPARE(modeOf(dir.filePath("config")), mode_t(0700));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), token);
        QCOMPARE(**finish(store.read("token")).value, token);

        // Replacing keeps the mode; no temporary files are left behind.
        QVERIFY(!finish(store.write("token", "second")).failed());
        QCOMPARE(modeOf(file), mode_t(0600));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"token.secret"});

        // A file someone opened up is made private again when read.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        QCOMPARE(**finish(store.read("token")).value, QStringLiteral("second"));
        QCOMPARE(modeOf(file), mode_t(0600));

        QVERIFY(!finish(store.remove("token")).failed());
        QVERIFY(!QFile::exists(file));
        QVERIFY(!finish(store.read("token")).value->has_value());
        QVERIFY(!finish(store.remove("token")).failed()); // removing nothing is fine

        // Said once, through the service category, never with the token.
        const QStringList notices = g_messages.filter(QStringLiteral("quillar.service:"));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().contains(QStringLiteral("credential store")));
        for (const QString &m : std::as_const(g_messages)) {
            QVERIFY(!m.contains(token));
            QVERIFY(!m.contains(QStringLiteral("second")));
        }
    }

    void sessionKeepsTheTokenOutOfThePreferences()
    {
        QTemporaryDir dir;
        SettingsPreferenceStore prefs(dir.filePath("Quillar.ini"));
        KeychainSecretStore secrets(prefs.directory());
        Session *session = Session::instance();
        session->setStorage(&prefs, &secrets);

        const QString token = QStringLiteral("T-written-through-session");
        QVERIFY(!finish(session->accept(
                            QJsonObject{{"token", token}, {"user", QJsonObject{{"name", "Ann"}}}}))
                     .failed());
        QCOMPARE(modeOf(secrets.fallbackFile("token")), mode_t(0600));
        QFile ini(dir.filePath("Quillar.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray iniText = ini.readAll();
        QVERIFY(iniText.contains("Ann"));
        QVERIFY(!iniText.contains(token.toUtf8()));

        // A later start reads it back (the service check is not part of this test).
        QCOMPARE(**finish(secrets.read("token")).value, token);
        QVERIFY(!finish(session->logout(false)).failed());
        QVERIFY(!QFile::exists(secrets.fallbackFile("token")));
        session->setStorage(nullptr, nullptr);
    }
};

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"
