// A long run in one process, with real libmpv against the local service, in a real window on the
// app's navigation stack: 200 zaps of the live channel player (next and previous, across the ends
// of the country's list) and 50 episode changes of the player screen (next and previous episode,
// from one end of a series' queue to the other and back). Every zap and every change must reach
// playback of the right source with no error shown, and each must leave exactly one player
// screen, one media engine and one libmpv core behind it: the replaced ones are released and
// deleted before the next step. Under LeakSanitizer the same run must end without a leak.
#include "app/ImageCache.h"
#include "FakeWindowControl.h"
#include "LiveTestSupport.h"
#include "mpv/MpvEngine.h"
#include "platform/Timings.h"
#include "playback/EpisodeQueue.h"
#include "playback/LiveChannelPlayerState.h"
#include "playback/PlayerControlsState.h"
#include "playback/PlayerEngineFactory.h"
#include "playback/PlayerScreenState.h"
#include "service/Api.h"
#include "service/ServiceConfig.h"
#include "ServiceControl.h"
#include "StackWindow.h"
#include "TestService.h"

#include <algorithm>
#include <functional>
#include <QPointer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {

constexpr int kZaps = 200;
constexpr int kEpisodeChanges = 50;
constexpr int kMediaWait = 30000;
// The live channels of one country: 190 of them, over four pages of the list.
const QString kCountry = QStringLiteral("BD");
constexpr int kCountryChannels = 190;
constexpr qint64 kSeries = 501;

// The direction of step `i` of a run: mostly forward, every fifth step back, starting with a step
// back from the first entry (which wraps to the last).
int direction(int i)
{
    return i % 5 == 0 ? -1 : +1;
}

} // namespace

class SoakTest : public QObject
{
    Q_OBJECT

    QString m_origin;
    std::unique_ptr<TestSession> m_session;
    FakeWindowControl m_windowControl;
    StackWindow m_stack;
    QList<QJsonObject> m_channels;                // the country's channels, in service order
    EpisodeQueue m_queue;                         // the series' playable episodes
    QList<QPointer<PlayerEngine>> m_engines;      // every engine made, in order
    QList<QPointer<PlayerScreenState>> m_screens; // every player screen seen, in order

