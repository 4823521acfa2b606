// A live channel of the local service played by real libmpv through the media relay, across
// several wraps of a short loop (four 1-s segments): the position keeps rising, the picture
// keeps changing and the engine reports no error. The service runs here with a loop of its own,
// so three wraps take seconds, not minutes.
#include "mpv/MpvEngine.h"
#include "mpv/MpvVideoItem.h"
#include "PlaybackTestSupport.h"
#include "service/MediaRelay.h"
#include "service/ServiceConfig.h"
#include "TestSession.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;

namespace {

constexpr int kWait = 30000;
constexpr int kLoopSeconds = 4; // four segments of one second
constexpr int kWraps = 3;

const char *const kScene = R"(
import QtQuick
import Quillar

Rectangle {
    color: "black"
    width: 320
    height: 180
    property alias engine: video.engine
    MpvVideo {
        id: video
        anchors.fill: parent
    }
}
)";

// The display as the X server has it. The event loop keeps running meanwhile: the picture is
// drawn on this thread, and a blocked draw would hold the engine's video back.
QImage screen()
{
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!QTest::qWaitFor([&import] { return import.state() == QProcess::NotRunning; }, kWait))
        return {};
    return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

} // namespace

class TestLiveWraps : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    QProcess m_server;
    QString m_origin;
    QString m_token;
    std::unique_ptr<TestSession> m_session;
    std::vector<QCoro::Task<>> m_tasks;

    // Four 1-s segments of a moving test picture with sound, made as the service's own loop is
    // (the sound one encoder frame short, so that with the encoder's own frame it lasts 4 s).
    bool makeLoop()
    {
        const QString live = m_data.filePath(QStringLiteral("media/live"));
        if (!QDir().mkpath(live))
            return false;
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(live);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-hide_banner",
                      "-loglevel",
                      "error",
                      "-f",
                      "lavfi",
                      "-i",
                      "testsrc2=size=320x180:rate=25:duration=4",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=520:sample_rate=32000,atrim=end_sample=126976",
                      "-map",
                      "0:v",
                      "-map",
                      "1:a",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "ultrafast",
                      "-g",
                      "25",
                      "-keyint_min",
                      "25",
                      "-sc_threshold",
                      "0",
                      "-pix_fmt",
                      "yuv420p",
                      "-force_key_frames",
                      "expr:gte(t,n_forced*1)",
                      "-c:a",
                      "aac",
                      "-b:a",
                      "32k",
                      "-ac",
                      "1",
                      "-f",
                      "hls",
                      "-hls_time",
                      "1",
                      "-hls_list_size",
                      "0",
                      "-hls_segment_type",
                      "mpegts",
                      "-hls_segment_filename",
                      "seg-%03d.ts",
                      "loop.m3u8"});
        if (!ffmpeg.waitForFinished(kWait) || ffmpeg.exitCode() != 0)
            return false;
        QFile complete(live + QStringLiteral("/.seamless"));
        return QFile::exists(live + QStringLiteral("/seg-003.ts")) &&
               !QFile::exists(live + QStringLiteral("/seg-004.ts")) &&
               complete.open(QIODevice::WriteOnly);
    }

    bool startServer()
    {
        m_server.setProgram(QStringLiteral(QUILLAR_SERVER_BINARY));
        m_server.setArguments({"--port", "0", "--data-dir", m_data.path(), "--no-media",
                               "--live-segment-seconds", "1"});
        m_server.start();
        static const QRegularExpression line(QStringLiteral("http://127\\.0\\.0\\.1:\\d+"));
        QByteArray out;
        return QTest::qWaitFor(
                   [&] {
                       out += m_server.readAllStandardOutput();
                       const auto m = line.match(QString::fromLatin1(out));
                       if (m.hasMatch())
                           m_origin = m.captured();
                       return m.hasMatch() || m_server.state() == QProcess::NotRunning;
                   },
                   kWait) &&
               !m_origin.isEmpty();
    }

    // A new member of the service (a country code gives the membership media needs).
    QString registerMember()
    {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(m_origin + QStringLiteral("/api/v1/auth/register")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{"name", "Wraps"},
                               {"email", "wraps@quillar.test"},
                               {"password", "wraps-password-1"},
                               {"country_code", "GB"}};
        QNetworkReply *reply = nam.post(request, QJsonDocument(body).toJson());
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kWait))
            return {};
        const auto answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer.value(QStringLiteral("token")).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        MpvEngine::initialiseLibrary();
        QVERIFY(m_data.isValid());
        QVERIFY2(makeLoop(), "ffmpeg could not make the live loop");
        QVERIFY2(startServer(), "the local service did not start");
        m_token = registerMember();
        QVERIFY(!m_token.isEmpty());
        m_session = std::make_unique<TestSession>();
        QVERIFY(m_session->isValid());
        QVERIFY(TestSession::signIn(QJsonObject{{"token", m_token}}));
        ServiceConfig::setOrigin(QUrl(m_origin));
    }

    void cleanupTestCase()
    {
        m_server.terminate();
        m_server.waitForFinished(kWait);
    }

    void positionAndPictureKeepMovingAcrossWraps()
    {
        MediaRelay relay;
        MpvEngine engine(MpvEngineOptions{true}, nullptr);
        engine.setPropertyString("ao", "null");
        QStringList errors;
        connect(&engine, &PlayerEngine::errorOccurred, this,
                [&errors](const QString &text) { errors.append(text); });
        double previous = -1;
        double fall = 0; // the largest step back of the position
        double leap = 0; // the largest step forward (a skipped stretch)
        connect(&engine, &PlayerEngine::positionChanged, this, [&](double position) {
            if (previous > 0) {
                fall = std::max(fall, previous - position);
                leap = std::max(leap, position - previous);
            }
            previous = position;
        });

        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setFlags(Qt::FramelessWindowHint);
        view.setPosition(0, 0);
        view.resize(320, 180);
        QQmlComponent component(view.engine());
        component.setData(kScene, QUrl(QStringLiteral("qrc:/tst_live_wraps/Scene.qml")));
        auto *root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setProperty("engine", QVariant::fromValue(static_cast<PlayerEngine *>(&engine)));
        view.setContent(QUrl(), nullptr, root);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QUrl channel(m_origin + QStringLiteral("/media/live/2001/index.m3u8"));
        auto opened = track(engine.open(relay.address(&engine, channel)), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(opened->done, kWait);
        QVERIFY2(opened->error.isEmpty(), qPrintable(opened->error));
        QTRY_VERIFY_WITH_TIMEOUT(engine.position() > 0, kWait);
        // While it opens, libmpv reports the hardware decoders it tried and could not use; the
        // player screen drops such lines once playback moves on. From here on none may come.
        errors.clear();

        // Through three wraps and a bit, with a look at the picture each second.
        const double start = engine.position();
        const QRect area(view.geometry());
        QImage last = screen().copy(area);
        int changes = 0;
        int looks = 0;
        QElapsedTimer played;
        played.start();
        while (engine.position() < start + kWraps * kLoopSeconds + 1 &&
               played.elapsed() < 4 * kWraps * kLoopSeconds * 1000) {
            QTest::qWait(1000);
            const QImage now = screen().copy(area);
            ++looks;
            if (!now.isNull() && now != last)
                ++changes;
            last = now;
        }
        QVERIFY2(engine.position() >= start + kWraps * kLoopSeconds + 1,
                 qPrintable(QStringLiteral("the position stopped at %1 (from %2)")
                                .arg(engine.position())
                                .arg(start)));
        QVERIFY2(fall < 0.25, qPrintable(QStringLiteral("the position fell back by %1").arg(fall)));
        QVERIFY2(leap < 0.5, qPrintable(QStringLiteral("the position leapt by %1").arg(leap)));
        QVERIFY2(changes >= looks - 1,
                 qPrintable(QStringLiteral("the picture changed %1 times in %2 looks")
                                .arg(changes)
                                .arg(looks)));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        QVERIFY(engine.isPlaying());

        auto released = track(engine.release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
    }
};

QTEST_MAIN(TestLiveWraps)
#include "tst_live_wraps.moc"
