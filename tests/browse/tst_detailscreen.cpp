// The title and person pages in a real window against the local service: what
// they show (title, cast, episodes, similar titles, credits) and what their
// controls open when clicked.
#include "browse/DetailScreenState.h"
#include "browse/PersonScreenState.h"
#include "playback/EpisodeQueue.h"
#include "playback/PlayerRequest.h"
#include "Replies.h"
#include "service/Api.h"
#include "service/CatalogApi.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestService.h"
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

// One module screen in a real window, created with its initial properties.
class Screen
{
public:
    // Builds the screen `name`.qml with `properties` set as part of its creation, so its first
    // bindings already see them. When creation fails, the error is logged, root() stays null and
    // the window is not shown; a test that goes on must check root() first.
    Screen(const QString &name, const QVariantMap &properties, QSize size = {1440, 900})
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine,
                                QUrl(QStringLiteral("qrc:/qt/qml/Quillar/%1.qml").arg(name)));
        // The cast gives null both for a failed creation and for a root that is not an Item, so
        // one check covers the two.
        m_root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!m_root) {
            qWarning().noquote() << component.errorString();
            return;
        }
        m_window.resize(size);
        // Sets the visual parent alone: the window draws the item, while m_root goes on owning it.
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(size);
        // The root does not follow the window by itself. These two connections pass later sizes
        // on, which personPage() needs for its column checks; with the root as context they end
        // when it is destroyed.
        QObject::connect(&m_window, &QQuickWindow::widthChanged, m_root.get(),
                         [this](int w) { m_root->setWidth(w); });
        QObject::connect(&m_window, &QQuickWindow::heightChanged, m_root.get(),
                         [this](int h) { m_root->setHeight(h); });
        m_window.show();
    }
    // The item goes first, while the window that draws it and the engine that runs its bindings
    // still exist.
    ~Screen() { m_root.reset(); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    [[nodiscard]] QQuickItem *root() const { return m_root.get(); }
    [[nodiscard]] QQuickWindow *window() { return &m_window; }
    // Looks through all QObject descendants of the root and gives the first `T`, or null when
    // there is none or the screen was not created.
    template<typename T> T *state() const { return m_root ? m_root->findChild<T *>() : nullptr; }

    // Visible items whose accessible name is `name`.
    [[nodiscard]] QList<QQuickItem *> named(const QString &name) const
    {
        QList<QQuickItem *> found;
        for (QQuickItem *item : allItems()) {
            if (!isShown(item)) {
                continue;
            }
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
            // One name may belong to several items, such as a button and the label inside it, so a
            // list is returned. Items without an accessible interface are passed over.
            if (iface != nullptr && iface->text(QAccessible::Name) == name) {
                found.append(item);
            }
        }
        return found;
    }
    // The visible button named `name`, or null.
    [[nodiscard]] QQuickItem *button(const QString &name) const
    {
        for (QQuickItem *item : named(name)) {
            // The class is tested by its text name because QQuickAbstractButton is declared in a
            // private Qt header. It also sorts out labels that share the button's name.
            if (item->inherits("QQuickAbstractButton")) {
                return item;
            }
        }
        return nullptr;
    }
    [[nodiscard]] QList<QQuickItem *> shownItems() const
    {
        QList<QQuickItem *> list;
        for (QQuickItem *item : allItems()) {
            if (isShown(item)) {
                list.append(item);
            }
        }
        return list;
    }
    // Texts of the visible text items.
    [[nodiscard]] QStringList texts() const
    {
        QStringList list;
        for (QQuickItem *item : allItems()) {
            // inherits() accepts derived classes too, so a Label from Qt Quick Controls counts as
            // text.
            if (isShown(item) && item->inherits("QQuickText")) {
                list.append(item->property("text").toString());
            }
        }
        return list;
    }

    // Sends a real mouse click to the item's centre, so the window's own hit testing decides who
    // receives it. An item at scene position (100, 40) sized 80 x 20 is clicked at (140, 50).
    // Nothing is scrolled: the centre must lie inside the window.
    void click(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&m_window, Qt::LeftButton, {}, centre.toPoint());
    }