    [[nodiscard]] int enginesAlive() const
    {
        return static_cast<int>(std::count_if(m_engines.begin(), m_engines.end(),
                                              [](const auto &e) { return !e.isNull(); }));
    }
    // Player screen states seen so far that still exist.
    [[nodiscard]] int playerScreens() const
    {
        return static_cast<int>(std::count_if(m_screens.begin(), m_screens.end(),
                                              [](const auto &s) { return !s.isNull(); }));
    }
    [[nodiscard]] LiveChannelPlayerState *live() const
    {
        return m_stack.top() ? m_stack.top()->findChild<LiveChannelPlayerState *>() : nullptr;
    }
    // The player screen state that plays now: the live player's embedded one, or that of the
    // screen on top of the stack. Every one seen is remembered.
    [[nodiscard]] PlayerScreenState *player()
    {
        QQuickItem *top = m_stack.top();
        if (top == nullptr) {
            return nullptr;
        }
        QQuickItem *screen = top;
        if (auto *repeater = top->findChild<QQuickItem *>(QStringLiteral("live-player-repeater"))) {
            screen = nullptr;
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, screen),
                                      Q_ARG(int, 0));
        }
        auto *state = screen ? screen->findChild<PlayerScreenState *>() : nullptr;
        if (state != nullptr && !m_screens.contains(state)) {
            m_screens.append(state);
        }
        return state;
    }
    [[nodiscard]] static QString idOf(const QJsonObject &channel)
    {
        return QString::number(channel.value("id").toInteger());
    }

    // What the current step must show: a player screen whose engine plays the source (it has
    // moved past the start), with no error, and no engine, core or screen left of earlier steps.
    // Answers a description of what is wrong, or an empty text.
    [[nodiscard]] QString playing(const std::function<bool(const PlayerScreenState *)> &rightSource)
    {
        const PlayerScreenState *state = player();
        PlayerEngine *engine = state ? state->player() : nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    state = player();
                    engine = state ? state->player() : nullptr;
                    return engine != nullptr && !m_stack.busy() && rightSource(state) &&
                           ((engine->isPlaying() && engine->position() > 0) ||
                            !state->error().isEmpty());
                },
                kMediaWait)) {
            return QStringLiteral("no playback of the source (screen %1, engine %2, playing %3, "
                                  "position %4, status \"%5\", request %6)")
                .arg(state != nullptr)
                .arg(engine != nullptr)
                .arg(engine != nullptr && engine->isPlaying())
                .arg(engine != nullptr ? engine->position() : -1)
                .arg(state != nullptr ? state->status() : QString(),
                     state != nullptr ? state->request().streamUrl +
                                            QString::number(state->request().episodeIndex)
                                      : QString());
        }
        if (!state->error().isEmpty()) {
            return QStringLiteral("the screen shows \"%1\"").arg(state->error());
        }
        if (!QTest::qWaitFor([this] { return playerScreens() == 1; }, kMediaWait)) {
            return QStringLiteral("%1 player screens").arg(playerScreens());
        }
        if (!QTest::qWaitFor([this] { return enginesAlive() == 1; }, kMediaWait)) {
            return QStringLiteral("%1 engines").arg(enginesAlive());
        }
        if (!QTest::qWaitFor([] { return MpvEngine::liveCores() == 1; }, kMediaWait)) {
            return QStringLiteral("%1 libmpv cores").arg(MpvEngine::liveCores());
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        MpvEngine::initialiseLibrary();
        m_session = std::make_unique<TestSession>();
        QVERIFY2(useLocalService(SignIn::AsDemo), kNoLocalService);
        m_origin = testServiceOrigin();
        control(m_origin, "DELETE", "/__control/faults");

        m_channels = countryChannels(kCountry);
        QCOMPARE(m_channels.size(), kCountryChannels);
        const QJsonValue detail = QCoro::waitFor(Api::get(QStringLiteral("/tv/%1").arg(kSeries)));
        m_queue = playableEpisodeQueue(detail[QLatin1String("data")].toObject());
        QVERIFY(m_queue.size() >= 3);

        Timings t;
        t.pollInterval = 20ms;
        t.engineOpenTimeout = 20s;
        t.startWatchdog = 1h; // a busy machine may take long to start a source; not a fault here
        t.countdownTick = 1h; // no episode moves on by itself
        t.controlsAutoHide = 1h;
        t.idleCoreKept = 2s;
        setTimings(t);
        // Engines as the app makes them: each takes over the stopped core of the one before.
        setPlayerEngineFactory([this](QObject *parent) -> PlayerEngine * {
            auto *engine = new MpvEngine(MpvEngineOptions{.reuseCore = true}, parent);
            engine->setPropertyString("ao", "null"); // no sound device here
            m_engines.append(engine);
            return engine;
        });
        WindowControl::setInstance(&m_windowControl);

        // A small window: every frame is drawn in software.
        const QString failure = m_stack.open({480, 270});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_stack.engine()->addImageProvider(QStringLiteral("net"), new NetworkImageProvider());
        Navigator::setInstance(m_stack.navigator());
    }

    void cleanupTestCase()
    {
        m_stack.close();
        WindowControl::setInstance(nullptr);
        setPlayerEngineFactory({});
        QVERIFY(MpvEngine::waitForReleases(10000));
        QCOMPARE(MpvEngine::liveCores(), 0);
        QTRY_COMPARE(playerScreens(), 0);
        QTRY_COMPARE(enginesAlive(), 0);
        setTimings(Timings{});
        m_session.reset();
    }

    // Zaps through the country's channels with the live player's next and previous.
    void liveZaps()
    {
        m_engines.clear();
        m_screens.clear();
        m_stack.navigator()->open(
            "LiveChannelPlayer",
            {{"channel", QVariant::fromValue(LiveChannel::of(m_channels.first()))}});
        QTRY_VERIFY(live() != nullptr);
        int index = 0;
        QString wrong = playing([&](const PlayerScreenState *s) {
            return s->request().streamUrl.endsWith("/media/live/" + idOf(m_channels.at(index)) +
                                                   "/index.m3u8");
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QTRY_COMPARE(live()->channelCount(), kCountryChannels);

        for (int zap = 0; zap < kZaps; ++zap) {
            const int step = direction(zap);
            index = (index + step + kCountryChannels) % kCountryChannels;
            const QString id = idOf(m_channels.at(index));
            QPointer<PlayerScreenState> before = player();
            step > 0 ? live()->next() : live()->previous();
            QCOMPARE(live()->selectedId(), id);
            wrong = playing([&](const PlayerScreenState *s) {
                return s != before.data() &&
                       s->request().streamUrl.endsWith("/media/live/" + id + "/index.m3u8");
            });
            QVERIFY2(
                wrong.isEmpty(),
                qPrintable(QStringLiteral("zap %1 to channel %2: %3").arg(zap).arg(id, wrong)));
            QVERIFY(before.isNull());
        }
        QCOMPARE(m_engines.size(), kZaps + 1);

        live()->close();
        QTRY_COMPARE(m_stack.depth(), 1);
        QTRY_COMPARE(playerScreens(), 0);
        QTRY_COMPARE(enginesAlive(), 0);
        // The last core waits for a next player that does not come, then goes.
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, kMediaWait);
        QVERIFY(MpvEngine::waitForReleases(kMediaWait));
    }

    // Moves through the series' episodes with the player screen's next and previous episode:
    // forward to the last, back to the first, and so on.
    void episodeChanges()
    {
        m_engines.clear();
        m_screens.clear();
        int index = 0;
        openPlayer(PlayerRequest::episode(m_queue, index));
        QString wrong =
            playing([&](const PlayerScreenState *s) { return s->request().episodeIndex == index; });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        int step = +1;
        for (int change = 0; change < kEpisodeChanges; ++change) {
            if (index + step < 0 || index + step >= m_queue.size()) {
                step = -step;
            }
            index += step;
            QPointer<PlayerScreenState> before = player();
            auto *controls = m_stack.top()->findChild<PlayerControlsState *>();
            QVERIFY(controls != nullptr);
            step > 0 ? controls->nextEpisode() : controls->previousEpisode();
            wrong = playing([&](const PlayerScreenState *s) {
                return s != before.data() && s->request().episodeIndex == index &&
                       s->request().contentId == m_queue.at(index).id;
            });
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("change %1 to episode %2: %3")
                                                     .arg(change)
                                                     .arg(index)
                                                     .arg(wrong)));
            QVERIFY(before.isNull());
            QCOMPARE(m_stack.depth(), 2); // replaced, not pushed
        }
        QCOMPARE(m_engines.size(), kEpisodeChanges + 1);

        player()->back();
        QTRY_COMPARE(m_stack.depth(), 1);
        QTRY_COMPARE(playerScreens(), 0);
        QTRY_COMPARE(enginesAlive(), 0);
        // The last core waits for a next player that does not come, then goes.
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, kMediaWait);
        QVERIFY(MpvEngine::waitForReleases(kMediaWait));
    }
};

QTEST_MAIN(SoakTest)
#include "tst_soak.moc"
