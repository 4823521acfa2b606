// The preference store on a real settings file: failed writes are reported,
// and the file and its folder are private to the user.

#include "platform/PreferenceStore.h"
#include "ServiceTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace quillar;
using namespace quillar::test;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 0777;
}

void setMode(const QString &path, mode_t mode)
{
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

class PreferenceStoreTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The app's own settings folder lives under this config home.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
    }

    void valuesSurviveANewStore()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("prefs.ini");
        {
            SettingsPreferenceStore store(file);
            QVERIFY(!finish(store.open()).failed());
            QVERIFY(!finish(store.setValue("user", R"({"name":"Ann"})")).failed());
            QVERIFY(!finish(store.setValue("other", "x")).failed());
            QVERIFY(!finish(store.remove("other")).failed());
        }
        SettingsPreferenceStore later(file);
        QVERIFY(!finish(later.open()).failed());
        QCOMPARE(*later.value("user"), QStringLiteral(R"({"name":"Ann"})"));
        QVERIFY(!later.value("other"));
    }

    // A write that does not reach the disk is an error for the caller, and the
    // store does not pretend to hold the value.
    void failedWritesAreReported_data()
    {
        QTest::addColumn<bool>("removing"); // else setting a value
        QTest::newRow("set a value") << false;
        QTest::newRow("remove a key") << true;
    }

    void failedWritesAreReported()
    {
        QFETCH(bool, removing);
        QTemporaryDir dir;
        const QString file = dir.filePath("prefs.ini");
        SettingsPreferenceStore store(file);
        QVERIFY(!finish(store.setValue("user", "kept")).failed());

        // A folder in place of the file: nothing can be written there (also
        // for root, whom file modes do not stop).
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
        const auto ended =
            removing ? finish(store.remove("user")) : finish(store.setValue("user", "changed"));
        QCOMPARE(ended.kind, QStringLiteral("Error"));
        QVERIFY2(ended.text.contains(QDir::toNativeSeparators(file)), qPrintable(ended.text));
        // The store shows what the disk holds (nothing readable), not the change.
        QVERIFY(!store.value("user"));
        QCOMPARE(finish(store.open()).kind, QStringLiteral("Error"));

        // Once the file can be written again, so can the store.
        QVERIFY(QDir().rmdir(file));
        const auto again = finish(store.setValue("user", "back"));
        QVERIFY2(!again.failed(), qPrintable(again.text));
        QVERIFY(!finish(store.open()).failed());
        QCOMPARE(*SettingsPreferenceStore(file).value("user"), QStringLiteral("back"));
    }

    void fileWhoseFolderCannotBeMade()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsPreferenceStore store(dir.filePath("blocker/prefs.ini"));
        QCOMPARE(finish(store.setValue("user", "x")).kind, QStringLiteral("Error"));
    }

    // Folders made for the file are 0700 and the file 0600, like the token
    // file; a folder that was there already is someone else's and stays.
    void explicitFileIsPrivate()
    {
        QTemporaryDir dir;
        setMode(dir.path(), 0755);
        const QString folder = dir.filePath("a/b");
        const QString file = folder + "/prefs.ini";
        SettingsPreferenceStore store(file);
        QVERIFY(!finish(store.setValue("user", R"({"email":"ann@example.com"})")).failed());
        QCOMPARE(modeOf(dir.filePath("a")), mode_t(0700));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(file), mode_t(0600));
        QCOMPARE(modeOf(dir.path()), mode_t(0755));

        // A file someone widened is narrowed again by the next write.
        setMode(file, 0644);
        QVERIFY(!finish(store.setValue("user", "{}")).failed());
        QCOMPARE(modeOf(file), mode_t(0600));
    }

    // The app's own settings folder and file, made earlier with the usual
    // modes (0755 and 0644), are narrowed to 0700 and 0600.
    void defaultStoreIsPrivate()
    {
        const QString folder = m_home.filePath("config/Quillar");
        const QString file = folder + "/Quillar.ini";
        QVERIFY(QDir().mkpath(folder));
        setMode(folder, 0755);
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("[General]\nuser=\"{}\"\n");
        }
        setMode(file, 0644);

        SettingsPreferenceStore store;
        QCOMPARE(store.directory(), folder);
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(file), mode_t(0600));
        QVERIFY(!finish(store.setValue("user", R"({"name":"Ann"})")).failed());
        QCOMPARE(modeOf(file), mode_t(0600));
    }
};

QTEST_GUILESS_MAIN(PreferenceStoreTest)
#include "tst_preferencestore.moc"
