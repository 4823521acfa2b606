// Quitting with a title playing, as the launcher does: every engine stops and is released before
// the window goes, the video surface frees its render context only after that, and every
// libmpv core is destroyed before the application object would go away.
#include "mpv/MpvCore.h"
#include "mpv/MpvEngine.h"
#include "PlaybackTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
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
    width: 320
    height: 240
    property alias engine: video.engine
    MpvVideo {
        id: video
        anchors.fill: parent
    }
}
)";

} // namespace

// The test scene in `view`, which owns it; null (with the reason logged) if it did not load.
QQuickItem *showScene(QQuickView &view)
{
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.resize(320, 240);
    QQmlComponent component(view.engine());
    component.setData(kScene, QUrl(QStringLiteral("qrc:/tst_mpvshutdown/Scene.qml")));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (root == nullptr) {
        qWarning() << component.errorString();
        return nullptr;
    }
    view.setContent(QUrl(), nullptr, root);
    return root;
}

class TestMpvShutdown : public QObject
{
    Q_OBJECT

    std::vector<QCoro::Task<>> m_tasks;

private Q_SLOTS:
    void initTestCase()
    {
        MpvEngine::initialiseLibrary();
        QVERIFY(QFile::exists(mediaPath("clip-40s.mkv")));
    }

    // Quitting as the app's player does it, engines taking over each other's cores: with one
    // engine playing and the stopped core of the one before kept for reuse (its render context
    // kept by the window), every core is still destroyed before quitting ends. First: quitting
    // keeps no core for reuse any more.
    void quittingWithACoreKeptForReuse()
    {
        auto view = std::make_unique<QQuickView>();
        auto *root = showScene(*view);
        QVERIFY(root != nullptr);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));

        const MpvEngineOptions reuse{.videoSurface = true, .reuseCore = true};
        auto *before = new MpvEngine(reuse, root);
        before->setPropertyString("ao", "null");
        root->setProperty("engine", QVariant::fromValue<PlayerEngine *>(before));
        QTRY_VERIFY_WITH_TIMEOUT(before->isSurfaceReady(), kWait);
        auto played = track(before->open(mediaUrl("clip-12s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(played->done && before->position() > 0.5, kWait);
        std::weak_ptr<MpvCore> keptCore = before->core();

        // The next engine is made while the first still stops, so it gets a core of its own
        // and the first one's stays kept.
        auto *playing = new MpvEngine(reuse, root);
        playing->setPropertyString("ao", "null");
        root->setProperty("engine", QVariant::fromValue<PlayerEngine *>(playing));
        auto released = track(before->release(), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(released->done, kWait);
        QCOMPARE(MpvEngine::idleCores(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(playing->isSurfaceReady(), kWait);
        auto opened = track(playing->open(mediaUrl("clip-40s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(opened->done && playing->position() > 0.5, kWait);
        QCOMPARE(MpvEngine::liveCores(), 2);
        QVERIFY(keptCore.lock()->hasRenderContext());
        std::weak_ptr<MpvCore> playingCore = playing->core();

        const bool finished =
            MpvEngine::shutDown([&] { view.reset(); }, std::chrono::milliseconds(kWait));
        QVERIFY(finished);
        QVERIFY(keptCore.expired());
        QVERIFY(playingCore.expired());
        QCOMPARE(MpvEngine::idleCores(), 0);
        QCOMPARE(MpvEngine::liveCores(), 0);
        QVERIFY(MpvEngine::waitForReleases(0));
    }

    void quittingWithATitlePlaying()
    {
        auto view = std::make_unique<QQuickView>();
        auto *root = showScene(*view);
        QVERIFY(root != nullptr);

        // One engine shown in the window and one without a surface, both playing; both belong
        // to the UI, as the player screens' engines do.
        auto *shown = new MpvEngine(MpvEngineOptions{true}, root);
        auto *hidden = new MpvEngine(MpvEngineOptions{false}, root);
        for (MpvEngine *engine : std::initializer_list<MpvEngine *>{shown, hidden})
            engine->setPropertyString("ao", "null");
        root->setProperty("engine", QVariant::fromValue<PlayerEngine *>(shown));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(shown->isSurfaceReady(), kWait);
        auto first = track(shown->open(mediaUrl("clip-40s.mkv")), m_tasks);
        auto second = track(hidden->open(mediaUrl("clip-12s.mkv")), m_tasks);
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown->position() > 0.5 && hidden->position() > 0.5, kWait);
        QCOMPARE(MpvEngine::liveCores(), 2);

        std::weak_ptr<MpvCore> shownCore = shown->core();
        std::weak_ptr<MpvCore> hiddenCore = hidden->core();
        bool releasedBeforeTheUi = false;
        bool stoppedBeforeTheUi = false;
        bool contextHeldUntilTheUi = false;
        const bool finished = MpvEngine::shutDown(
            [&] {
                releasedBeforeTheUi = shown->isReleased() && hidden->isReleased();
                const auto core = shownCore.lock();
                stoppedBeforeTheUi = core && core->isSurfaceReleaseRequested();
                contextHeldUntilTheUi = core && core->hasRenderContext();
                view.reset(); // the window, the item and both engines
            },
            std::chrono::milliseconds(kWait));
        QVERIFY(finished);
        QVERIFY(releasedBeforeTheUi);
        QVERIFY(stoppedBeforeTheUi);
        // No event loop runs while quitting: the surface let go when the window went.
        QVERIFY(contextHeldUntilTheUi);
        QVERIFY(shownCore.expired());
        QVERIFY(hiddenCore.expired());
        QCOMPARE(MpvEngine::liveCores(), 0);
        QVERIFY(MpvEngine::waitForReleases(0)); // no teardown left behind
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    TestMpvShutdown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mpvshutdown.moc"
