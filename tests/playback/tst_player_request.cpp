// How a player is opened: openPlayer() with a PlayerRequest, through the real navigation stack
// and the player screen's QML, to the session request the service receives. Ids above 2^53
// (which a JavaScript number cannot hold) arrive unchanged, for the first episode and for the
// next one opened from the player.
#include "app/StackNavigator.h"
#include "HttpFixture.h"
#include "PlayerTestSupport.h"
#include "service/MediaRelay.h"
#include "service/RequestsInFlight.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "TestSession.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;

namespace {
const QString kSessions = QStringLiteral("/api/v1/playback/sessions");
constexpr qint64 kBeyondDoubles = (qint64(1) << 53) + 1; // 9007199254740993

// The "content_id" of a request body, as the text the client sent (not through a double).
QByteArray sentContentId(const QByteArray &body)
{
    const qsizetype at = body.indexOf("\"content_id\":");
    if (at < 0) {
        return {};
    }
    const qsizetype from = at + qsizetype(sizeof("\"content_id\":")) - 1;
    const qsizetype to = body.indexOf(',', from);
    return body.mid(from, to - from);
}
} // namespace

class PlayerRequestTest : public QObject
{
    Q_OBJECT

    HttpFixture m_server;
    EngineRecorder m_rec;
    std::unique_ptr<TestSession> m_session;
    FakeWindowControl m_window;
    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<StackNavigator> m_navigator;

    QQuickItem *stack() const { return m_view->rootObject(); }
    QQuickItem *topScreen() const
    {
        return qvariant_cast<QQuickItem *>(stack()->property("currentItem"));
    }
    PlayerScreenState *topState() const
    {
        QQuickItem *screen = topScreen();
        return screen ? screen->findChild<PlayerScreenState *>() : nullptr;
    }

    // Sessions stay in preparation: only the requests matter here.
    void scriptSessions()
    {
        m_server.reset();
        const auto preparing = FixtureResponse::json(R"({"session_id":"s","status":"preparing"})");
        m_server.on("POST", kSessions, preparing);
        m_server.on("GET", kSessions + "/s", preparing);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_session = std::make_unique<TestSession>();
        QVERIFY(m_session->isValid());
        ServiceConfig::setOrigin(m_server.origin());
        QVERIFY(TestSession::signIn(QJsonObject{{"token", "secret-token"}}));
    }

    void init()
    {
        Timings t = quickTimings();
        t.pollInterval = std::chrono::hours(1);
        setTimings(t);
        m_rec.install();
        WindowControl::setInstance(&m_window);
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillar/NavigationStack.qml")));
        QVERIFY2(m_view->status() == QQuickView::Ready, "the navigation stack did not load");
        m_navigator = std::make_unique<StackNavigator>();
        m_navigator->setStack(stack());
        Navigator::setInstance(m_navigator.get());
        scriptSessions();
    }

    void cleanup()
    {
        Navigator::setInstance(nullptr);
        // As when the app quits: screens still open close now, and every push
        // that waited on a screen (closed now or just before, its resume still
        // queued) finishes, so nothing stays suspended once the test ends.
        if (m_navigator) {
            m_navigator->closeAll();
            QCoreApplication::sendPostedEvents();
        }
        // Requests of screens now gone end too (their answers are on the way).
        QTRY_COMPARE(apiRequestsInFlight(), 0);
        WindowControl::setInstance(nullptr);
        m_view.reset();
        m_navigator.reset();
        EngineRecorder::uninstall();
    }

    void idsBeyondDoublesReachTheService_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("first episode") << 0;
        QTest::newRow("second episode") << 1;
    }
    void idsBeyondDoublesReachTheService()
    {
        QFETCH(int, index);
        const EpisodeQueue queue{{kBeyondDoubles}, {kBeyondDoubles + 2}, {kBeyondDoubles + 4}};
        openPlayer(PlayerRequest::episode(queue, index));
        QTRY_COMPARE(m_server.requestCount(kSessions), 1);
        const QByteArray body = m_server.requests(kSessions).first().body;
        QCOMPARE(sentContentId(body), QByteArray::number(queue.at(index).id));
        QCOMPARE(QJsonDocument::fromJson(body)["content_type"].toString(),
                 QStringLiteral("episode"));

        // The screen holds the request unchanged, queue included.
        PlayerScreenState *state = topState();
        QVERIFY(state != nullptr);
        QCOMPARE(state->request(), PlayerRequest::episode(queue, index));
        QCOMPARE(state->request().contentIdText(), QString::number(queue.at(index).id));

        // The next episode replaces this screen and asks for its own id, exactly.
        state->playNow();
        QTRY_COMPARE(m_server.requestCount(kSessions), 2);
        QCOMPARE(sentContentId(m_server.requests(kSessions).last().body),
                 QByteArray::number(queue.at(index + 1).id));
        QTRY_VERIFY(topState() != nullptr && topState() != state);
        QCOMPARE(topState()->request(), PlayerRequest::episode(queue, index + 1));
        QCOMPARE(stack()->property("depth").toInt(), 1); // replaced, not pushed
    }

    void aMovieAndALiveChannel()
    {
        openPlayer(PlayerRequest::movie(kBeyondDoubles));
        QTRY_COMPARE(m_server.requestCount(kSessions), 1);
        QCOMPARE(sentContentId(m_server.requests(kSessions).first().body),
                 QByteArray("9007199254740993"));
        QVERIFY(!topState()->hasNextEpisode());

        scriptSessions();
        const QString live = m_server.origin().toString() + "/live/1/index.m3u8";
        openPlayer(PlayerRequest::live(live));
        QTRY_VERIFY(m_rec.count() == 1 && m_rec.last()->opens.size() == 1);
        QCOMPARE(MediaRelay::targetOf(m_rec.last()->opens.first().url).toString(), live);
        QCOMPARE(m_server.requestCount(kSessions), 0);
        QCOMPARE(stack()->property("depth").toInt(), 2);
    }
};

QTEST_MAIN(PlayerRequestTest)
#include "tst_player_request.moc"
