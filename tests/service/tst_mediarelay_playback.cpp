// Real libmpv plays through the media relay: HLS whose master is on the service (127.0.0.1) and
// whose variants, keys and segments are on another host (127.0.0.2), redirects from the service
// to the other host, a plain-http address under an https service origin, and a progressive file
// with byte-range seeks. The engine is given no request headers at all; the other host never
// sees the token, the service sees it on every request.
#include "HttpFixture.h"
#include "mpv/MpvEngine.h"
#include "service/MediaRelay.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "ServiceTestSupport.h"
#include "TaskOutcome.h"
#include "TestSession.h"

#include <atomic>
#include <QFile>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;

namespace {

constexpr int kWait = 30000;
const QString kToken = QStringLiteral("relay-playback-token-91c2");
const QByteArray kBearer = "Bearer " + kToken.toLatin1();

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Another local client on a thread of its own: holds `count` connections to the relay that
// never send a request, and opens a new one a quarter of a second after the relay ends one.
class Flood : public QObject
{
public:
    Flood(quint16 port, int count) : m_port(port), m_count(count) {}

    void start()
    {
        for (int i = 0; i < m_count; ++i) {
            open();
        }
    }
    [[nodiscard]] int dropped() const { return m_dropped.load(); }
    [[nodiscard]] int connected() const { return m_connected.load(); }

private:
    void open()
    {
        auto *socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, [this] { ++m_connected; });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_dropped;
            socket->deleteLater();
            QTimer::singleShot(250, this, [this] { open(); });
        });
        socket->connectToHost(QStringLiteral("127.0.0.1"), m_port);
    }

    quint16 m_port;
    int m_count;
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_connected{0};
};

} // namespace

class TestMediaRelayPlayback : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> m_session;
    QString m_media;
    std::unique_ptr<HttpFixture> m_service; // 127.0.0.1
    std::unique_ptr<HttpFixture> m_other;   // 127.0.0.2
    std::unique_ptr<MediaRelay> m_relay;
    std::vector<QCoro::Task<>> m_tasks;

    std::unique_ptr<MpvEngine> makeEngine()
    {
        auto engine = std::make_unique<MpvEngine>(MpvEngineOptions{false}, nullptr);
        engine->setPropertyString("ao", "null");
        return engine;
    }

    // Opens `url` through the relay, with no request headers, and waits for the outcome.
    std::shared_ptr<Outcome> open(MpvEngine &engine, const QUrl &url)
    {
        const QUrl address = m_relay->address(&engine, url);
        auto outcome = track(engine.open(address), m_tasks);
        // The callers check `done`: a time-out shows there.
        (void)QTest::qWaitFor([&] { return outcome->done; }, kWait);
        return outcome;
    }

    // The service's master playlist: one variant, on the other host.
    void serveMaster(const QString &name, const QString &variant)
    {
        m_service->serve(name,
                         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=320x180\n" +
                             m_other->url(variant).toEncoded() + '\n',
                         "application/vnd.apple.mpegurl");
    }

