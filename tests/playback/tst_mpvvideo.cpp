// The video item in a real window under Xvfb with Mesa's OpenGL: the surface hand-shake with
// the engine, real frames scaled to fit on black, and release while the surface exists.
#include "mpv/MpvCore.h"
#include "mpv/MpvEngine.h"
#include "mpv/MpvVideoItem.h"
#include "platform/BenchLog.h"
#include "platform/Completion.h"
#include "platform/Timings.h"
#include "PlaybackTestSupport.h"
#include "ScreenPixels.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;

namespace {

constexpr int kWait = 20000;

const char *const kScene = R"(
import QtQuick
import Quillar

Rectangle {
    color: "#a03030" // never seen: the video item covers it with black or the picture
    width: 640
    height: 480
    property alias engine: video.engine
    MpvVideo {
        id: video
        objectName: "video"
        anchors.fill: parent
    }
}
)";

// The same with an opaque item above the video, as the player's controls are.
const char *const kCoveredScene = R"(
import QtQuick
import Quillar

Rectangle {
    color: "#a03030"
    width: 640
    height: 480
    property alias engine: video.engine
    MpvVideo {
        id: video
        objectName: "video"
        anchors.fill: parent
    }
    Rectangle {
        color: "#30c030"
        x: 300
        y: 200
        width: 40
        height: 40
    }
}
)";

// The same video item inside a frame that leaves most of the window to the scene.
const char *const kInsetScene = R"(
import QtQuick
import Quillar

Rectangle {
    color: "#a03030"
    width: 640
    height: 480
    property alias engine: video.engine
    Item {
        objectName: "frame"
        x: 160
        y: 120
        width: 320
        height: 240
        MpvVideo {
            id: video
            objectName: "video"
            anchors.fill: parent
        }
    }
}
)";

bool isBlack(QRgb c)
{
    return qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16;
}

// Share of non-black pixels in a rectangle of the image.
double litShare(const QImage &image, const QRect &rect)
{
    int lit = 0;
    int all = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += 2) {
        for (int x = rect.left(); x <= rect.right(); x += 2) {
            ++all;
            lit += isBlack(image.pixel(x, y)) ? 0 : 1;
        }
    }
    return all ? double(lit) / all : 0;
}

// Share of pixels in a rectangle of the image that have the scene's own colour (#a03030).
double sceneShare(const QImage &image, const QRect &rect)
{
    int same = 0;
    int all = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += 2) {
        for (int x = rect.left(); x <= rect.right(); x += 2) {
            const QRgb c = image.pixel(x, y);
            ++all;
            same +=
                qAbs(qRed(c) - 0xa0) < 8 && qAbs(qGreen(c) - 0x30) < 8 && qAbs(qBlue(c) - 0x30) < 8;
        }
    }
    return all ? double(same) / all : 0;
}

double meanRed(const QImage &image, const QRect &rect)
{
    double sum = 0;
    int all = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            sum += qRed(image.pixel(x, y));
            ++all;
        }
    }
    return all ? sum / all : 0;
}

// The test clip's picture the right way up: its top-left corner holds the dark time-code box,
// its bottom-left corner the red bar.
bool upright(const QImage &image, const QRect &picture)
{
    const int w = picture.width();
    const int h = picture.height();
    const QRect topLeft(picture.x() + w * 3 / 100, picture.y() + h * 4 / 100, w / 5, h / 8);
    const QRect bottomLeft(picture.x() + w * 3 / 100, picture.y() + h * 85 / 100, w / 10, h / 10);
    return meanRed(image, topLeft) < 0.6 * meanRed(image, bottomLeft);
}

} // namespace

class TestMpvVideo : public QObject
{
    Q_OBJECT

    std::vector<QCoro::Task<>> m_tasks;
    std::unique_ptr<QQuickView> m_view;
    QQuickItem *m_root = nullptr;

