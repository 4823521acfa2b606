// The playlist rewriter of the media relay: every address a playlist names is resolved against
// the playlist's own address and mapped; anything that is not http(s) refuses the playlist.
#include "service/HlsRewrite.h"

#include <QtTest>

using namespace quillar;

namespace {

// Maps an address to "R(<address>)" so the expected texts show what was resolved.
QByteArray mark(const QUrl &target)
{
    // The encoded form shows escaping as well: a quote in a name appears as %22 in the expected
    // texts.
    return "R(" + target.toEncoded() + ")";
}

// Relative addresses replace the last path segment and drop the query: "low/index.m3u8" becomes
// "/path/to/low/index.m3u8" on the same host, without "sig=1".
const QUrl kBase(QStringLiteral("https://cdn.example/path/to/master.m3u8?sig=1"));

} // namespace

// Calls the hls functions directly with a fixed base and a marking map, so no relay, host or
// network takes part.
class TestHlsRewrite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rewrites_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");

        // The comma inside the quoted CODECS value does not end the attribute, and an absolute
        // address keeps its own host, port and query.
        QTest::newRow("master: relative and absolute variants")
            << QByteArray(
                   "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000,CODECS=\"avc1.4d401f,mp4a.40.2\"\n"
                   "low/index.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2000\n"
                   "http://other.example:8080/hi.m3u8?token=x\n")
            << QByteArray(
                   "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000,CODECS=\"avc1.4d401f,mp4a.40.2\"\n"
                   "R(https://cdn.example/path/to/low/index.m3u8)\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=2000\n"
                   "R(http://other.example:8080/hi.m3u8?token=x)\n");
        // CRLF comes out as a plain newline and the blank line survives. "/init.mp4" starts at the
        // root of the host, so "/path/to/" is dropped for it.
        QTest::newRow("media: key, map and segments; CRLF and blank lines")
            << QByteArray("#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x01\r\n"
                          "#EXT-X-MAP:URI=\"/init.mp4\",BYTERANGE=\"100@0\"\r\n\r\n"
                          "#EXTINF:2.0,\r\nseg-1.m4s\r\n#EXT-X-ENDLIST\r\n")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"R(https://cdn.example/path/to/"
                          "key.bin)\",IV=0x01\n#EXT-X-MAP:URI=\"R(https://cdn.example/init.mp4)\","
                          "BYTERANGE=\"100@0\"\n\n#EXTINF:2.0,\nR(https://cdn.example/path/to/"
                          "seg-1.m4s)\n#EXT-X-ENDLIST\n");
        // NAME="en,fr" again has a comma inside quotes, ahead of the URI that must still be found.
        // "//keys.example/k" names its own host and takes just the scheme from the base.
        QTest::newRow("renditions, i-frames, session key; URI not first")
            << QByteArray("#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en,fr\","
                          "URI=\"audio/en.m3u8\"\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"if."
                          "m3u8\"\n#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"//keys.example/k\"\n")
            << QByteArray("#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en,fr\","
                          "URI=\"R(https://cdn.example/path/to/audio/en.m3u8)\"\n"
                          "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"R(https://cdn.example/path/"
                          "to/if.m3u8)\"\n#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"R(https://"
                          "keys.example/k)\"\n");
        // Steps above the root are dropped, so five times "../" still ends at "/etc/passwd" on the
        // same host. From "/path/to/", "../../x/../init.mp4" goes to the root, into x and out
        // again: "/init.mp4".
        QTest::newRow("../ climbs the path, never the host")
            << QByteArray("#EXTM3U\n../../../../../etc/passwd\n#EXT-X-MAP:URI=\"../../x/../init."
                          "mp4\"\n")
            << QByteArray("#EXTM3U\nR(https://cdn.example/etc/passwd)\n#EXT-X-MAP:URI=\"R(https://"
                          "cdn.example/init.mp4)\"\n");
        // The byte-order mark is removed, the spaces around the segment are trimmed and a final
        // newline is added. The file address in the comment stays, since a comment line is not an
        // address to fetch.
        QTest::newRow("comments, unknown tags, byte-order mark, no final newline")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\n# a comment with file:///etc/passwd\n"
                          "#EXT-X-START:TIME-OFFSET=1\n  seg.ts  ")
            << QByteArray("#EXTM3U\n# a comment with file:///etc/passwd\n#EXT-X-START:TIME-"
                          "OFFSET=1\nR(https://cdn.example/path/to/seg.ts)\n");
        QTest::newRow("method none has no URI") << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=NONE\n")
                                                << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=NONE\n");
        // Attributes as the player reads them: a bare value, a key after white space and a
        // quoted value with a backslash escape are all addresses it would follow.
        QTest::newRow("bare URI value, written back quoted")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=key.bin,IV=0x01\n")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"R(https://cdn.example/path/"
                          "to/key.bin)\",IV=0x01\n");
        // The space before the attribute name is kept in the output; just the value changes.
        QTest::newRow("URI after white space")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128, URI=\"key.bin\"\n")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128, URI=\"R(https://cdn.example/path/"
                          "to/key.bin)\"\n");
        // The backslash escapes the quote, so the value runs on to the second real quote. The name
        // is then a"b.mp4, whose quote is written as %22 and cannot end the new attribute early.
        QTest::newRow("escaped quote inside a URI")
            << QByteArray("#EXTM3U\n#EXT-X-MAP:URI=\"a\\\"b.mp4\",BYTERANGE=\"1@0\"\n")
            << QByteArray("#EXTM3U\n#EXT-X-MAP:URI=\"R(https://cdn.example/path/to/a%22b.mp4)\","
                          "BYTERANGE=\"1@0\"\n");
        // The first CR after "seg.ts" ends that line; the following CR LF counts as one more line
        // end, which gives a single blank line.
        QTest::newRow("a bare CR ends a line")
            << QByteArray("#EXTM3U\r#EXTINF:1,\rseg.ts\r\r\n")
            << QByteArray("#EXTM3U\n#EXTINF:1,\nR(https://cdn.example/path/to/seg.ts)\n\n");
    }

    void rewrites()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const hls::RewriteResult result = hls::rewritePlaylist(input, kBase, &mark);
        // Checked before the text, so that an unexpected refusal reports its reason rather than a
        // difference from an empty result.
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.text, expected);
    }

    // The reason column holds a fragment of the error message, so a row fails if the playlist is
    // refused on other grounds than the one it is about.
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("reason");
        const QByteArray longPath(5000, 'a');
        QTest::newRow("file: segment")
            << QByteArray("#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n") << "not http or https";
        // Schemes are compared without regard to case, so capitals make no difference to the
        // refusal.
        QTest::newRow("FILE: in upper case")
            << QByteArray("#EXTM3U\nFILE:///etc/passwd\n") << "not http or https";
        QTest::newRow("file: key")
            << QByteArray(
                   "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///home/u/.ssh/id\"\nseg.ts\n")
            << "not http or https";
        QTest::newRow("data: map")
            << QByteArray("#EXTM3U\n#EXT-X-MAP:URI=\"data:application/octet-stream;base64,AAAA\"\n")
            << "not http or https";
        QTest::newRow("other scheme variant")
            << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nrtmp://host/live\n")
            << "not http or https";
        // The scheme counts as a whole: "crypto+file" is neither http nor https.
        QTest::newRow("crypto+file")
            << QByteArray("#EXTM3U\ncrypto+file:///etc/passwd\n") << "not http or https";
        QTest::newRow("very long relative URI")
            << QByteArray("#EXTM3U\n" + longPath + "\n") << "longer than";
        QTest::newRow("very long URI attribute")
            << QByteArray("#EXTM3U\n#EXT-X-MAP:URI=\"" + longPath + "\"\n") << "longer than";
        // Without a closing quote the end of the address is unknown, so the playlist is refused
        // instead of the rest of the line being taken as the value.
        QTest::newRow("unterminated URI attribute")
            << QByteArray("#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\n") << "closing quote";
        QTest::newRow("empty URI attribute")
            << QByteArray("#EXTM3U\n#EXT-X-MAP:URI=\"\"\n") << "empty address";
        // Addresses the player would find where a reader of "\n"-lines and quoted URI
        // attributes alone would not.
        QTest::newRow("file: after a bare CR")
            << QByteArray("#EXTM3U\n#EXTINF:1,\rfile:///etc/passwd\n") << "not http or https";
        // QByteArrayLiteral takes its size from the literal and so keeps what follows the NUL.
        // QByteArray built from a plain char pointer would stop there, and the row would lose the
        // address it is about.
        QTest::newRow("file: after a NUL byte")
            << QByteArrayLiteral("#EXTM3U\n#EXTINF:1,\0file:///etc/passwd\n")
            << "not http or https";
        QTest::newRow("bare file: URI")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=file:///etc/passwd\n")
            << "not http or https";
        // The quote after AES-128 belongs to a bare value. Read as an opening quote, it would
        // swallow the comma and hide the URI attribute behind it.
        QTest::newRow("stray quote in a bare value hides nothing")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128\",URI=\"file:///etc/passwd\"\n")
            << "not http or https";
        QTest::newRow("file: URI after white space")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,\tURI=\"file:///etc/passwd\"\n")
            << "not http or https";
        QTest::newRow("refused by the map")
            << QByteArray("#EXTM3U\nhttp://refuse.example/x\n") << "relay refused";
    }

    void refuses()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, reason);
        // An empty result is how a map refuses an address. Other addresses go through mark() as in
        // rewrites(), so the one refusing row differs by its host alone.
        const hls::AddressMap map = [](const QUrl &target) {
            return target.host() == QLatin1String("refuse.example") ? QByteArray() : mark(target);
        };
        const hls::RewriteResult result = hls::rewritePlaylist(input, kBase, map);
        QVERIFY(!result.ok);
        // A refusal leaves no partly rewritten text that a caller could pass on by mistake.
        QVERIFY(result.text.isEmpty());
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        QVERIFY(!result.error.contains(QLatin1String("passwd"))); // names no address
    }

    void refusesANonHttpBase_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::newRow("file") << QUrl(QStringLiteral("file:///tmp/x.m3u8"));
        QTest::newRow("no host") << QUrl(QStringLiteral("http:///x.m3u8"));
        QTest::newRow("relative") << QUrl(QStringLiteral("x.m3u8"));
    }

    void refusesANonHttpBase()
    {
        QFETCH(QUrl, base);
        // "seg.ts" is accepted with a proper base, as the rows of rewrites() show, so the base is
        // what gets refused here.
        QVERIFY(!hls::rewritePlaylist("#EXTM3U\nseg.ts\n", base, &mark).ok);
    }

    // There are three outcomes: a playlist, not a playlist, or too few bytes to tell. In the last
    // case mayBecome is true and the caller has to wait for more; once the mark is complete it is
    // false again.
    void recognisesPlaylists_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<bool>("playlist");
        QTest::addColumn<bool>("mayBecome");
        QTest::newRow("plain") << QByteArray("#EXTM3U\n#EXT") << true << false;
        QTest::newRow("bom and spaces") << QByteArray("\xEF\xBB\xBF \r\n#EXTM3U") << true << false;
        QTest::newRow("nothing yet") << QByteArray() << false << true;
        QTest::newRow("part of the mark") << QByteArray("#EXT") << false << true;
        QTest::newRow("part of the bom") << QByteArray("\xEF\xBB") << false << true;
        QTest::newRow("media bytes") << QByteArray("\x1A\x45\xDF\xA3") << false << false;
        QTest::newRow("other text") << QByteArray("#EXTINF") << false << false;
    }

    void recognisesPlaylists()
    {
        QFETCH(QByteArray, start);
        QFETCH(bool, playlist);
        QFETCH(bool, mayBecome);
        QCOMPARE(hls::looksLikePlaylist(start), playlist);
        QCOMPARE(hls::mayBecomePlaylist(start), mayBecome);
    }

    // Types and extensions match in any case, and parameters after the type or a query after the
    // path are ignored. The last extension decides: "a.m3u8.ts" is not a playlist path.
    void recognisesPlaylistTypesAndPaths()
    {
        QVERIFY(hls::isPlaylistContentType("application/vnd.apple.mpegurl"));
        QVERIFY(hls::isPlaylistContentType("Audio/X-MPEGURL; charset=utf-8"));
        QVERIFY(!hls::isPlaylistContentType("video/mp2t"));
        QVERIFY(hls::hasPlaylistPath(QUrl(QStringLiteral("http://h/a/B.M3U8?x=1"))));
        QVERIFY(hls::hasPlaylistPath(QUrl(QStringLiteral("http://h/a.m3u"))));
        QVERIFY(!hls::hasPlaylistPath(QUrl(QStringLiteral("http://h/a.m3u8.ts"))));
    }
};

QTEST_GUILESS_MAIN(TestHlsRewrite)
#include "tst_mediarelay_hls.moc"
