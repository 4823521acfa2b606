// Ids beyond 2^53 (more than a JavaScript number holds exactly) on their way
// from a card or a button through QML and the real navigation stack to the
// request the loopback fixture receives.
#include "app/StackNavigator.h"
#include "FakeNavigator.h"
#include "HttpFixture.h"
#include "playback/PlayerRequest.h"
#include "Replies.h"
#include "service/MediaItem.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestSession.h"
#include "ViewHarness.h"

#include <QAccessible>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// 2^53 + 1 and its odd neighbours: a double turns each into an even number.
constexpr qint64 kMovieId = 9007199254740993;
// As doubles this id and kSeriesId both round to 9007199254740996, kMovieId rounds to
// 9007199254740992 and kEpisodeId to 9007199254741000, so an id that passed through a double can't
// compare equal to its constant.
constexpr qint64 kPersonId = 9007199254740995;
constexpr qint64 kSeriesId = 9007199254740997;
constexpr qint64 kEpisodeId = 9007199254740999;

// Gives a temporary, so callers can prepend a path to it in place.
QString idText(qint64 id)
{
    return QString::number(id);
}

// Opacity is stored per item and not folded into its children's value, so a child at opacity 1
// inside a page faded to 0 is found only by walking up the parents.
bool isShown(QQuickItem *item)
{
    for (QQuickItem *i = item; i != nullptr; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0) {
            return false;
        }
    }
    return true;
}