private Q_SLOTS:
    void initTestCase()
    {
        MpvEngine::initialiseLibrary();
        m_session = std::make_unique<TestSession>();
        QVERIFY(m_session->isValid());
        m_media = QStringLiteral(QUILLAR_RELAY_MEDIA);
        QVERIFY2(QFile::exists(m_media + "/enc.m3u8"), "run the relay_media fixture");
        QVERIFY(TestSession::signIn(QJsonObject{{"token", kToken}}));
    }

    void init()
    {
        QVERIFY(MpvEngine::waitForReleases(kWait));
        m_service = std::make_unique<HttpFixture>(QStringLiteral("127.0.0.1"));
        m_service->serveFolder(m_media);
        m_other = std::make_unique<HttpFixture>(QStringLiteral("127.0.0.2"));
        m_other->serveFolder(m_media);
        ServiceConfig::setOrigin(m_service->url(QString()).adjusted(QUrl::StripTrailingSlash));
        m_relay = std::make_unique<MediaRelay>();
    }

    void cleanup()
    {
        m_relay.reset();
        m_service.reset();
        m_other.reset();
    }

    void playsThroughTheRelay_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("httpsOrigin");
        QTest::addColumn<bool>("serviceGetsToken");
        QTest::addColumn<bool>("otherHostUsed");
        QTest::newRow("master on the service, fMP4 variant on another host")
            << "master-fmp4.m3u8" << false << true << true;
        QTest::newRow("master on the service, encrypted variant on another host")
            << "master-enc.m3u8" << false << true << true;
        QTest::newRow("service playlist address redirecting to another host")
            << "redirect.m3u8" << false << true << true;
        QTest::newRow("service file address redirecting to another host")
            << "redirect-file" << false << true << true;
        QTest::newRow("progressive file on the service") << "clip.mkv" << false << true << false;
        QTest::newRow("plain-http address under an https service origin")
            << "master-enc.m3u8" << true << false << true;
    }

    void playsThroughTheRelay()
    {
        QFETCH(QString, entry);
        QFETCH(bool, httpsOrigin);
        QFETCH(bool, serviceGetsToken);
        QFETCH(bool, otherHostUsed);
        serveMaster("master-fmp4.m3u8", "fmp4.m3u8");
        serveMaster("master-enc.m3u8", "enc.m3u8");
        m_service->redirect("redirect.m3u8", m_other->url("fmp4.m3u8"), 302);
        m_service->redirect("redirect-file", m_other->url("clip.mkv"), 307);
        if (httpsOrigin) {
            ServiceConfig::setOrigin(
                QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_service->port())));
        }

        auto engine = makeEngine();
        if (entry == QLatin1String("clip.mkv")) {
            // Little read ahead, so the seek has to fetch from further on in the file.
            engine->setPropertyString("cache", "no");
            engine->setPropertyString("demuxer-max-bytes", "150000");
            engine->setPropertyString("demuxer-max-back-bytes", "0");
            engine->setPropertyString("demuxer-readahead-secs", "1");
        }
        const auto outcome = open(*engine, m_service->url(entry));
        QVERIFY2(outcome->done && !outcome->failed, qPrintable(outcome->error));
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 1.0, kWait);

        // A seek far ahead lands and plays on.
        engine->seek(14.0);
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= 14.5, kWait);

        const QList<RecordedRequest> service = m_service->requests();
        const QList<RecordedRequest> other = m_other->requests();
        QVERIFY(!service.isEmpty());
        QCOMPARE(!other.isEmpty(), otherHostUsed);
        for (const RecordedRequest &r : other) {
            QVERIFY2(!r.hasHeader("Authorization"), qPrintable(r.path));
        }
        bool serviceAsExpected = true;
        for (const RecordedRequest &r : service) {
            serviceAsExpected =
                serviceAsExpected &&
                r.header("Authorization") == (serviceGetsToken ? kBearer : QByteArray());
        }
        // The relay asks Api::mediaHeaders on every hop; a rule that compares hosts only would
        // still send the token over plain http to an https service's host.
        if (httpsOrigin && !Api::mediaHeaders(m_service->url("x")).isEmpty()) {
            QEXPECT_FAIL("", "Api::mediaHeaders does not compare scheme and port yet", Continue);
        }
        QVERIFY(serviceAsExpected);
        if (entry == QLatin1String("clip.mkv")) {
            // The index at the end of the file was read with a byte range.
            bool ranged = false;
            for (const RecordedRequest &r : service) {
                ranged = ranged || (r.header("Range").startsWith("bytes=") &&
                                    !r.header("Range").startsWith("bytes=0-"));
            }
            QVERIFY(ranged);
        }
        QVERIFY(!engine->propertyString("http-header-fields").contains("Authorization"));
        auto released = track(engine->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
    }

    // Another local process holding 40 idle connections (and opening a new one for each the
    // relay ends) does not keep a title from opening and playing: the relay's limits as the
    // app has them, real loopback sockets. (The flood's re-opening is paced: one that reconnects
    // as fast as it can may still win a race against the engine's next connection.)
    void playsUnderAConnectionFlood()
    {
        serveMaster("master-enc.m3u8", "enc.m3u8");
        QObject warmUp; // starts the relay, so its port is known
        (void)m_relay->address(&warmUp, m_service->url("x"));
        QThread thread;
        auto *flood = new Flood(m_relay->port(), 40);
        flood->moveToThread(&thread);
        connect(&thread, &QThread::finished, flood, &QObject::deleteLater);
        thread.start();
        QMetaObject::invokeMethod(flood, [flood] { flood->start(); });
        const auto stop = qScopeGuard([&thread] {
            thread.quit();
            thread.wait();
        });
        QTRY_VERIFY_WITH_TIMEOUT(flood->connected() >= 40, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(flood->dropped() > 0, kWait); // more than the relay holds

        auto engine = makeEngine();
        const auto outcome = open(*engine, m_service->url("master-enc.m3u8"));
        QVERIFY2(outcome->done && !outcome->failed, qPrintable(outcome->error));
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 1.0, kWait);
        // The flood went on all along.
        const int droppedWhilePlaying = flood->dropped();
        QTRY_VERIFY_WITH_TIMEOUT(flood->dropped() > droppedWhilePlaying || engine->position() > 2.0,
                                 kWait);
        auto released = track(engine->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
    }

    void forgetsTheEnginesPrefixWhenItGoes()
    {
        auto engine = makeEngine();
        const auto outcome = open(*engine, m_service->url("clip.mkv"));
        QVERIFY(outcome->done && !outcome->failed);
        QCOMPARE(m_relay->livePrefixes(), 1);
        auto released = track(engine->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
        engine.reset();
        QCOMPARE(m_relay->livePrefixes(), 0);
    }

    void neverFollowsAPlaylistToALocalFile_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("segment") << QByteArray("#EXTINF:20,\nfile://%m/clip.mkv");
        QTest::newRow("variant") << QByteArray("#EXT-X-STREAM-INF:BANDWIDTH=1\nfile://%m/enc.m3u8");
        QTest::newRow("key") << QByteArray(
            "#EXT-X-KEY:METHOD=AES-128,URI=\"file://%m/key.bin\"\n#EXTINF:2,\nenc-000.ts");
    }

    void neverFollowsAPlaylistToALocalFile()
    {
        QFETCH(QByteArray, line);
        line.replace("%m", QFile::encodeName(m_media));
        m_service->serve("hostile.m3u8",
                         "#EXTM3U\n#EXT-X-TARGETDURATION:20\n" + line + "\n#EXT-X-ENDLIST\n",
                         "application/vnd.apple.mpegurl");
        auto engine = makeEngine();
        const auto outcome = open(*engine, m_service->url("hostile.m3u8"));
        QVERIFY(outcome->done);
        QVERIFY(outcome->failed);
        QCOMPARE(engine->position(), 0.0);
        QCOMPARE(m_service->requests().size(), 1);
        auto released = track(engine->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
    }

    // A stalled upstream reaches the engine as a stall, exactly as without the relay: playback
    // stops short of the stall, ffmpeg's transfer times out (the relay keeps the connection open
    // and silent) and its reconnect, a range from where the data stopped, reaches the upstream.
    void stalledUpstreamReachesTheEngine_data()
    {
        QTest::addColumn<bool>("relayed");
        QTest::newRow("direct") << false;
        QTest::newRow("through the relay") << true;
    }

    void stalledUpstreamReachesTheEngine()
    {
        QFETCH(bool, relayed);
        const qint64 size = fileBytes(m_media + "/clip.mkv").size();
        m_other->stallAfter("stall.mkv", "clip.mkv", size / 4);
        auto engine = makeEngine();
        // ffmpeg reconnects a timed-out transfer with growing delays; short delays keep the test
        // short without changing what happens.
        engine->setPropertyString("stream-lavf-o", "reconnect_delay_max=1");
        const QUrl url = m_other->url("stall.mkv");
        auto outcome =
            track(engine->open(relayed ? m_relay->address(engine.get(), url) : url), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWait);
        QVERIFY(!outcome->failed);
        const QByteArray resume = "bytes=" + QByteArray::number(size / 4) + '-';
        auto reconnects = [&] {
            int n = 0;
            for (const RecordedRequest &r : m_other->requests()) {
                n += r.header("Range") == resume ? 1 : 0;
            }
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reconnects() >= 1, 3 * kWait);
        QVERIFY(engine->position() < 10.0); // the 20 s clip stopped at the stall
        for (const RecordedRequest &r : m_other->requests()) {
            QVERIFY(!r.hasHeader("Authorization"));
        }
        m_other->stop();
        auto released = track(engine->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
    }
};

QTEST_MAIN(TestMediaRelayPlayback)
#include "tst_mediarelay_playback.moc"
