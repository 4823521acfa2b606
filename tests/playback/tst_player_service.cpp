// The player screen's negotiation against the real local service: a session ready at once,
// polling until ready, giving up after the attempts, and a closed screen sending at most one
// more poll. The service's control endpoint sets how many polls a session takes and reports the
// requests it received.
#include "PlayerTestSupport.h"
#include "service/Api.h"
#include "service/MediaRelay.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "ServiceControl.h"
#include "TestService.h"
#include "TestSession.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;

namespace {
const QString kSessions = QStringLiteral("/api/v1/playback/sessions");
const QString kInitial = QStringLiteral("Preparing original stream…");
} // namespace

class PlayerServiceTest : public QObject
{
    Q_OBJECT

    QString m_origin;
    EngineRecorder m_rec;
    std::unique_ptr<TestSession> m_session;
    std::unique_ptr<FakeFacilities> m_fac;
    QStringList m_statuses;

    void setPollSteps(int steps) { quillar::test::setPollSteps(m_origin, steps); }
    // "METHOD path" of every playback-session request the service received, in order.
    QStringList sessionRequests() const { return loggedRequests(m_origin, kSessions); }
    std::unique_ptr<PlayerScreenState> movie(qint64 id)
    {
        auto state = std::make_unique<PlayerScreenState>();
        state->setRequest(PlayerRequest::movie(id));
        connect(state.get(), &PlayerScreenState::changed, this, [this, s = state.get()] {
            if (m_statuses.isEmpty() || m_statuses.last() != s->status()) {
                m_statuses << s->status();
            }
        });
        state->begin();
        return state;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_session = std::make_unique<TestSession>();
        QVERIFY(m_session->isValid());
        QVERIFY2(useLocalService(SignIn::AsDemo), kNoLocalService);
        m_origin = testServiceOrigin();
    }

    void init()
    {
        m_statuses.clear();
        m_rec.install();
        m_fac = std::make_unique<FakeFacilities>();
        control(m_origin, "DELETE", "/__control/requests");
    }

    void cleanup()
    {
        m_fac.reset();
        EngineRecorder::uninstall();
        setPollSteps(3);
    }

    void readyAtOnce()
    {
        setPollSteps(0);
        auto state = movie(1);
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        QCOMPARE(sessionRequests(), QStringList({"POST " + kSessions}));
        QCOMPARE(m_statuses, QStringList({kInitial, QString()})); // no progress line, no wait
        const auto &open = m_rec.last()->opens.first();
        // A relay address and no headers: the relay adds the token on the service's requests.
        const QUrl target = MediaRelay::targetOf(open.url);
        QVERIFY2(target.toString().startsWith(m_origin + "/media/vod/"),
                 qPrintable(target.toString()));
        static_assert(
            std::is_same_v<decltype(&PlayerEngine::open), QCoro::Task<> (PlayerEngine::*)(QUrl)>,
            "the engine is given an address and nothing else");
        QVERIFY(Api::mediaHeaders(target).contains(
            {"Authorization", "Bearer " + *Session::instance()->token()}));
        QVERIFY(!state->subtitles().isEmpty());
        QVERIFY(state->url(state->subtitles().first().value("url").toString())
                    .startsWith(m_origin + "/media/"));
    }

    void pollsUntilReady()
    {
        setPollSteps(3);
        auto state = movie(2);
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        const QStringList requests = sessionRequests();
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests.first(), "POST " + kSessions);
        QVERIFY(requests.at(1).startsWith("GET " + kSessions + "/"));
        QVERIFY(!m_statuses.isEmpty());
        for (const QString &s : m_statuses.mid(0, m_statuses.size() - 1)) {
            QVERIFY2(s.startsWith("Preparing original stream · ") ||
                         s == "Opening the original file…",
                     qPrintable(s));
        }
        QCOMPARE(m_statuses.last(), QString());
        QVERIFY(state->error().isEmpty());
    }

    void givesUpAfterTheAttempts()
    {
        setPollSteps(50);
        Timings t = quickTimings();
        t.pollAttempts = 4;
        setTimings(t);
        auto state = movie(3);
        QTRY_COMPARE(state->error(),
                     QStringLiteral("The original stream took too long to prepare."));
        QCOMPARE(sessionRequests().size(), 1 + 4);
        QCOMPARE(m_rec.count(), 0);
    }

    void aClosedScreenSendsAtMostOneMorePoll()
    {
        setPollSteps(1000);
        Timings t = quickTimings();
        t.pollInterval = std::chrono::milliseconds(40);
        setTimings(t);
        auto first = movie(5);
        QTRY_VERIFY(sessionRequests().size() >= 3); // the POST and two polls
        const qsizetype pollsWhenClosed = sessionRequests().size() - 1;
        first.reset();

        // A second screen, started after the first closed, polls on the same interval: once it
        // has polled twice, a poll the first one still had in it has long been sent.
        auto second = movie(6);
        QTRY_VERIFY(sessionRequests().size() >= pollsWhenClosed + 1 + 3);
        second.reset();
        const QStringList all = sessionRequests();
        const QString &firstSession = all.at(1);
        const qsizetype secondPost = all.lastIndexOf("POST " + kSessions);
        QVERIFY(secondPost > 0);
        const qsizetype firstPolls = all.count(firstSession);
        QVERIFY2(firstPolls >= pollsWhenClosed && firstPolls <= pollsWhenClosed + 1,
                 qPrintable(all.join(", ")));
        QVERIFY(all.mid(secondPost + 1).count(firstSession) <= 1);
        QVERIFY(all.mid(secondPost + 1).size() - all.mid(secondPost + 1).count(firstSession) >= 2);
    }
};

QTEST_GUILESS_MAIN(PlayerServiceTest)
#include "tst_player_service.moc"
