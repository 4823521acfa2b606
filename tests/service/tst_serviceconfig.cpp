// Choosing and checking the service origin.

#include "platform/PreferenceStore.h"
#include "service/Errors.h"
#include "service/ServiceConfig.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;

// Runs ServiceConfig::resolve() against the four places an origin can come from: a command-line
// option, an environment variable, a saved preference and a built-in default. The data-driven
// tests fill those sources row by row, then compare the returned address or the text of the thrown
// Error. The environment and the origin held by ServiceConfig are process-wide, so the tests clear
// or restore them around their work. The last test turns to that held origin and the API base
// derived from it.
class ServiceConfigTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so an ini file written for one row is still there for the
    // next. That is why precedence() names a file per row and refusals() clears its key first.
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Qt Test calls this before every data row, so a value inherited from the shell cannot outrank
    // the preference or the default.
    void init() { qunsetenv("QUILLAR_SERVICE_ORIGIN"); }
    // Also runs when a row fails and returns early, so its variable does not leak into the next
    // test.
    void cleanup() { qunsetenv("QUILLAR_SERVICE_ORIGIN"); }

    // Where several sources are filled, each holds a different address, so the result shows which
    // one was picked. The order is option, environment, preference, default.
    void precedence_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QString>("origin");

        // The program name alone, meaning no option was given; precedence() relies on this when it
        // tests arguments.size() > 1.
        const QStringList none{QStringLiteral("Quillar")};
        QTest::newRow("default") << none << ""
                                 << ""
                                 << "http://127.0.0.1:47630";
        QTest::newRow("preference") << none << ""
                                    << "https://pref.example.com"
                                    << "https://pref.example.com";
        QTest::newRow("environment over preference") << none << "https://env.example.com:8443"
                                                     << "https://pref.example.com"
                                                     << "https://env.example.com:8443";
        QTest::newRow("option over environment")
            << QStringList{"Quillar", "--service-origin", "https://arg.example.com"}
            << "https://env.example.com"
            << "https://pref.example.com"
            << "https://arg.example.com";
        // The unrelated --other in front must be skipped, not end the search for the option.
        QTest::newRow("option with equals sign")
            << QStringList{"Quillar", "--other", "--service-origin=http://localhost:5000"}
            << "https://env.example.com"
            << ""
            << "http://localhost:5000";
        QTest::newRow("trailing slash dropped")
            << QStringList{"Quillar", "--service-origin", "https://a.example.com/"} << ""
            << ""
            << "https://a.example.com";
        QTest::newRow("scheme and host lower-cased")
            << QStringList{"Quillar", "--service-origin", "HTTPS://Stream.Example.COM"} << ""
            << ""
            << "https://stream.example.com";
        QTest::newRow("IPv6 loopback over http")
            << QStringList{"Quillar", "--service-origin", "http://[::1]:47630"} << ""
            << ""
            << "http://[::1]:47630";
        QTest::newRow("other loopback address")
            << QStringList{"Quillar", "--service-origin", "http://127.10.0.3"} << ""
            << ""
            << "http://127.10.0.3";
        QTest::newRow("empty environment is unset") << none << ""
                                                    << "https://pref.example.com"
                                                    << "https://pref.example.com";
    }

    void precedence()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, preference);
        QFETCH(QString, origin);

        if (!environment.isEmpty()) {
            qputenv("QUILLAR_SERVICE_ORIGIN", environment.toUtf8());
        }
        // One file per row, named after its tag: a preference saved by an earlier row would
        // otherwise turn up in rows that expect none.
        SettingsPreferenceStore prefs(
            m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag())));
        if (!preference.isEmpty()) {
            QCoro::waitFor(prefs.setValue(QStringLiteral("service_origin"), preference));
        }
        const QUrl resolved = ServiceConfig::resolve(arguments, &prefs);
        QCOMPARE(resolved.toString(), origin);
        // Without a store the preference drops out. The "preference" row (one argument, no
        // environment) must then give the default, while "option over environment" has three
        // arguments and keeps its expected origin.
        QCOMPARE(ServiceConfig::resolve(arguments, nullptr).toString(),
                 preference.isEmpty() || !environment.isEmpty() || arguments.size() > 1
                     ? origin
                     : QStringLiteral("http://127.0.0.1:47630"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("mentions");

        QTest::newRow("path") << "https://a.example.com/api"
                              << "must not have a path";
        // apiBase() appends /api/v1 itself, so the origin has to come without it. A lone trailing
        // slash is still accepted, as precedence_data() shows.
        QTest::newRow("API base given as origin") << "http://127.0.0.1:47630/api/v1"
                                                  << "must not have a path";
        QTest::newRow("query") << "https://a.example.com?x=1"
                               << "query";
        QTest::newRow("fragment") << "https://a.example.com#top"
                                  << "fragment";
        QTest::newRow("no host") << "https://"
                                 << "no host";
        QTest::newRow("no scheme") << "a.example.com"
                                   << "https://";
        QTest::newRow("ftp") << "ftp://a.example.com"
                             << "https://";
        QTest::newRow("file") << "file:///tmp/x"
                              << "https://";
        QTest::newRow("plain http to another computer") << "http://a.example.com"
                                                        << "unencrypted";
        QTest::newRow("plain http to a LAN address") << "http://192.168.1.20:47630"
                                                     << "unencrypted";
        // Matching only the start of the name against "localhost" would let this one through.
        QTest::newRow("plain http to a host named like loopback") << "http://localhost.example.com"
                                                                  << "unencrypted";
        QTest::newRow("user and password") << "https://me:pw@a.example.com"
                                           << "user name";
        QTest::newRow("not an address") << "http://exa mple.com"
                                        << "not a valid address";
    }

    void refusals()
    {
        QFETCH(QString, origin);
        QFETCH(QString, mentions);

        // The same check for every source.
        for (int source = 0; source < 4; ++source) {
            QStringList arguments{QStringLiteral("Quillar")};
            SettingsPreferenceStore prefs(m_dir.filePath(QStringLiteral("refuse.ini")));
            // All rows and passes share refuse.ini, and the last pass leaves its value there. Both
            // lower sources are emptied first, so a refusal can only come from the source under
            // test: a variable left from pass 2 would hide a preference accepted in pass 3.
            QCoro::waitFor(prefs.remove(QStringLiteral("service_origin")));
            qunsetenv("QUILLAR_SERVICE_ORIGIN");
            if (source == 0) {
                arguments << QStringLiteral("--service-origin") << origin;
            } else if (source == 1) {
                arguments << QStringLiteral("--service-origin=") + origin;
            } else if (source == 2) {
                qputenv("QUILLAR_SERVICE_ORIGIN", origin.toUtf8());
            } else {
                QCoro::waitFor(prefs.setValue(QStringLiteral("service_origin"), origin));
            }
            try {
                ServiceConfig::resolve(arguments, &prefs);
                // Reached only if resolve() did not throw; the number tells which branch above
                // supplied the origin.
                QFAIL(qPrintable(QStringLiteral("accepted from source %1").arg(source)));
            } catch (const Error &e) {
                QVERIFY2(e.text().contains(mentions), qPrintable(e.text()));
                QVERIFY2(e.text().startsWith(QStringLiteral("The service origin")),
                         qPrintable(e.text()));
            }
        }
        // The setter takes a QUrl and skips the lookup, so it has to refuse on its own. Only the
        // exception type is checked here.
        QVERIFY_THROWS_EXCEPTION(Error, ServiceConfig::setOrigin(QUrl(origin)));
    }

    void missingOptionValue()
    {
        // The option as the last argument, then with nothing after the equals sign. Both must
        // throw instead of quietly falling back to the default.
        for (const QStringList &arguments : {QStringList{"Quillar", "--service-origin"},
                                             QStringList{"Quillar", "--service-origin="}}) {
            try {
                ServiceConfig::resolve(arguments, nullptr);
                QFAIL("accepted an empty option");
            } catch (const Error &e) {
                QVERIFY2(e.text().contains(QStringLiteral("needs an address")),
                         qPrintable(e.text()));
            }
        }
    }

    void apiBaseFollowsOrigin()
    {
        ServiceConfig::setOrigin(QUrl(QStringLiteral("https://Stream.Example.com:8443/")));
        // The setter normalises as resolve() does: the host is lower-cased, the slash dropped and
        // the port 8443 kept.
        QCOMPARE(ServiceConfig::origin().toString(),
                 QStringLiteral("https://stream.example.com:8443"));
        QCOMPARE(ServiceConfig::apiBase().toString(),
                 QStringLiteral("https://stream.example.com:8443/api/v1"));
        // A refused origin leaves the current one in place.
        QVERIFY_THROWS_EXCEPTION(Error, ServiceConfig::setOrigin(QUrl("http://other.example.com")));
        QCOMPARE(ServiceConfig::origin().host(), QStringLiteral("stream.example.com"));
        // The origin outlives this test, so the default is put back; the comparison after it also
        // shows that apiBase() follows a second change.
        ServiceConfig::setOrigin(ServiceConfig::defaultOrigin());
        QCOMPARE(ServiceConfig::apiBase().toString(),
                 QStringLiteral("http://127.0.0.1:47630/api/v1"));
    }
};

QTEST_GUILESS_MAIN(ServiceConfigTest)
#include "tst_serviceconfig.moc"