// The shown button whose accessible name is `name`, or null.
QQuickItem *button(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> items = treeItems(root);
    for (QQuickItem *item : items) {
        // Matching by class name reaches every kind of Quick Controls button without a private Qt
        // header.
        if (!item->inherits("QQuickAbstractButton") || !isShown(item)) {
            continue;
        }
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        if (iface != nullptr && iface->text(QAccessible::Name) == name) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

// The server and session last for the whole run, while init() and cleanup() rebuild the engine,
// window, stack and navigator around each test. Recorded requests therefore add up across tests;
// the counts of 1 hold because each test opens different ids.
class LargeIdsTest : public QObject
{
    Q_OBJECT

    HttpFixture m_server;
    std::unique_ptr<TestSession> m_session;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_stack;
    std::unique_ptr<StackNavigator> m_navigator;

    // Null while the stack has no current item, so check it before use.
    [[nodiscard]] QQuickItem *top() const
    {
        return m_stack->property("currentItem").value<QQuickItem *>();
    }
    // Waits until the stack has settled with `objectName` on top.
    bool settledOn(const QString &objectName)
    {
        // Both conditions matter: the new page can already be current while its transition still
        // runs, and a click aimed then could miss a moving item.
        return QTest::qWaitFor([&] {
            return top() != nullptr && top()->objectName() == objectName &&
                   !m_stack->property("busy").toBool();
        });
    }
    void click(QQuickItem *item)
    {
        // The event goes to the window, not the item, so the point must be in scene coordinates: a
        // 200 by 100 item at (40, 20), unscaled, is clicked at (140, 70).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

private slots:
    void initTestCase()
    {
        // Quick Controls reads the style when its QML is first loaded, so this must come before
        // init() creates the stack.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        ServiceConfig::setOrigin(m_server.origin());
        m_session = std::make_unique<TestSession>();

        // QJsonValue keeps a qint64 as an integer, so the reply's text carries every digit of the
        // id.
        const QJsonObject person{{"id", kPersonId}, {"name", "Vast Id"}, {"role", "Cast"}};
        m_server.on("GET", idText(kMovieId).prepend("/api/v1/movies/"),
                    FixtureResponse::json(envelope(QJsonObject{
                        {"id", kMovieId}, {"title", "Large"}, {"people", QJsonArray{person}}})));
        m_server.on("GET", "/api/v1/movies", FixtureResponse::json(envelope(QJsonArray{})));
        m_server.on("GET", idText(kPersonId).prepend("/api/v1/people/"),
                    FixtureResponse::json(envelope(QJsonObject{
                        {"id", kPersonId}, {"name", "Vast Id"}, {"credits", QJsonArray{}}})));
        // It is the series' only episode, which is why the player request is later expected to
        // hold index 0.
        const QJsonObject episode{
            {"id", kEpisodeId}, {"episode_number", 1}, {"title", "Pilot"}, {"source_count", 1}};
        m_server.on(
            "GET", idText(kSeriesId).prepend("/api/v1/tv/"),
            FixtureResponse::json(envelope(QJsonObject{
                {"id", kSeriesId},
                {"season_list", QJsonArray{QJsonObject{{"name", "Season 1"},
                                                       {"episodes", QJsonArray{episode}}}}}})));
        m_server.on("GET", "/api/v1/tv", FixtureResponse::json(envelope(QJsonArray{})));
    }

    void init()
    {
        TestSession::signOut();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport Quillar\n"
                          "NavigationStack { initialItem: MediaCard { objectName: \"card\" } }",
                          QUrl(QStringLiteral("qrc:/test/Stack.qml")));
        // If the QML fails to compile, create() returns null, the cast passes that on, and the
        // next check prints the component's errors.
        m_stack.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_stack, qPrintable(component.errorString()));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(1440, 900);
        // This sets only the visual parent; m_stack still owns the item.
        m_stack->setParentItem(m_window->contentItem());
        m_stack->setSize({1440, 900});
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_navigator = std::make_unique<StackNavigator>();
        m_navigator->attach(m_stack.get());
        Navigator::setInstance(m_navigator.get());
    }

    void cleanup()
    {
        // Goes first so that the global pointer never outlives its navigator. It also drops the
        // local recorder when a failed check ends a test early. The rest is then released in
        // reverse order of creation, with the engine last, after the items it made.
        Navigator::setInstance(nullptr);
        m_navigator.reset();
        m_stack.reset();
        m_window.reset();
        m_engine.reset();
    }

    // The card opens the title's page, which asks for exactly that title; its
    // cast entry opens the person's page, which asks for exactly that person.
    void cardAndCastEntryKeepTheirIds()
    {
        MediaItem movie;
        movie.id = kMovieId;
        movie.type = "movie";
        movie.title = "Large";
        QVERIFY(settledOn("card"));
        top()->setProperty("item", QVariant::fromValue(movie));
        click(top());

        QVERIFY(settledOn("detail-screen"));
        QTRY_COMPARE(m_server.requestCount(idText(kMovieId).prepend("/api/v1/movies/")), 1);
        QTRY_VERIFY(button(top(), "Vast Id") != nullptr);
        click(button(top(), "Vast Id"));

        QVERIFY(settledOn("person-screen"));
        // Compared as text, so a rounded id would show up as ...996 instead of ...995.
        QCOMPARE(top()->property("personId").toString(), idText(kPersonId));
        QTRY_COMPARE(m_server.requestCount(idText(kPersonId).prepend("/api/v1/people/")), 1);
        // Nothing asked for a neighbour.
        for (const RecordedRequest &r : m_server.requests()) {
            // These are the values the movie and person ids take when rounded to a double.
            QVERIFY2(!r.path.contains("9007199254740992") && !r.path.contains("9007199254740996"),
                     qPrintable(r.path));
        }
    }

    // An episode's play button hands the player exactly that episode.
    void episodeButtonKeepsItsId()
    {
        MediaItem series;
        series.id = kSeriesId;
        series.type = "tv";
        series.title = "Long";
        QVERIFY(settledOn("card"));
        top()->setProperty("item", QVariant::fromValue(series));
        click(top());
        QVERIFY(settledOn("detail-screen"));
        QTRY_COMPARE(m_server.requestCount(idText(kSeriesId).prepend("/api/v1/tv/")), 1);
        QTRY_VERIFY(button(top(), "Play episode 1") != nullptr);

        // The player itself is not opened here: a recording navigator takes it.
        FakeNavigator recorder;
        // Swapped in only now, because the real navigator had to open the detail page first.
        Navigator::setInstance(&recorder);
        QVERIFY(TestSession::signInWithToken());
        click(button(top(), "Play episode 1"));
        QTRY_COMPARE(recorder.pushed.size(), 1);
        // value() gives a default-constructed request if the property is absent or of another
        // type, and the id check below then fails.
        const auto request =
            recorder.pushed.at(0).properties.value("request").value<PlayerRequest>();
        QCOMPARE(request.contentId, kEpisodeId);
        QCOMPARE(request.episodeIndex, 0);
        // The recorder is local, so the global pointer must leave it before this function returns.
        Navigator::setInstance(m_navigator.get());
    }
};

QTEST_MAIN(LargeIdsTest)
#include "tst_largeids.moc"
