// The track menus on real libmpv against the local service: on its title with two audio tracks
// ("English" and "Commentary") choosing the other track is verified by the engine's "aid",
// "Off" is verified as "no", the range read ahead is reported, and an external WebVTT subtitle
// of the session loads through the media relay and its text reaches "sub-text".
#include "mpv/MpvEngine.h"
#include "platform/MessageQueue.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "PlayerTestSupport.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "TestService.h"
#include "TrackTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {
constexpr int kMediaWait = 30000;
constexpr qint64 kTwoAudioMovie = 8; // the local service plays it from a Matroska file

int audioTrackCount(const PlayerEngine *engine)
{
    int n = 0;
    for (const PlayerTrack &t : engine->trackList()) {
        n += t.type == QLatin1String("audio") ? 1 : 0;
    }
    return n;
}
} // namespace

class TracksMpvTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsPreferenceStore> m_prefs;
    MemorySecretStore m_secrets;
    std::unique_ptr<FakeFacilities> m_fac;
    std::unique_ptr<PlayerScreenState> m_state;
    int m_failures = 0; // the audio failure message, as often as it came up

    PlayerEngine *play(qint64 movie)
    {
        m_state = std::make_unique<PlayerScreenState>();
        m_state->setRequest(PlayerRequest::movie(movie));
        m_state->begin();
        if (!QTest::qWaitFor([this] { return m_state->player() != nullptr; }, kMediaWait)) {
            return nullptr;
        }
        PlayerEngine *engine = m_state->player();
        if (!QTest::qWaitFor([engine] { return engine->position() > 0.2; }, kMediaWait)) {
            return nullptr;
        }
        return engine;
    }

private Q_SLOTS:
    void initTestCase()
    {
        MpvEngine::initialiseLibrary();
        QVERIFY(m_dir.isValid());
        m_prefs = std::make_unique<SettingsPreferenceStore>(m_dir.filePath("prefs.ini"));
        Session::instance()->setStorage(m_prefs.get(), &m_secrets);
        QVERIFY2(useLocalService(SignIn::AsDemo), kNoLocalService);
        connect(MessageQueue::instance(), &MessageQueue::currentChanged, this, [this] {
            if (MessageQueue::instance()->current() == PlayerTracks::kAudioFailed) {
                ++m_failures;
            }
        });
    }

    void init()
    {
        Timings t = quickTimings();
        t.pollInterval = 20ms;
        // Real media: libmpv may report a decoder error while it probes, then plays on.
        t.stallCheck = Timings{}.stallCheck;
        t.messageDuration = 1ms;
        setTimings(t);
        m_failures = 0;
        m_fac = std::make_unique<FakeFacilities>();
        setPlayerEngineFactory([](QObject *parent) -> PlayerEngine * {
            auto *engine = new MpvEngine(MpvEngineOptions{.videoSurface = false}, parent);
            engine->setPropertyString("ao", "null"); // no sound device here
            return engine;
        });
    }

    void cleanup()
    {
        m_state.reset();
        m_fac.reset();
        setPlayerEngineFactory({});
    }

    void cleanupTestCase() { QVERIFY(MpvEngine::waitForReleases(10000)); }

    void audioSwitchIsVerified()
    {
        PlayerEngine *engine = play(kTwoAudioMovie);
        QVERIFY(engine);
        QTRY_COMPARE_WITH_TIMEOUT(audioTrackCount(engine), 2, kMediaWait);
        QTRY_COMPARE_WITH_TIMEOUT(engine->audioId(), QStringLiteral("1"), kMediaWait);
        // The media come over HTTP, so libmpv reads ahead and reports where its cache ends.
        QTRY_VERIFY_WITH_TIMEOUT(engine->cacheEnd() > engine->position() + 1.0, kMediaWait);

        m_state->openTracks(true);
        TrackMenu *menu = m_state->trackMenu();
        QVERIFY(menu);
        QCOMPARE(rowLabels(menu),
                 QStringList({"Off", "English · English", "Commentary · Spanish"}));
        QCOMPARE(checked(menu), QStringList({"English · English"}));

        menu->choose(2);
        QVERIFY(m_state->tracks()->isAudioBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->tracks()->isAudioBusy(), kMediaWait);
        QCOMPARE(engine->audioId(), QStringLiteral("2"));
        QCOMPARE(m_state->tracks()->recordedAudio(engine), QStringLiteral("2"));
        m_state->openTracks(true);
        QCOMPARE(checked(m_state->trackMenu()), QStringList({"Commentary · Spanish"}));

        m_state->trackMenu()->choose(0); // Off
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->tracks()->isAudioBusy(), kMediaWait);
        QCOMPARE(engine->audioId(), QStringLiteral("no"));
        QCOMPARE(m_state->tracks()->recordedAudio(engine), QStringLiteral("no"));
        QTest::qWait(50);
        QCOMPARE(m_failures, 0);
    }

    void externalSubtitleShowsItsText()
    {
        PlayerEngine *engine = play(kTwoAudioMovie);
        QVERIFY(engine);
        QVERIFY(!m_state->subtitles().isEmpty());
        m_state->openTracks(false);
        TrackMenu *menu = m_state->trackMenu();
        QVERIFY(menu);
        const QStringList rows = rowLabels(menu);
        QCOMPARE(rows.mid(0, 2), QStringList({"Automatic", "Off"}));
        QCOMPARE(rows.mid(rows.size() - 2), QStringList({"English", "Español"}));
        menu->choose(int(rows.size()) - 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const PlayerTrack &t : engine->trackList()) {
                    if (t.type == QLatin1String("sub") && t.external && t.selected) {
                        return true;
                    }
                }
                return false;
            }(),
            kMediaWait);
        QTRY_VERIFY_WITH_TIMEOUT(engine->subText().startsWith("English subtitle line"), kMediaWait);
        // The recorded choice is the subtitle's address, which marks no row.
        m_state->openTracks(false);
        QCOMPARE(checked(m_state->trackMenu()), QStringList());

        // Off, then the same subtitle again: the track loaded before is selected again, not
        // loaded a second time (the menu would list it twice).
        m_state->trackMenu()->choose(1);
        QTRY_COMPARE_WITH_TIMEOUT(engine->subtitleId(), QStringLiteral("no"), kMediaWait);
        m_state->openTracks(false);
        const QStringList again = rowLabels(m_state->trackMenu());
        m_state->trackMenu()->choose(int(again.indexOf(QStringLiteral("English"))));
        QTRY_VERIFY_WITH_TIMEOUT(engine->subtitleId() != QStringLiteral("no"), kMediaWait);
        QTest::qWait(500); // a second copy would have arrived by now
        qsizetype externals = 0;
        for (const PlayerTrack &t : engine->trackList()) {
            externals += t.type == QLatin1String("sub") && t.external ? 1 : 0;
        }
        QCOMPARE(externals, 1);
        m_state->openTracks(false);
        QCOMPARE(rowLabels(m_state->trackMenu()).size(), again.size());
        QTRY_VERIFY_WITH_TIMEOUT(engine->subText().startsWith("English subtitle line"), kMediaWait);
    }
};

QTEST_MAIN(TracksMpvTest)
#include "tst_tracks_mpv.moc"
