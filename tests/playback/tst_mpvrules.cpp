// The engine's pure rules: which libmpv log messages become error events, how seek targets are
// written, how the track list is read, and the creation options.
#include "mpv/MpvClient.h"
#include "mpv/MpvOptions.h"
#include "MpvOptionTable.h"

#include <mpv/client.h>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;

// Calls the rule functions directly with hand-made input, so no libmpv core, media or window is
// needed. The log, seek and option checks are table-driven: a _data slot fills the rows and Qt
// Test runs the slot of the same name once for each. Track parsing instead builds one libmpv node
// tree on the stack and reads it back. The creation options are checked from two sides, name by
// name against the shared expected table and then by their total.
class TestMpvRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportedErrors_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("level");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("expected");

        QTest::newRow("file error") << QByteArray("file") << QByteArray("error")
                                    << QByteArray("Cannot open file 'x.mkv': No such file\n")
                                    << true << "Cannot open file 'x.mkv': No such file";
        QTest::newRow("vd error") << QByteArray("vd") << QByteArray("error")
                                  << QByteArray("Could not open codec.\n") << true
                                  << "Could not open codec.";
        QTest::newRow("ad error") << QByteArray("ad") << QByteArray("error")
                                  << QByteArray("Error decoding audio.\n") << true
                                  << "Error decoding audio.";
        QTest::newRow("cplayer error") << QByteArray("cplayer") << QByteArray("error")
                                       << QByteArray("Failed to recognize file format.\n") << true
                                       << "Failed to recognize file format.";
        // Spaces at both ends and the newline are removed, while the text between them is kept as
        // it is.
        QTest::newRow("stream error, trimmed")
            << QByteArray("stream") << QByteArray("error") << QByteArray("  Failed to open x.  \n")
            << true << "Failed to open x.";
        // From ffmpeg an error is reported when its text starts with "tcp:", and that start stays
        // in the result; the http error in the next row is dropped.
        QTest::newRow("ffmpeg tcp error")
            << QByteArray("ffmpeg") << QByteArray("error")
            << QByteArray("tcp: Connection to tcp://127.0.0.1:9 failed: Connection refused\n")
            << true << "tcp: Connection to tcp://127.0.0.1:9 failed: Connection refused";
        QTest::newRow("ffmpeg other error")
            << QByteArray("ffmpeg") << QByteArray("error")
            << QByteArray("http: HTTP error 404 Not Found\n") << false << QString();
        // The start is tested on the raw text, before trimming: trimmed first, this would read
        // "tcp: refused" and be reported.
        QTest::newRow("ffmpeg tcp not at start")
            << QByteArray("ffmpeg") << QByteArray("error") << QByteArray("  tcp: refused\n")
            << false << QString();
        QTest::newRow("ffmpeg tcp warning") << QByteArray("ffmpeg") << QByteArray("warn")
                                            << QByteArray("tcp: slow\n") << false << QString();
        QTest::newRow("file warning") << QByteArray("file") << QByteArray("warn")
                                      << QByteArray("Something odd\n") << false << QString();
        // The level has to be exactly "error"; even the more severe "fatal" is not reported,
        // although cplayer errors are.
        QTest::newRow("cplayer fatal") << QByteArray("cplayer") << QByteArray("fatal")
                                       << QByteArray("Fatal\n") << false << QString();
        QTest::newRow("ao error") << QByteArray("ao") << QByteArray("error")
                                  << QByteArray("Could not open audio device\n") << false
                                  << QString();
        QTest::newRow("vo error") << QByteArray("vo") << QByteArray("error")
                                  << QByteArray("No render context set.\n") << false << QString();
        // "filed" begins with the accepted "file", so a starts-with comparison would wrongly let
        // it through.
        QTest::newRow("prefix is matched whole") << QByteArray("filed") << QByteArray("error")
                                                 << QByteArray("x\n") << false << QString();
        QTest::newRow("sub-module prefix") << QByteArray("vd/lavc") << QByteArray("error")
                                           << QByteArray("x\n") << false << QString();
    }

    void reportedErrors()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, level);
        QFETCH(QByteArray, text);
        QFETCH(bool, reported);
        QFETCH(QString, expected);
        const std::optional<QString> result = mpvReportedError(prefix, level, text);
        // Compared first because a failed QCOMPARE returns from the slot, so the optional is
        // dereferenced below only when it holds a value.
        QCOMPARE(result.has_value(), reported);
        if (reported)
            QCOMPARE(*result, expected);
    }

    void seekTargets_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "0.0000";
        QTest::newRow("whole") << 12.0 << "12.0000";
        // Four decimals are kept: the fifth, 6, turns 1.2345 into 1.2346, while in the next row
        // the fifth is 4 and 99.9999 stays.
        QTest::newRow("rounded up") << 1.23456 << "1.2346";
        QTest::newRow("rounded down") << 99.99994 << "99.9999";
        QTest::newRow("negative") << -4.5 << "-4.5000";
        // Stays in plain seconds, with no split into hours and minutes and no exponent.
        QTest::newRow("long") << 7265.125 << "7265.1250";
    }

    void seekTargets()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(PlayerEngine::formatSeekTarget(seconds), expected);
    }

    void trackListParsing()
    {
        // Two tracks as libmpv lists them; the second has no title and a flag set.
        char kId[] = "id", kType[] = "type", kTitle[] = "title", kLang[] = "lang",
             kSelected[] = "selected", kExternal[] = "external";
        // Writable arrays rather than literals, because libmpv's nodes hold keys and strings as
        // plain char pointers.
        char audio[] = "audio", sub[] = "sub", commentary[] = "Commentary", spa[] = "spa",
             eng[] = "eng";

        // The nodes only point at these locals, so the arrays have to stay in scope until parsing
        // is done. Nothing here was allocated by libmpv, so nothing is handed back to it to free.
        mpv_node a[5], b[5];
        char *aKeys[] = {kId, kType, kTitle, kLang, kSelected};
        a[0].format = MPV_FORMAT_INT64, a[0].u.int64 = 2;
        a[1].format = MPV_FORMAT_STRING, a[1].u.string = audio;
        a[2].format = MPV_FORMAT_STRING, a[2].u.string = commentary;
        a[3].format = MPV_FORMAT_STRING, a[3].u.string = spa;
        a[4].format = MPV_FORMAT_FLAG, a[4].u.flag = 0;
        // Index 2 is the title in the first map but the language here, so the parser has to go by
        // key and not by position.
        char *bKeys[] = {kId, kType, kLang, kSelected, kExternal};
        b[0].format = MPV_FORMAT_INT64, b[0].u.int64 = 1;
        b[1].format = MPV_FORMAT_STRING, b[1].u.string = sub;
        b[2].format = MPV_FORMAT_STRING, b[2].u.string = eng;
        b[3].format = MPV_FORMAT_FLAG, b[3].u.flag = 1;
        b[4].format = MPV_FORMAT_FLAG, b[4].u.flag = 1;
        mpv_node_list aMap{5, a, aKeys}, bMap{5, b, bKeys};
        mpv_node entries[2];
        entries[0].format = MPV_FORMAT_NODE_MAP, entries[0].u.list = &aMap;
        entries[1].format = MPV_FORMAT_NODE_MAP, entries[1].u.list = &bMap;
        // An array node has no keys, hence the null pointer; only the maps inside it carry them.
        mpv_node_list array{2, entries, nullptr};
        mpv_node root;
        root.format = MPV_FORMAT_NODE_ARRAY;
        root.u.list = &array;

        const QList<PlayerTrack> tracks = parseMpvTrackList(root);
        QCOMPARE(tracks.size(), 2);
        // The integer id 2 comes back as text, and the tracks keep the order of the list: id 2
        // stays ahead of id 1.
        QCOMPARE(tracks[0].id, QStringLiteral("2"));
        QCOMPARE(tracks[0].type, QStringLiteral("audio"));
        QCOMPARE(tracks[0].title, QStringLiteral("Commentary"));
        QCOMPARE(tracks[0].lang, QStringLiteral("spa"));
        QVERIFY(!tracks[0].selected);
        // The first map has no "external" key at all, so this checks the default, whereas
        // "selected" above was given as 0.
        QVERIFY(!tracks[0].external);
        QCOMPARE(tracks[1].id, QStringLiteral("1"));
        QCOMPARE(tracks[1].type, QStringLiteral("sub"));
        QVERIFY(tracks[1].title.isEmpty());
        QVERIFY(tracks[1].selected);
        QVERIFY(tracks[1].external);

        // Only the format is set, so the parser has to look at it before touching the union; a
        // node that is no array gives an empty list.
        mpv_node none;
        none.format = MPV_FORMAT_NONE;
        QVERIFY(parseMpvTrackList(none).isEmpty());
    }

    void creationOptions_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        // The option's name doubles as the row's tag, so a failure names the option concerned.
        for (const ExpectedMpvOption &option : expectedMpvOptions())
            QTest::newRow(option.name.constData()) << option.name << option.value;
    }

    void creationOptions()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        // Counts matches instead of stopping at the first: a missing option ends at 0 and one
        // listed twice at 2, and both fail the final comparison with 1.
        int found = 0;
        for (const auto &[n, v] : mpvCreationOptions()) {
            if (n == name) {
                ++found;
                QCOMPARE(v, value);
            }
        }
        QCOMPARE(found, 1);
    }

    // The rows above look only for expected names and would pass over an additional option; the
    // total catches it. Adding or removing a creation option means changing this number along with
    // the expected table.
    void creationOptionsHaveNoExtras() { QCOMPARE(mpvCreationOptions().size(), 34); }
};

// A core application is enough, so this test runs without a display.
QTEST_GUILESS_MAIN(TestMpvRules)
#include "tst_mpvrules.moc"