private:
    // The visual tree below the root (delegates of views have no QObject parent,
    // so they are only found as child items).
    [[nodiscard]] QList<QQuickItem *> allItems() const { return treeItems(m_root.get()); }

    static bool isShown(QQuickItem *item)
    {
        // An item keeps its own opacity of 1 inside a parent faded to 0, so the whole chain of
        // parents is asked. Position is not looked at: an item scrolled out of the window still
        // counts as shown, and so does a card dimmed to 0.55.
        for (QQuickItem *i = item; i != nullptr; i = i->parentItem()) {
            if (!i->isVisible() || i->opacity() <= 0) {
                return false;
            }
        }
        return true;
    }

    // Declared before the window and the root, so that it is destroyed after both.
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
};

// Runs the event loop until the service has answered. A "data" that is missing or not an object
// comes back as an empty object, so a test notices it by the fields it then lacks.
QJsonObject fetchData(const QString &path)
{
    return QCoro::waitFor(Api::get(path)).toObject().value("data").toObject();
}

} // namespace

class DetailScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> m_session;
    // Its navigator records the screens pushed and popped, which is how the tests see what a click
    // opened.
    std::unique_ptr<TestScope> m_scope;
    std::unique_ptr<MessageRecorder> m_messages;

private slots:
    void initTestCase()
    {
        // The style has to be chosen before the first Qt Quick Controls type is loaded; later
        // calls have no effect.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // A failure here keeps Qt Test from running the tests at all, so none of them has to ask
        // for the service again.
        QVERIFY2(useLocalService(), kNoLocalService);
        m_session = std::make_unique<TestSession>();
    }

    void init()
    {
        // Runs before each test and each data row, so a sign-in made by seriesPage() does not
        // reach the next one.
        TestSession::signOut();
        m_scope = std::make_unique<TestScope>();
        m_messages = std::make_unique<MessageRecorder>();
    }
    void cleanup() { m_scope.reset(); }

    // A series as its card has it: header, cast, seasons with episodes and
    // similar titles; Play (here "Episodes") hands the player its queue.
    void seriesPage()
    {
        const QList<MediaItem> series = QCoro::waitFor(CatalogApi().tv());
        QVERIFY(!series.isEmpty());
        const MediaItem &item = series.first();
        // Asked for apart from the page: the expected names, episodes and counts come from the
        // service's own answer and not from fixed values.
        const QJsonObject detail = fetchData(QStringLiteral("/tv/%1").arg(item.id));

        Screen screen("DetailScreen", {{"item", QVariant::fromValue(item)}});
        QVERIFY(screen.root());
        auto *state = screen.state<DetailScreenState>();
        QVERIFY(state);
        QTRY_COMPARE(state->status(), DetailScreenState::Status::Loaded);

        // Rows and rails make their delegates when the window is next polished.
        const QJsonObject firstPerson = detail.value("people").toArray().at(0).toObject();
        QTRY_VERIFY(screen.button(firstPerson.value("name").toString()));
        // One snapshot for the checks below. It is taken after the wait for the cast button,
        // because an earlier one could miss delegates not built yet.
        const QStringList texts = screen.texts();
        QVERIFY(texts.contains(item.title));
        QVERIFY(texts.contains(item.infoLine()));
        QVERIFY(texts.contains("Cast & crew"));
        QVERIFY(texts.contains("Episodes"));

        // Every season heading, every episode line; a play button for each
        // playable episode.
        const QJsonArray seasons = detail.value("season_list").toArray();
        QVERIFY(!seasons.isEmpty());
        int buttons = 0;
        for (const QJsonValue &season : seasons) {
            QVERIFY(texts.contains(season.toObject().value("name").toString()));
            for (const QJsonValue &e : season.toObject().value("episodes").toArray()) {
                const QJsonObject ep = e.toObject();
                const QString number = QString::number(ep.value("episode_number").toInt());
                QVERIFY2(texts.contains(number + ". " + ep.value("title").toString()),
                         qPrintable(number));
                // Source counts of 2, 0 and 1 add two buttons. A null or missing count reads as 0
                // and adds none.
                buttons += ep.value("source_count").toDouble() > 0 ? 1 : 0;
            }
        }
        int shownButtons = 0;
        // Buttons are counted by the start of their name and not looked up one by one, since
        // episode numbers may repeat from season to season.
        for (QQuickItem *i : screen.shownItems()) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(i);
            shownButtons += iface != nullptr && i->inherits("QQuickAbstractButton") &&
                                    iface->text(QAccessible::Name).startsWith("Play episode ")
                                ? 1
                                : 0;
        }
        QCOMPARE(shownButtons, buttons);
        QCOMPARE(texts.contains("More like this"), !state->similar().isEmpty());

        // Signed in, the header's first button opens the player on the queue.
        TestSession::signOut();
        QVERIFY(signInAsDemo());
        // The same function run on the same detail gives the queue the page should hand over. An
        // empty one would leave the click nothing to open, so that is ruled out first.
        const EpisodeQueue queue = playableEpisodeQueue(detail);
        QVERIFY(!queue.isEmpty());
        QQuickItem *play = screen.button("Episodes");
        QVERIFY(play);
        screen.click(play);
        // The navigator only notes the push and this page stays in the window, so the later clicks
        // still reach it and their pushes follow at index 1 and on.
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("PlayerScreen"));
        const auto request =
            m_scope->navigator.pushed.at(0).properties.value("request").value<PlayerRequest>();
        QCOMPARE(request.episodes, queue);
        QCOMPARE(request.contentId, queue.first().id);
        QCOMPARE(request.episodeIndex, 0);

        // My List on the real service.
        QVERIFY(screen.button("My List"));
        screen.click(screen.button("My List"));
        // The text appears once the service has answered the save, hence the wait.
        QTRY_COMPARE(m_messages->shown, QStringList{"Added to My List"});

        // A cast entry opens the person's page.
        QQuickItem *entry = screen.button(firstPerson.value("name").toString());
        QVERIFY(entry);
        screen.click(entry);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 2);
        QCOMPARE(m_scope->navigator.pushed.at(1).screen, QString("PersonScreen"));
        QCOMPARE(m_scope->navigator.pushed.at(1).properties.value("personId").toLongLong(),
                 firstPerson.value("id").toInteger());

        QVERIFY(screen.button("Back"));
        screen.click(screen.button("Back"));
        QCOMPARE(m_scope->navigator.popped.size(), 1);
    }

    // A movie's header is 610 high in a wide window and 560 in a narrow one;
    // a movie has no episode list.
    void moviePage_data()
    {
        QTest::addColumn<int>("width");
        // The values in each row must have exactly the column's type, so the heights are written
        // 610.0 and 560.0; a plain 610 would be an int.
        QTest::addColumn<qreal>("headerHeight");
        QTest::newRow("wide") << 1440 << 610.0;
        QTest::newRow("narrow") << 899 << 560.0;
    }
    void moviePage()
    {
        QFETCH(int, width);
        QFETCH(qreal, headerHeight);
        const QList<MediaItem> movies = QCoro::waitFor(CatalogApi().movies());
        QVERIFY(!movies.isEmpty());
        Screen screen("DetailScreen", {{"item", QVariant::fromValue(movies.first())}},
                      {width, 800});
        auto *state = screen.state<DetailScreenState>();
        QTRY_COMPARE(state->status(), DetailScreenState::Status::Loaded);
        auto *header = screen.root()->findChild<QQuickItem *>("detail-header");
        QVERIFY(header);
        QCOMPARE(header->height(), headerHeight);
        QTRY_VERIFY(screen.texts().contains("Cast & crew"));
        const QStringList texts = screen.texts();
        QVERIFY(texts.contains(movies.first().title));
        QVERIFY(texts.contains("Play"));
        // A series page uses this word for its list heading and for its main button, so its
        // absence speaks for both.
        QVERIFY(!texts.contains("Episodes"));
        QVERIFY(texts.contains("Cast & crew"));
        QCOMPARE(texts.contains("More like this"), !state->similar().isEmpty());
    }

    // A title the service does not know: its text, "Retry" and "Back".
    void failedLoad()
    {
        MediaItem item;
        // An id the service must not have. The other fields stand in for the card that would
        // normally supply the item.
        item.id = 987654;
        item.type = "movie";
        item.title = "Nowhere";
        Screen screen("DetailScreen", {{"item", QVariant::fromValue(item)}});
        auto *state = screen.state<DetailScreenState>();
        QTRY_COMPARE(state->status(), DetailScreenState::Status::Failed);
        QVERIFY(!state->errorText().isEmpty());
        QTRY_VERIFY(screen.texts().contains(state->errorText()));
        QVERIFY(screen.button("Retry"));
        QVERIFY(screen.button("Back"));
        screen.click(screen.button("Back"));
        QCOMPARE(m_scope->navigator.popped.size(), 1);
    }

    // A person with credits in and out of the catalogue: the given name at
    // once, the header, the grid's columns, dimmed credits that ignore clicks.
    void personPage()
    {
        const QJsonObject movie = fetchData("/movies/1");
        QJsonObject chosen;
        // Goes through the cast and crew of movie 1 until one person has both kinds of credit. A
        // numeric "local_id" marks a credit as in the library; a null or missing one marks it as
        // out.
        for (const QJsonValue &p : movie.value("people").toArray()) {
            const QJsonObject person =
                fetchData(QStringLiteral("/people/%1").arg(p.toObject().value("id").toInteger()));
            bool in = false;
            bool out = false;
            for (const QJsonValue &c : person.value("credits").toArray()) {
                (c.toObject().value("local_id").isDouble() ? in : out) = true;
            }
            if (in && out) {
                chosen = person;
                break;
            }
        }
        QVERIFY2(!chosen.isEmpty(),
                 "no person of movie 1 has credits both in and out of the library");
        const QString name = chosen.value("name").toString();

        Screen screen(
            "PersonScreen",
            {{"personId", QString::number(chosen.value("id").toInteger())}, {"name", name}},
            {1440, 900});
        QVERIFY(screen.root());
        QVERIFY(screen.texts().contains(name)); // in the top bar before the answer
        auto *state = screen.state<PersonScreenState>();
        QTRY_COMPARE(state->status(), PersonScreenState::Status::Loaded);
        // Once in the top bar and once in the header that comes with the answer.
        QTRY_COMPARE(screen.texts().count(name), 2);

        auto *grid = screen.root()->findChild<QQuickItem *>("person-credits");
        QVERIFY(grid);
        QCOMPARE(grid->property("columns").toInt(), 7);
        // The new width reaches the grid through the window's signal, so the column count is
        // waited for. The steps 1440, 1199, 699 and 1440 should give 7, 5, 3 and 7 columns, which
        // tests growing as well as shrinking.
        screen.window()->resize(1199, 900);
        QTRY_COMPARE(grid->property("columns").toInt(), 5);
        screen.window()->resize(699, 900);
        QTRY_COMPARE(grid->property("columns").toInt(), 3);
        screen.window()->resize(1440, 900);
        QTRY_COMPARE(grid->property("columns").toInt(), 7);

        // Find the first credit of each kind among the cards built.
        QQuickItem *inCard = nullptr;
        QQuickItem *outCard = nullptr;
        const QJsonArray credits = chosen.value("credits").toArray();
        QTRY_VERIFY(!screen.named(credits.at(0).toObject().value("title").toString()).isEmpty());
        for (const QJsonValue &c : credits) {
            const QString title = c.toObject().value("title").toString();
            const QList<QQuickItem *> cards = screen.named(title);
            // A credit may have no card built yet, for example far down the grid; it is left out.
            if (cards.isEmpty()) {
                continue;
            }
            // A reference to one of the two pointers, so the first card of each kind is kept. With
            // credits in, out, in, the first fills inCard, the second outCard, and the third
            // changes nothing.
            QQuickItem *&slot = c.toObject().value("local_id").isDouble() ? inCard : outCard;
            if (slot == nullptr) {
                slot = cards.first();
            }
        }
        QVERIFY(inCard && outCard);
        QCOMPARE(outCard->opacity(), 0.55);
        QVERIFY(!outCard->isEnabled());
        QVERIFY(screen.texts().contains("Not in library"));

        // The dimmed card is clicked first, while nothing has been pushed. The exact count of 1
        // after the second click then also shows that the first had no late effect.
        screen.click(outCard);
        QCOMPARE(m_scope->navigator.pushed.size(), 0);
        screen.click(inCard);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("DetailScreen"));
        QCOMPARE(m_scope->navigator.pushed.at(0).properties.value("item").value<MediaItem>().title,
                 inCard->property("title").toString());
    }
};

// Supplies a main() with a GUI application. The .moc include after it is needed because a Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(DetailScreenTest)
#include "tst_detailscreen.moc"