    void showScene(PlayerEngine *engine, const char *scene = kScene)
    {
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(640, 480);
        QQmlComponent component(m_view->engine());
        component.setData(scene, QUrl(QStringLiteral("qrc:/tst_mpvvideo/Scene.qml")));
        QObject *created = component.create();
        QVERIFY2(created, qPrintable(component.errorString()));
        m_root = qobject_cast<QQuickItem *>(created);
        QVERIFY(m_root);
        m_root->setProperty("engine", QVariant::fromValue(engine));
        m_view->setContent(QUrl(), nullptr, m_root);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    MpvVideoItem *videoItem() const { return m_root->findChild<MpvVideoItem *>("video"); }

private Q_SLOTS:
    void initTestCase()
    {
        MpvEngine::initialiseLibrary();
        QVERIFY(QFile::exists(mediaPath("clip-40s.mkv")));
    }

    void cleanup()
    {
        m_root = nullptr;
        m_view.reset();
        QLoggingCategory::setFilterRules(QString());
    }

    void surfaceAttachesBeforeTheFirstLoad()
    {
        MpvEngine engine(MpvEngineOptions{true}, nullptr);
        engine.setPropertyString("ao", "null");
        QCOMPARE(engine.propertyString("vo"), QByteArray("null"));
        QCOMPARE(engine.propertyString("vid"), QByteArray("no"));
        QVERIFY(!engine.isSurfaceReady());

        // Opening before any surface exists waits for it.
        auto opened = track(engine.open(mediaUrl("clip-40s.mkv")), m_tasks);
        QVERIFY(!opened->done);
        QCOMPARE(engine.propertyString("path"), QByteArray());

        QSignalSpy ready(&engine, &MpvEngine::surfaceReady);
        showScene(&engine, kCoveredScene);
        QCOMPARE(videoItem()->engine(), &engine);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isSurfaceReady(), kWait);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(engine.propertyString("vo"), QByteArray("libmpv"));
        QCOMPARE(engine.propertyString("options/vid"), QByteArray("auto"));
        QCOMPARE(engine.propertyString("hwdec"), QByteArray("auto"));

        QTRY_VERIFY_WITH_TIMEOUT(opened->done, kWait);
        QVERIFY2(!opened->failed, qPrintable(opened->error));
        QTRY_VERIFY_WITH_TIMEOUT(engine.position() > 1.0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(engine.propertyString("vo-configured"), QByteArray("yes"), kWait);

        // A real frame, scaled to fit (640x360 for 16:9 in 640x480) and centred on black.
        QImage frame;
        QTRY_VERIFY_WITH_TIMEOUT((frame = ScreenPixels::read(m_view.get()),
                                  litShare(frame, QRect(40, 80, 560, 320)) > 0.5),
                                 kWait);
        QCOMPARE(frame.size(), QSize(640, 480));
        const QString saved = QStringLiteral(QUILLAR_PLAYBACK_MEDIA "/video-frame.png");
        frame.save(saved);
        QCOMPARE(litShare(frame, QRect(0, 0, 640, 55)), 0.0);   // bar above
        QCOMPARE(litShare(frame, QRect(0, 425, 640, 55)), 0.0); // bar below
        QVERIFY(litShare(frame, QRect(0, 65, 640, 350)) > 0.5); // the picture in between
        QVERIFY(upright(frame, QRect(0, 60, 640, 360)));
        const QRgb above = frame.pixel(320, 220); // the item above the video stays above it
        QVERIFY2(qGreen(above) > 0xb0 && qRed(above) < 0x50 && qBlue(above) < 0x50,
                 qPrintable(QColor(above).name()));

        // Releasing with the surface still shown: the surface lets go, the core is destroyed.
        const int live = MpvEngine::liveCores();
        auto released = track(engine.release(), m_tasks);
        QVERIFY(!released->done);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
        QCOMPARE(MpvEngine::liveCores(), live - 1);
    }

    void softwareDecodingChosenBeforeTheSurfaceIsKept()
    {
        MpvEngine engine(MpvEngineOptions{true}, nullptr);
        engine.setPropertyString("ao", "null");
        auto software = track(engine.setSoftwareDecoding(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(software->done, kWait);
        QVERIFY(!software->failed);
        QTRY_COMPARE_WITH_TIMEOUT(engine.hwdec(), QStringLiteral("no"), kWait);

        showScene(&engine);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isSurfaceReady(), kWait);
        QCOMPARE(engine.propertyString("hwdec"), QByteArray("no"));
        QCOMPARE(engine.propertyString("vo"), QByteArray("libmpv"));
    }

    void engineReplacedOnTheSameItem()
    {
        // With the benchmark's instants on, the first frame of each engine is written once
        // (the zapping benchmark measures every channel by it).
        QLoggingCategory::setFilterRules(QStringLiteral("quillar.bench.info=true"));
        const int frames = bench::count("first video frame");
        auto first = std::make_unique<MpvEngine>(MpvEngineOptions{true}, nullptr);
        first->setPropertyString("ao", "null");
        showScene(first.get());
        QTRY_VERIFY_WITH_TIMEOUT(first->isSurfaceReady(), kWait);
        auto opened = track(first->open(mediaUrl("clip-12s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(opened->done && first->position() > 0.5, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(bench::count("first video frame"), frames + 1, kWait);

        // As the player screen does: release the old engine, then show a new one.
        const int live = MpvEngine::liveCores();
        auto released = track(first->release(), m_tasks);
        auto second = std::make_unique<MpvEngine>(MpvEngineOptions{true}, nullptr);
        second->setPropertyString("ao", "null");
        m_root->setProperty("engine",
                            QVariant::fromValue(static_cast<PlayerEngine *>(second.get())));
        QTRY_VERIFY_WITH_TIMEOUT(second->isSurfaceReady(), kWait);
        auto reopened = track(second->open(mediaUrl("clip-40s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(reopened->done && second->position() > 1.0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
        QCOMPARE(MpvEngine::liveCores(), live);
        QTRY_VERIFY_WITH_TIMEOUT(
            litShare(ScreenPixels::read(m_view.get()), QRect(40, 80, 560, 320)) > 0.5, kWait);
        QCOMPARE(bench::count("first video frame"), frames + 2);

        // The item and window go first, the engine after: nothing waits on anything.
        m_root = nullptr;
        m_view.reset();
        second.reset();
        first.reset();
        QVERIFY(MpvEngine::waitForReleases(kWait));
        QCOMPARE(MpvEngine::liveCores(), live - 1);
    }

    // A source opened at a stored position starts there through the per-file start option: the
    // first picture is already the one at that position (no picture, no position of the
    // beginning first), and playback goes on from it.
    void openedAtAStoredPosition()
    {
        constexpr double kStart = 24.0;
        QLoggingCategory::setFilterRules(QStringLiteral("quillar.bench.info=true"));
        const int frames = bench::count("first video frame");
        MpvEngine engine(MpvEngineOptions{true}, nullptr);
        engine.setPropertyString("ao", "null");
        QList<double> positions;
        connect(&engine, &PlayerEngine::positionChanged, this,
                [&positions](double p) { positions.append(p); });
        showScene(&engine);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isSurfaceReady(), kWait);
        engine.setStartPosition(kStart);
        auto opened = track(engine.open(mediaUrl("clip-40s.mkv")), m_tasks);
        QTRY_COMPARE_WITH_TIMEOUT(bench::count("first video frame"), frames + 1, kWait);
        const double atFirstFrame = engine.position();
        QVERIFY2(qAbs(atFirstFrame - kStart) < 1.0, qPrintable(QString::number(atFirstFrame)));
        QTRY_VERIFY_WITH_TIMEOUT(opened->done, kWait);
        QVERIFY2(!opened->failed, qPrintable(opened->error));
        QTRY_VERIFY_WITH_TIMEOUT(engine.position() > kStart + 1.0, kWait);
        for (double p : std::as_const(positions)) {
            QVERIFY2(p == 0 || p > kStart - 1.0, qPrintable(QString::number(p)));
        }
        QVERIFY(std::any_of(positions.cbegin(), positions.cend(),
                            [](double p) { return p > 0 && p < kStart + 1.0; }));
        QTRY_VERIFY_WITH_TIMEOUT(litShare(m_view->grabWindow(), QRect(40, 80, 560, 320)) > 0.5,
                                 kWait);
        auto released = track(engine.release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
    }

    void seekWritesTheBenchInstants()
    {
        // The seek benchmark measures a seek from the engine's "seek asked" to the first picture
        // drawn after the core began it; playing on writes no such picture.
        QLoggingCategory::setFilterRules(QStringLiteral("quillar.bench.info=true"));
        auto engine = std::make_unique<MpvEngine>(MpvEngineOptions{true}, nullptr);
        engine->setPropertyString("ao", "null");
        showScene(engine.get());
        QTRY_VERIFY_WITH_TIMEOUT(engine->isSurfaceReady(), kWait);
        auto opened = track(engine->open(mediaUrl("clip-40s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(opened->done && engine->position() > 0.5, kWait);
        const int asked = bench::count("seek asked");
        const int after = bench::count("first frame after the seek");
        const int pictures = bench::count("video frame");
        QTRY_VERIFY_WITH_TIMEOUT(bench::count("video frame") > pictures + 5, kWait);
        QCOMPARE(bench::count("first frame after the seek"), after);

        engine->seek(engine->position() + 10);
        QCOMPARE(bench::count("seek asked"), asked + 1);
        QTRY_COMPARE_WITH_TIMEOUT(bench::count("first frame after the seek"), after + 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 10, kWait);
        const int shown = bench::count("video frame");
        QTRY_VERIFY_WITH_TIMEOUT(bench::count("video frame") > shown + 5, kWait);
        QCOMPARE(bench::count("first frame after the seek"), after + 1);

        // As the player screen does: the item and window go first, the engine after.
        m_root = nullptr;
        m_view.reset();
        engine.reset();
        QVERIFY(MpvEngine::waitForReleases(kWait));
    }

    // A released engine's stopped core, with the render context its item made, serves the next
    // engine: that one starts as a fresh engine would (nothing the first one set or observed
    // reaches it), loads without waiting for a new render context, and shows its own file. An
    // idle core is destroyed once it has waited the kept time.
    void releasedCoreServesTheNextEngine()
    {
        const Timings saved = timings();
        Timings t = saved;
        t.idleCoreKept = std::chrono::milliseconds(1500);
        setTimings(t);
        auto restore = qScopeGuard([saved] { setTimings(saved); });
        QLoggingCategory::setFilterRules(QStringLiteral("quillar.bench.info=true"));
        const MpvEngineOptions reuse{.videoSurface = true, .reuseCore = true};
        const int live = MpvEngine::liveCores();

        auto first = std::make_unique<MpvEngine>(reuse, nullptr);
        first->setPropertyString("ao", "null");
        showScene(first.get());
        QTRY_VERIFY_WITH_TIMEOUT(first->isSurfaceReady(), kWait);
        auto opened = track(first->open(mediaUrl("clip-40s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(opened->done && first->position() > 1.0, kWait);
        first->setVolume(40);
        first->setMuted(true);
        first->setSubtitleTrack(QStringLiteral("no"));
        QTRY_COMPARE_WITH_TIMEOUT(first->propertyString("mute"), QByteArray("yes"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(first->volume(), 40.0, kWait);
        const std::weak_ptr<MpvCore> core = first->core();

        // As the player screen does: the item lets go of the engine, which is released.
        m_root->setProperty("engine", QVariant::fromValue<PlayerEngine *>(nullptr));
        auto released = track(first->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
        QCOMPARE(MpvEngine::idleCores(), 1);
        QCOMPARE(MpvEngine::liveCores(), live + 1);
        QVERIFY(core.lock()->hasRenderContext());

        const int frames = bench::count("first video frame");
        auto second = std::make_unique<MpvEngine>(reuse, nullptr);
        QCOMPARE(second->core(), core.lock());
        QCOMPARE(MpvEngine::idleCores(), 0);
        QVERIFY(second->isSurfaceReady()); // the kept render context is its surface
        QSignalSpy positions(second.get(), &PlayerEngine::positionChanged);
        QSignalSpy durations(second.get(), &PlayerEngine::durationChanged);
        QSignalSpy loaded(second.get(), &PlayerEngine::fileLoaded);
        QSignalSpy errors(second.get(), &PlayerEngine::errorOccurred);
        QTest::qWait(300); // whatever libmpv still had for the first engine would arrive now
        QCOMPARE(positions.count(), 0);
        QCOMPARE(durations.count(), 0);
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(second->position(), 0.0);
        QCOMPARE(second->trackList(), QList<PlayerTrack>());
        QVERIFY(!second->isPlaying());
        QCOMPARE(second->propertyString("pause"), QByteArray("yes"));
        QCOMPARE(second->propertyString("mute"), QByteArray("no"));
        QCOMPARE(second->propertyString("volume").toDouble(), 100.0);
        QCOMPARE(second->propertyString("options/sid"), QByteArray("auto"));
        QCOMPARE(second->propertyString("vo"), QByteArray("libmpv"));
        QCOMPARE(second->volume(), 100.0);
        QVERIFY(!second->isMuted());

        m_root->setProperty("engine",
                            QVariant::fromValue(static_cast<PlayerEngine *>(second.get())));
        auto reopened = track(second->open(mediaUrl("clip-12s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(reopened->done && second->position() > 0.5, kWait);
        QVERIFY2(!reopened->failed, qPrintable(reopened->error));
        QCOMPARE(loaded.count(), 1);
        // Its own file's length, not the 40 s of the one before.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(second->duration() - 12.0) < 0.5, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(bench::count("first video frame"), frames + 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            litShare(ScreenPixels::read(m_view.get()), QRect(40, 80, 560, 320)) > 0.5, kWait);
        QCOMPARE(MpvEngine::liveCores(), live + 1);

        // Released with nobody to take it over: kept for a while, then destroyed.
        m_root->setProperty("engine", QVariant::fromValue<PlayerEngine *>(nullptr));
        released = track(second->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
        QCOMPARE(MpvEngine::idleCores(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::idleCores(), 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(core.expired(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), live, kWait);
        QVERIFY(MpvEngine::waitForReleases(kWait));
    }

    // A player about to open has its first core made on a worker thread; the engine then takes
    // that core instead of creating one on the UI thread, and plays on it. Nothing more is made
    // while a core waits or lives, and a prepared core nobody took goes after the kept time.
    void preparedCoreServesTheFirstEngine()
    {
        const Timings saved = timings();
        Timings t = saved;
        t.idleCoreKept = std::chrono::milliseconds(1500);
        setTimings(t);
        auto restore = qScopeGuard([saved] { setTimings(saved); });
        const MpvEngineOptions reuse{.videoSurface = true, .reuseCore = true};
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, kWait);

        // Not taken: gone once it has waited the kept time.
        MpvEngine::prepareCore();
        QTRY_VERIFY_WITH_TIMEOUT(!MpvEngine::coreLoading(), kWait);
        QCOMPARE(MpvEngine::idleCores(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::idleCores(), 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, kWait);

        MpvEngine::prepareCore();
        // Awaitable as well: the wait ends on this thread once the core is made, and at once
        // when asked again with the core waiting.
        const Completion<bool> ready = MpvEngine::coreReady();
        QTRY_VERIFY_WITH_TIMEOUT(ready.isComplete(), kWait);
        QVERIFY(ready.result());
        QVERIFY(MpvEngine::coreReady().isComplete());
        QTRY_VERIFY_WITH_TIMEOUT(!MpvEngine::coreLoading(), kWait);
        QCOMPARE(MpvEngine::idleCores(), 1);
        QCOMPARE(MpvEngine::liveCores(), 1);
        QVERIFY(!MpvEngine::coreLoading()); // asked again while one waits: no second one
        QCOMPARE(MpvEngine::liveCores(), 1);

        auto engine = std::make_unique<MpvEngine>(reuse, nullptr);
        QCOMPARE(MpvEngine::idleCores(), 0);
        QCOMPARE(MpvEngine::liveCores(), 1); // the prepared one, not a new one
        QVERIFY(!MpvEngine::coreLoading());  // nothing is made while a core lives
        QCOMPARE(MpvEngine::idleCores(), 0);
        QCOMPARE(MpvEngine::liveCores(), 1);

        engine->setPropertyString("ao", "null");
        showScene(engine.get());
        QTRY_VERIFY_WITH_TIMEOUT(engine->isSurfaceReady(), kWait);
        auto opened = track(engine->open(mediaUrl("clip-12s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(opened->done && engine->position() > 0.5, kWait);
        QVERIFY2(!opened->failed, qPrintable(opened->error));
        QTRY_VERIFY_WITH_TIMEOUT(
            litShare(ScreenPixels::read(m_view.get()), QRect(40, 80, 560, 320)) > 0.5, kWait);

        m_root->setProperty("engine", QVariant::fromValue<PlayerEngine *>(nullptr));
        auto released = track(engine->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
        engine.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, kWait);
        QVERIFY(MpvEngine::waitForReleases(kWait));
    }

    // The item turning away from an engine that still plays does not free that engine's render
    // context (libmpv would tear down a live video output); its release does, once stopped.
    void renderContextKeptUntilTheEngineStops()
    {
        auto engine = std::make_unique<MpvEngine>(MpvEngineOptions{true}, nullptr);
        engine->setPropertyString("ao", "null");
        showScene(engine.get());
        QTRY_VERIFY_WITH_TIMEOUT(engine->isSurfaceReady(), kWait);
        auto opened = track(engine->open(mediaUrl("clip-40s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(opened->done && engine->position() > 0.5, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(engine->propertyString("vo-configured"), QByteArray("yes"),
                                  kWait);
        std::weak_ptr<MpvCore> core = engine->core();
        QVERIFY(core.lock()->hasRenderContext());

        m_root->setProperty("engine", QVariant::fromValue<PlayerEngine *>(nullptr));
        QCOMPARE(videoItem()->engine(), nullptr);
        // Let the scene graph synchronise and draw a few times.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!m_view->grabWindow().isNull());
            QTest::qWait(20);
        }
        QVERIFY(core.lock()->hasRenderContext());
        const double position = engine->position();
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > position + 0.3, kWait);
        QCOMPARE(engine->propertyString("vo-configured"), QByteArray("yes"));
        QTRY_COMPARE_WITH_TIMEOUT(
            litShare(ScreenPixels::read(m_view.get()), QRect(40, 80, 560, 320)), 0.0,
            kWait); // the item shows black meanwhile

        const int live = MpvEngine::liveCores();
        auto released = track(engine->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(core.expired(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
        QCOMPARE(MpvEngine::liveCores(), live - 1);
    }

    // An item that covers only part of its window: the picture, upright and fitted on black,
    // fills the item's rectangle and nothing else.
    void itemSmallerThanItsWindow()
    {
        MpvEngine engine(MpvEngineOptions{true}, nullptr);
        engine.setPropertyString("ao", "null");
        showScene(&engine, kInsetScene);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isSurfaceReady(), kWait);
        auto opened = track(engine.open(mediaUrl("clip-40s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(opened->done && engine.position() > 1.0, kWait);

        // 16:9 in 320x240 at (160, 120): 320x180 at (160, 150), bars of 30 above and below.
        QImage frame;
        QTRY_VERIFY_WITH_TIMEOUT((frame = ScreenPixels::read(m_view.get()),
                                  litShare(frame, QRect(170, 160, 300, 160)) > 0.5),
                                 kWait);
        QCOMPARE(sceneShare(frame, QRect(0, 0, 640, 115)), 1.0);   // above the item
        QCOMPARE(sceneShare(frame, QRect(0, 365, 640, 115)), 1.0); // below it
        QCOMPARE(sceneShare(frame, QRect(0, 0, 155, 480)), 1.0);   // left of it
        QCOMPARE(sceneShare(frame, QRect(485, 0, 155, 480)), 1.0); // right of it
        QCOMPARE(litShare(frame, QRect(162, 122, 316, 25)), 0.0);  // the bar above the picture
        QCOMPARE(litShare(frame, QRect(162, 333, 316, 25)), 0.0);  // the bar below
        QVERIFY(upright(frame, QRect(160, 150, 320, 180)));

        auto released = track(engine.release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
    }

    // The item is drawn where it is now, also when an ancestor moved it and nothing in the item
    // changed (no engine: nothing asks it to redraw).
    void itemFollowsAMovingAncestor()
    {
        showScene(nullptr, kInsetScene);
        QImage frame;
        QTRY_VERIFY_WITH_TIMEOUT((frame = ScreenPixels::read(m_view.get()),
                                  litShare(frame, QRect(160, 120, 320, 240)) == 0.0),
                                 kWait);
        QCOMPARE(sceneShare(frame, QRect(0, 0, 155, 480)), 1.0);

        m_root->findChild<QQuickItem *>("frame")->setX(0);
        QTRY_VERIFY_WITH_TIMEOUT((frame = ScreenPixels::read(m_view.get()),
                                  sceneShare(frame, QRect(325, 0, 315, 480)) == 1.0),
                                 kWait);
        QCOMPARE(litShare(frame, QRect(0, 120, 320, 240)), 0.0);   // black where it is now
        QCOMPARE(sceneShare(frame, QRect(325, 0, 315, 480)), 1.0); // the scene where it was
        QCOMPARE(sceneShare(frame, QRect(0, 0, 640, 115)), 1.0);
    }

    void noEngineShowsBlack()
    {
        showScene(nullptr);
        QImage frame;
        QTRY_VERIFY_WITH_TIMEOUT(!(frame = ScreenPixels::read(m_view.get())).isNull() &&
                                     litShare(frame, frame.rect().adjusted(0, 0, -1, -1)) == 0.0,
                                 kWait);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The same cases for both ways a window can be drawn (the test is run once for each).
    QQuickWindow::setGraphicsApi(qgetenv("QUILLAR_GRAPHICS") == "software"
                                     ? QSGRendererInterface::Software
                                     : QSGRendererInterface::OpenGL);
    TestMpvVideo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mpvvideo.moc"
