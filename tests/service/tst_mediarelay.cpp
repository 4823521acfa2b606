// The media relay over real loopback HTTP: 127.0.0.1 plays the service, 127.0.0.2 another host.
// Who may talk to it and under which prefix, what it passes through (ranges, statuses), where
// the token goes on every hop, how it rewrites playlists, and how it fails.
#include "HttpFixture.h"
#include "RawHttp.h"
#include "service/Api.h"
#include "service/MediaRelay.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "ServiceTestSupport.h"
#include "TestSession.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// initTestCase signs in with this token, and the header-caching test signs in with it again. Any
// Authorization header the servers record can therefore be compared with one fixed value.
const QString kToken = QStringLiteral("relay-test-token-7f3a");
// Built from kToken so the two cannot drift apart. checkTokenConfined compares the whole header
// value, scheme and space included.
const QByteArray kBearer = "Bearer " + kToken.toLatin1();

// A file that cannot be opened reads as empty instead of failing, so callers compare the result
// with what was actually served.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test gets two fresh servers offering the same media folder, a fresh relay and a fresh owner
// object, while the signed-in session is shared by the whole run. A test turns a target on one of
// the servers into a relay address, fetches it raw, then checks both the answer and the requests
// the servers recorded. The second half matters as much as the first: it shows whether a refusal
// happened before the upstream was contacted and which hop carried the token. A test that changes
// the session has to restore it, because init() does not sign in again.
class TestMediaRelay : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> m_session;
    // The folder comes from a compile-time definition and must be filled by the relay_media
    // fixture before the run.
    QString m_media;
    std::unique_ptr<HttpFixture> m_service; // 127.0.0.1
    std::unique_ptr<HttpFixture> m_other;   // 127.0.0.2
    // Tests that need their own limits or header source replace this relay, since both are
    // constructor arguments.
    std::unique_ptr<MediaRelay> m_relay;
    // Stands in for an engine. The relay ties a prefix to this object, and destroying the object
    // ends the prefix.
    std::unique_ptr<QObject> m_owner;

    // Calls made while the same owner lives share one prefix; budgetsConnectionsPerPrefix relies
    // on this to fill that prefix's budget. The first call also starts the relay, so its port is
    // to be read only afterwards.
    QUrl via(const QUrl &target) { return m_relay->address(m_owner.get(), target); }

    // Holds only while every service request so far was made signed in, so call it before a
    // sign-out. A failed check returns from this helper and not from the test. A server with no
    // requests passes, so callers that need traffic must also check counts or statuses.
    void checkTokenConfined()
    {
        for (const RecordedRequest &r : m_other->requests()) {
            QVERIFY2(!r.hasHeader("Authorization"), qPrintable(r.path));
        }
        for (const RecordedRequest &r : m_service->requests()) {
            QCOMPARE(r.header("Authorization"), kBearer);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_session = std::make_unique<TestSession>();
        QVERIFY(m_session->isValid());
        m_media = QStringLiteral(QUILLAR_RELAY_MEDIA);
        // Stops the run here with a hint, rather than letting each test fail later on an absent
        // clip.
        QVERIFY2(QFile::exists(m_media + "/clip.mkv"), "run the relay_media fixture");
        QVERIFY(TestSession::signIn(QJsonObject{{"token", kToken}}));
    }

    // Runs before every data row as well as every plain test, so recorded requests and live
    // prefixes start from zero and the counts in the tests can be exact.
    void init()
    {
        m_service = std::make_unique<HttpFixture>(QStringLiteral("127.0.0.1"));
        m_service->serveFolder(m_media);
        m_other = std::make_unique<HttpFixture>(QStringLiteral("127.0.0.2"));
        m_other->serveFolder(m_media);
        // The origin decides which host gets the token, so it has to be taken again from the
        // server just created.
        ServiceConfig::setOrigin(m_service->url(QString()).adjusted(QUrl::StripTrailingSlash));
        m_relay = std::make_unique<MediaRelay>();
        m_owner = std::make_unique<QObject>();
    }

    // The owner goes while the relay still exists to drop its prefix, and the relay goes before
    // the servers it fetches from.
    void cleanup()
    {
        m_owner.reset();
        m_relay.reset();
        m_service.reset();
        m_other.reset();
    }

    // A prefix works from the moment it is handed out until its owner dies or it is removed, and
    // ending one leaves the others working.
    void answersOnlyLivePrefixes()
    {
        const QUrl target = m_other->url("key.bin");
        const QUrl address = via(target);
        QCOMPARE(address.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(address.port(), int(m_relay->port()));
        QCOMPARE(MediaRelay::targetOf(address), target);
        QCOMPARE(rawFetch(address).status, 200);

        // Another prefix of the same length, never handed out.
        QUrl guessed = address;
        // The path starts with a slash, so section 0 is empty and section 1 is the prefix.
        const QString prefix = address.path().section('/', 1, 1);
        // Keeping the length means the relay can only refuse this by not knowing the prefix, not
        // by its shape.
        guessed.setPath(address.path().replace(prefix, QString(prefix.size(), 'A')));
        QCOMPARE(rawFetch(guessed).status, 404);

        // The owner goes (its engine is released): its prefix is forgotten.
        QCOMPARE(m_relay->livePrefixes(), 1);
        m_owner.reset();
        QCOMPARE(m_relay->livePrefixes(), 0);
        QCOMPARE(rawFetch(address).status, 404);
        // Only the first fetch reached the other host; both 404 answers came from the relay
        // itself.
        QCOMPARE(m_other->requests().size(), 1);

        // Explicit prefixes: unguessable, distinct, forgotten on request.
        const QString a = m_relay->addPrefix();
        const QString b = m_relay->addPrefix();
        // 16 random bytes need 128 / 6 = 21.3 base64 digits, so 22 once the padding is left off.
        QCOMPARE(a.size(), 22); // 128 random bits in base64url
        QVERIFY(a != b);
        QCOMPARE(rawFetch(m_relay->address(a, target)).status, 200);
        m_relay->removePrefix(a);
        QCOMPARE(rawFetch(m_relay->address(a, target)).status, 404);
        QCOMPARE(rawFetch(m_relay->address(b, target)).status, 200);
    }

    void leavesOtherAddressesAlone()
    {
        const QUrl file = QUrl::fromLocalFile(m_media + "/clip.mkv");
        QCOMPARE(via(file), file);
        // The file address came back unchanged and did not even create a prefix for the owner.
        QCOMPARE(m_relay->livePrefixes(), 0);
        // Too long to carry: a relay address that answers 404, never the original.
        const QUrl longAddress = m_other->url(QString(5000, 'a'));
        // Returning the original here would let the engine go straight to the host, past the
        // relay, so the refusal takes the form of a relay address that leads nowhere.
        const QUrl refused = via(longAddress);
        QCOMPARE(refused.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(rawFetch(refused).status, 404);
        QVERIFY(m_other->requests().isEmpty());
    }

    // Qt Test calls this before init(), when neither relay nor servers exist, so the cells hold
    // placeholders that the test fills in: %p is the path of an issued address, %x its prefix and
    // %1 the relay's port. An empty cell marks a part the row does not vary.
    void refusesForeignRequests_data()
    {
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("omitHost");
        QTest::addColumn<QByteArray>("extraHeader");
        QTest::addColumn<int>("status");
        // The port is right and only the name differs: the relay wants its literal address, not a
        // name that resolves to it.
        QTest::newRow("Host named localhost")
            << QByteArray() << QByteArray("localhost:%1") << false << QByteArray() << 403;
        QTest::newRow("Host of another site")
            << QByteArray() << QByteArray("attacker.example") << false << QByteArray() << 403;
        QTest::newRow("Host without port")
            << QByteArray() << QByteArray("127.0.0.1") << false << QByteArray() << 403;
        QTest::newRow("no Host") << QByteArray() << QByteArray() << true << QByteArray() << 403;
        QTest::newRow("two Host headers")
            << QByteArray() << QByteArray() << false << QByteArray("Host: evil") << 403;
        // The path is an issued one, so the method alone earns the 405.
        QTest::newRow("POST") << QByteArray("POST %p HTTP/1.1") << QByteArray() << false
                              << QByteArray() << 405;
        QTest::newRow("absolute-form target") << QByteArray("GET http://127.0.0.2/ HTTP/1.1")
                                              << QByteArray() << false << QByteArray() << 400;
        QTest::newRow("not HTTP") << QByteArray("HELLO") << QByteArray() << false << QByteArray()
                                  << 400;
        QTest::newRow("Origin of another site")
            << QByteArray() << QByteArray() << false
            << QByteArray("Origin: https://attacker.example") << 403;
        QTest::newRow("Origin null")
            << QByteArray() << QByteArray() << false << QByteArray("Origin: null") << 403;
        // The host matches and the port does not, which shows that the whole origin is compared.
        QTest::newRow("Origin of another loopback port")
            << QByteArray() << QByteArray() << false << QByteArray("Origin: http://127.0.0.1:1")
            << 403;
        QTest::newRow("Sec-Fetch-Site cross-site")
            << QByteArray() << QByteArray() << false << QByteArray("Sec-Fetch-Site: cross-site")
            << 403;
        // Same-site is still refused; servesSameSiteRequests shows that none and same-origin are
        // accepted.
        QTest::newRow("Sec-Fetch-Site same-site") << QByteArray() << QByteArray() << false
                                                  << QByteArray("Sec-Fetch-Site: same-site") << 403;
        // The literal holds a real carriage return. The request has to be refused as malformed,
        // since passing the value on could turn its tail into a header of its own.
        QTest::newRow("a carriage return inside a header")
            << QByteArray() << QByteArray() << false << QByteArray("Range: bytes=0-\rX-Evil: 1")
            << 400;
        // The prefix is live in this row and the next, so the 404 is about the rest of the path.
        QTest::newRow("address not base64") << QByteArray("GET /%x/u/!!!/x HTTP/1.1")
                                            << QByteArray() << false << QByteArray() << 404;
        QTest::newRow("address of a local file")
            << QByteArray(
                   "GET /%x/u/" +
                   QByteArray("file:///etc/passwd")
                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
                   "/passwd HTTP/1.1")
            << QByteArray() << false << QByteArray() << 404;
    }

    // Sends one altered request for an address that is otherwise valid, then checks the status and
    // that the other host heard nothing.
    void refusesForeignRequests()
    {
        QFETCH(QByteArray, requestLine);
        QFETCH(QByteArray, host);
        QFETCH(bool, omitHost);
        QFETCH(QByteArray, extraHeader);
        QFETCH(int, status);
        // Must come first: the prefix and port that replace the placeholders exist only once an
        // address has been issued.
        const QUrl address = via(m_other->url("key.bin"));
        const QByteArray prefix = address.path().section('/', 1, 1).toLatin1();
        RawRequest request;
        request.requestLine = requestLine;
        request.requestLine.replace("%p", address.path().toLatin1()).replace("%x", prefix);
        request.host = host;
        request.host.replace("%1", QByteArray::number(m_relay->port()));
        request.omitHost = omitHost;
        extraHeader.replace("\\r", "\r");
        if (!extraHeader.isEmpty()) {
            const qsizetype colon = extraHeader.indexOf(':');
            request.headers.append({extraHeader.left(colon), extraHeader.mid(colon + 1).trimmed()});
        }
        const RawAnswer answer = rawFetch(address, request);
        QCOMPARE(answer.status, status);
        QVERIFY(m_other->requests().isEmpty());
    }

    // The relay's own page, or no page at all, may ask.
    void servesSameSiteRequests_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("own Origin") << QByteArray("Origin: http://127.0.0.1:%1");
        QTest::newRow("Sec-Fetch-Site none") << QByteArray("Sec-Fetch-Site: none");
        QTest::newRow("Sec-Fetch-Site same-origin") << QByteArray("Sec-Fetch-Site: same-origin");
    }
    void servesSameSiteRequests()
    {
        QFETCH(QByteArray, header);
        const QUrl address = via(m_other->url("key.bin")); // starts the relay: its port is known
        header.replace("%1", QByteArray::number(m_relay->port()));
        RawRequest request;
        const qsizetype colon = header.indexOf(':');
        request.headers.append({header.left(colon), header.mid(colon + 1).trimmed()});
        QCOMPARE(rawFetch(address, request).status, 200);
        QCOMPARE(m_other->requests().size(), 1);
    }

    // Holding a live prefix is not enough: only the addresses the relay issued under it are
    // served, each target signed with that prefix's own key. The service's API, which would
    // get the token added, is out of reach; so is any other address.
    void servesOnlyIssuedAddresses_data()
    {
        QTest::addColumn<QString>("forged"); // "api", "other host", "other prefix's", "unsigned"
        QTest::newRow("the service's API") << "api";
        QTest::newRow("another address on another host") << "other host";
        QTest::newRow("signed under another prefix") << "other prefix's";
        QTest::newRow("issued address with its signature cut") << "unsigned";
        QTest::newRow("issued signature on another target") << "swapped";
    }
    // Takes an issued address apart, exchanges its target, its signature or both, and puts it
    // together again under the same live prefix.
    void servesOnlyIssuedAddresses()
    {
        QFETCH(QString, forged);
        const QUrl issued = via(m_other->url("key.bin"));
        // Shows that the untouched address works, so the 404 below can only come from the part
        // that was changed.
        QCOMPARE(rawFetch(issued).status, 200);
        const QStringList parts = issued.path().split('/');
        // "", prefix, "u", target, signature, name
        QCOMPARE(parts.size(), 6);
        // Encodes a target the way relay addresses carry it, so that a forged address is well
        // formed and fails on its signature.
        const auto b64 = [](const QUrl &u) {
            return QString::fromLatin1(u.toEncoded().toBase64(QByteArray::Base64UrlEncoding |
                                                              QByteArray::OmitTrailingEquals));
        };
        QStringList made = parts;
        if (forged == "api") {
            // The signature stays that of key.bin and so does not match the new target.
            made[3] = b64(m_service->url("api/v1/auth/me"));
        } else if (forged == "other host" || forged == "swapped") {
            made[3] = b64(m_other->url("clip.mkv"));
        } else if (forged == "other prefix's") {
            const QString other = m_relay->addPrefix();
            const QStringList foreign =
                m_relay->address(other, m_service->url("api/v1/auth/me")).path().split('/');
            // Target and signature are taken as a pair that is valid under the other prefix. Part
            // 1 still names the first prefix, whose key is different.
            made[3] = foreign[3];
            made[4] = foreign[4];
        } else {
            // Empties the part but keeps its slash, so the path still has six parts.
            made[4] = QString();
        }
        QUrl address = issued;
        address.setPath(made.join('/'));
        QCOMPARE(rawFetch(address).status, 404);
        QVERIFY(m_service->requests().isEmpty());
        QCOMPARE(m_other->requests().size(), 1); // the issued address only
    }

    // The from and length cells give the slice of the file to expect. Range ends are inclusive, so
    // bytes=100-199 is 100 bytes from offset 100.
    void passesRangesThrough_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("length"); // -1: to the end
        QTest::newRow("whole file") << QByteArray() << 200 << qint64(0) << qint64(-1);
        QTest::newRow("closed range")
            << QByteArray("bytes=100-199") << 206 << qint64(100) << qint64(100);
        QTest::newRow("open range (a seek)")
            << QByteArray("bytes=300000-") << 206 << qint64(300000) << qint64(-1);
    }

    void passesRangesThrough()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, from);
        QFETCH(qint64, length);
        const QByteArray file = fileBytes(m_media + "/clip.mkv");
        // A length of -1 makes mid() run to the end, which covers both the whole file and the open
        // range.
        const QByteArray expected = file.mid(from, length);
        RawRequest request;
        if (!range.isEmpty()) {
            request.headers.append({QByteArray("Range"), range});
        }
        const RawAnswer answer = rawFetch(via(m_other->url("clip.mkv")), request);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.header("Content-Length").toLongLong(), expected.size());
        QCOMPARE(answer.header("Content-Type"), QByteArray("video/x-matroska"));
        QVERIFY(answer.body == expected);
        if (status == 206) {
            // For the closed range this is 100 to 100 + 100 - 1 = 199, followed by the size of the
            // whole file and not of the slice.
            QCOMPARE(answer.header("Content-Range"),
                     "bytes " + QByteArray::number(from) + '-' +
                         QByteArray::number(from + expected.size() - 1) + '/' +
                         QByteArray::number(file.size()));
        }
        QCOMPARE(m_other->requests().size(), 1);
        // For the row without a range this also shows that the relay does not add one of its own.
        QCOMPARE(m_other->requests().first().header("Range"), range);
        QVERIFY(!m_other->requests().first().hasHeader("Authorization"));
    }

    // The relay follows redirects itself, so the client sees only the final 200. The token must
    // appear on hops 1 and 3, disappear on 2 and 4, and not be carried along from one hop to the
    // next.
    void decidesTheTokenOnEveryHop()
    {
        // service -> other host -> service -> file on the other host
        m_service->redirect("start", m_other->url("bounce"), 302);
        m_other->redirect("bounce", m_service->url("again"), 307);
        m_service->redirect("again", m_other->url("key.bin"), 301);
        const RawAnswer answer = rawFetch(via(m_service->url("start")));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, fileBytes(m_media + "/key.bin"));
        // Two requests on each server prove that all four hops were made, so the token check below
        // has something to look at.
        QCOMPARE(m_service->requests().size(), 2);
        QCOMPARE(m_other->requests().size(), 2);
        checkTokenConfined();
    }

    // The count goes to 1 for the service, stays there for the second fetch, then goes to 2 for
    // the other host, 3 after signing out, 4 after signing in and 5 after forgetHeaders(). The
    // same relay is used throughout, so a session change has to take effect without a new engine
    // or prefix.
    void asksForHeadersOncePerOriginUntilTheSessionChanges()
    {
        int asked = 0;
        // Wraps the real rule in a counter, so the headers sent are the usual ones and only the
        // number of questions is observed.
        m_relay = std::make_unique<MediaRelay>([&asked](const QUrl &url) {
            ++asked;
            return Api::mediaHeaders(url);
        });
        QCOMPARE(rawFetch(via(m_service->url("key.bin"))).status, 200);
        QCOMPARE(rawFetch(via(m_service->url("key.bin"))).status, 200);
        QCOMPARE(rawFetch(via(m_other->url("key.bin"))).status, 200);
        QCOMPARE(asked, 2); // the service's origin and the other host's
        checkTokenConfined();

        // Signed out: the token is no longer sent, without waiting for the engine to go.
        TestSession::signOut();
        QCOMPARE(rawFetch(via(m_service->url("key.bin"))).status, 200);
        QCOMPARE(asked, 3);
        QVERIFY(!m_service->requests().last().hasHeader("Authorization"));

        // Signed in again: the new token goes out from the next request on.
        QVERIFY(TestSession::signIn(QJsonObject{{"token", kToken}}));
        QCOMPARE(rawFetch(via(m_service->url("key.bin"))).status, 200);
        QCOMPARE(asked, 4);
        QCOMPARE(m_service->requests().last().header("Authorization"), kBearer);

        // Told to forget: asked again.
        m_relay->forgetHeaders();
        QCOMPARE(rawFetch(via(m_other->url("key.bin"))).status, 200);
        QCOMPARE(asked, 5);
        // checkTokenConfined would fail here, because the service has by now a request made while
        // signed out.
        for (const RecordedRequest &r : m_other->requests()) {
            QVERIFY(!r.hasHeader("Authorization"));
        }
    }

    void refusesBadRedirects_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("to a local file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("to another scheme") << QStringLiteral("ftp://127.0.0.2/x");
        QTest::newRow("in a loop") << QStringLiteral("loop");
    }

    void refusesBadRedirects()
    {
        QFETCH(QString, location);
        // The looping row needs the service's own address, which is not known when the rows are
        // built, so the word "loop" stands for it.
        m_service->redirect("loop", location == QLatin1String("loop") ? m_service->url("loop")
                                                                      : QUrl(location));
        const RawAnswer answer = rawFetch(via(m_service->url("loop")));
        QCOMPARE(answer.status, 502);
        // The first request plus one for each redirect followed is the most a loop may cost.
        QVERIFY(m_service->requests().size() <= MediaRelay::Limits{}.maxRedirects + 1);
    }

    // A status the upstream gave is passed on as it is, while a host that cannot be reached
    // becomes the relay's own 502.
    void passesUpstreamFailuresOn()
    {
        QCOMPARE(rawFetch(via(m_other->url("missing.ts"))).status, 404);
        const QUrl closed = m_other->url("clip.mkv");
        m_other->stop();
        QCOMPARE(rawFetch(via(closed)).status, 502);
    }

    void rewritesPlaylists()
    {
        m_service->serve("master.m3u8",
                         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n" +
                             m_other->url("fmp4.m3u8").toEncoded() +
                             "\n#EXT-X-STREAM-INF:BANDWIDTH=50000\nlocal/enc.m3u8\n",
                         "application/vnd.apple.mpegurl");
        // Served as text/plain under a name without extension: recognised by its first bytes.
        m_other->serve("plain", fileBytes(m_media + "/enc.m3u8"), "text/plain");

        const RawAnswer master = rawFetch(via(m_service->url("master.m3u8")));
        QCOMPARE(master.status, 200);
        // Rewriting changes the size of the body, so the upstream's length cannot be reused.
        QCOMPARE(master.header("Content-Length").toLongLong(), master.body.size());
        const QList<QByteArray> lines = master.body.split('\n');
        QCOMPARE(MediaRelay::targetOf(QUrl::fromEncoded(lines.value(2))),
                 m_other->url("fmp4.m3u8"));
        QCOMPARE(MediaRelay::targetOf(QUrl::fromEncoded(lines.value(4))),
                 m_service->url("local/enc.m3u8"));

        // Following a rewritten address comes back through the relay, with the same prefix.
        const RawAnswer variant = rawFetch(QUrl::fromEncoded(lines.value(2)));
        QCOMPARE(variant.status, 200);
        // The address sits in an attribute of a tag and not on a line of its own, and has to be
        // rewritten as well.
        QVERIFY(variant.body.contains(
            "#EXT-X-MAP:URI=\"http://127.0.0.1:" + QByteArray::number(m_relay->port()) + '/'));
        // Each line that is neither blank nor a tag is a segment address. It must lead back to the
        // other host, where the variant came from, and not to the service.
        for (const QByteArray &line : variant.body.split('\n')) {
            if (!line.isEmpty() && !line.startsWith('#')) {
                QVERIFY(MediaRelay::targetOf(QUrl::fromEncoded(line))
                            .toString()
                            .startsWith(m_other->url("seg-").toString()));
            }
        }

        const RawAnswer sniffed = rawFetch(via(m_other->url("plain")));
        QCOMPARE(sniffed.status, 200);
        QVERIFY(sniffed.body.contains("#EXT-X-KEY:METHOD=AES-128,URI=\"http://127.0.0.1:"));
        // Looked for at the start of a line, because a rewritten address still ends with the
        // file's name.
        QVERIFY(!sniffed.body.contains("\nenc-000.ts"));
        checkTokenConfined();
    }

    // A byte range of the original would not fit the rewritten text, and part of a playlist cannot
    // be rewritten reliably. The relay therefore drops the range on the way up and answers 200
    // instead of 206.
    void servesAPlaylistWholeWhateverRangeWasAsked()
    {
        RawRequest request;
        request.headers.append({QByteArray("Range"), QByteArray("bytes=0-")});
        const RawAnswer answer = rawFetch(via(m_other->url("enc.m3u8")), request);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.startsWith("#EXTM3U\n"));
        QVERIFY(!m_other->requests().value(0).hasHeader("Range"));
    }

    void refusesHostilePlaylists_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::newRow("local file segment")
            << QByteArray("#EXTM3U\n#EXTINF:2,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n");
        QTest::newRow("local file key") << QByteArray(
            "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/passwd\"\n#EXTINF:2,\nx.ts\n");
        // Resolved against the playlist's address this is too long for a relay address, and here
        // that fails the whole playlist.
        QTest::newRow("very long address")
            << QByteArray("#EXTM3U\n#EXTINF:2,\n" + QByteArray(6000, 'x') + "\n");
        // 8 + 300000 + 1 = 300009 bytes, above the 200000 the test sets. The newline put in at
        // 1000 breaks the filler into two comment lines.
        QTest::newRow("larger than the limit")
            << QByteArray("#EXTM3U\n" + QByteArray(300000, '#').replace(1000, 1, "\n") + "\n");
    }

    // One bad address refuses the entire playlist with 502, rather than dropping that line and
    // serving the rest.
    void refusesHostilePlaylists()
    {
        QFETCH(QByteArray, playlist);
        // Limits are fixed at construction, so init()'s relay is replaced. The owner stays and
        // gets a prefix in the new one.
        m_relay.reset();
        MediaRelay::Limits limits;
        limits.maxPlaylistBytes = 200000;
        m_relay = std::make_unique<MediaRelay>(&Api::mediaHeaders, limits);
        m_other->serve("bad.m3u8", playlist, "application/x-mpegURL");
        const RawAnswer answer = rawFetch(via(m_other->url("bad.m3u8")));
        QCOMPARE(answer.status, 502);
        // The refusal must not repeat the address it refused.
        QVERIFY(!answer.body.contains("passwd"));
    }

    // Connections that name no live prefix are bounded on their own: beyond the limit the
    // oldest goes, so idle ones never keep a request out; saying nothing for too long ends one
    // with 408.
    void boundsConnectionsWithoutAPrefix()
    {
        m_relay.reset();
        MediaRelay::Limits limits;
        // The two idle sockets fill this. The next connection also counts as unnamed until its
        // request has been read, so it pushes out idle1.
        limits.maxUnnamedConnections = 2;
        // Long enough for idle2 to be still connected after the eviction check, and well below the
        // 5 second waits further down. The steps in between must fit into it.
        limits.requestHeadTimeout = std::chrono::milliseconds(1500);
        m_relay = std::make_unique<MediaRelay>(&Api::mediaHeaders, limits);
        const QUrl address = via(m_other->url("key.bin"));

        QTcpSocket idle1;
        QTcpSocket idle2;
        idle1.connectToHost(QStringLiteral("127.0.0.1"), m_relay->port());
        // Waiting for each connection to be counted before opening the next fixes their age, so
        // idle1 is surely the oldest.
        QTRY_COMPARE(m_relay->openConnections(), 1);
        idle2.connectToHost(QStringLiteral("127.0.0.1"), m_relay->port());
        QTRY_COMPARE(m_relay->openConnections(), 2);
        // A third connection with a request: the oldest idle one makes room for it.
        QCOMPARE(rawFetch(address, {}, 5000).status, 200);
        QTRY_COMPARE(idle1.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(idle2.state(), QAbstractSocket::ConnectedState);

        // Saying nothing for too long ends a connection with 408, which frees its place.
        QByteArray said;
        // The macro evaluates this again and again, and readAll() empties the socket each time, so
        // the pieces are gathered in said.
        QTRY_VERIFY_WITH_TIMEOUT((said += idle2.readAll()).startsWith("HTTP/1.1 408"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->openConnections(), 0, 5000);
        QCOMPARE(rawFetch(address).status, 200);
    }

    // Each prefix (each engine) has a budget of connections of its own: a full one refuses
    // with 503 and leaves the others' alone.
    void budgetsConnectionsPerPrefix()
    {
        m_relay.reset();
        MediaRelay::Limits limits;
        limits.maxConnectionsPerPrefix = 2;
        m_relay = std::make_unique<MediaRelay>(&Api::mediaHeaders, limits);
        // Sending 1000 bytes and then nothing keeps both transfers unfinished, so they go on
        // holding their places.
        m_other->stallAfter("stall.mkv", "clip.mkv", 1000);
        const QUrl stalled = via(m_other->url("stall.mkv"));
        const QString port = QString::number(m_relay->port());

        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 2; ++i) {
            auto client = std::make_unique<QTcpSocket>();
            client->connectToHost(QStringLiteral("127.0.0.1"), m_relay->port());
            QVERIFY(client->waitForConnected(5000));
            client->write("GET " + stalled.path().toLatin1() +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + port.toLatin1() + "\r\n\r\n");
            held.push_back(std::move(client));
        }
        // Once both requests have reached the upstream, both connections have named their prefix
        // and count against its budget. Without this wait the third could arrive before the budget
        // is full.
        QTRY_COMPARE(m_other->requests().size(), 2);
        // Same owner, so same prefix: this is the third connection where two are allowed.
        QCOMPARE(rawFetch(via(m_other->url("key.bin")), {}, 5000).status, 503);

        // A different owner gets a prefix, and so a budget, of its own.
        QObject second;
        QCOMPARE(rawFetch(m_relay->address(&second, m_other->url("key.bin"))).status, 200);

        // A place freed is a place again.
        held.front()->abort();
        // The one left is the second stalled transfer. The relay has to notice the abort before
        // the place can be used again.
        QTRY_COMPARE(m_relay->openConnections(), 1);
        QCOMPARE(rawFetch(via(m_other->url("key.bin"))).status, 200);
    }

    // The relay must neither hide a stall nor end it early: the client gets what the upstream
    // sent, then silence, then a broken connection once the upstream breaks.
    void stalledUpstreamStallsTheClient()
    {
        m_other->stallAfter("stall.mkv", "clip.mkv", 100000);
        const QUrl address = via(m_other->url("stall.mkv"));
        QTcpSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), m_relay->port());
        QVERIFY(client.waitForConnected(5000));
        client.write("GET " + address.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                     QByteArray::number(m_relay->port()) + "\r\n\r\n");
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
        // Parses everything received so far on each try, since the body arrives in pieces.
        QTRY_VERIFY_WITH_TIMEOUT(parseAnswer(received).body.size() >= 100000, 10000);
        const RawAnswer head = parseAnswer(received);
        QCOMPARE(head.status, 200);
        // The full length is announced although only 100000 bytes follow, which is what later lets
        // the client tell a broken transfer from a finished one.
        QCOMPARE(head.header("Content-Length").toLongLong(),
                 fileBytes(m_media + "/clip.mkv").size());

        // Nothing more arrives and the connection stays open: the client sees the stall.
        const qsizetype sofar = received.size();
        QTest::qWait(1500);
        QCOMPARE(received.size(), sofar);
        QCOMPARE(client.state(), QAbstractSocket::ConnectedState);

        // The upstream connection breaks: the client's does too, short of the announced length.
        m_other->stop();
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
        // Fewer bytes than announced tells an HTTP client that the transfer was cut off, so it can
        // resume instead of taking this for the end of the file.
        QVERIFY(parseAnswer(received).body.size() < head.header("Content-Length").toLongLong());
    }
};

// Provides the event loop that the sockets, servers and QTRY macros need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestMediaRelay)
#include "tst_mediarelay.moc"
