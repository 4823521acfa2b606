// The browse screen, home page and cards in a real window, against a scripted
// catalogue on loopback.
#include "browse/BrowseScreenState.h"
#include "FocusInView.h"
#include "HttpFixture.h"
#include "ScreenPixels.h"
#include "service/MediaItem.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "ViewHarness.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// A catalogue list answer of `count` items named "<prefix> 1", "<prefix> 2", ...
QByteArray listJson(int count, const QString &prefix, const QString &origin)
{
    QJsonArray data;
    for (int i = 1; i <= count; ++i) {
        data.append(QJsonObject{{"id", i},
                                {"title", QStringLiteral("%1 %2").arg(prefix).arg(i)},
                                {"year", 2000 + i},
                                {"genre", "Drama"},
                                {"rating", 7.5},
                                {"overview", "An overview."},
                                {"poster_url", origin + "/img/none.jpg"}});
    }
    return QJsonDocument(QJsonObject{{"data", data}, {"page", 1}, {"total_pages", 1}}).toJson();
}

QQuickItem *named(ViewHarness &h, const QString &name)
{
    const auto items = itemsNamed(h.root(), name);
    return items.isEmpty() ? nullptr : items.first();
}

// The visible item named `name` that has the property `property` (to tell a
// card or a tile from a heading with the same text).
QQuickItem *namedWith(ViewHarness &h, const QString &name, const char *property)
{
    const auto items = itemsNamed(h.root(), name);
    for (QQuickItem *item : items) {
        if (item->property(property).isValid()) {
            return item;
        }
    }
    return nullptr;
}

QQuickItem *card(ViewHarness &h, const QString &title)
{
    return namedWith(h, title, "interactive");
}
QQuickItem *tile(ViewHarness &h, const QString &label)
{
    return namedWith(h, label, "selected");
}

BrowseScreenState *state(ViewHarness &h)
{
    return h.root()->findChild<BrowseScreenState *>();
}

void click(ViewHarness &h, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(h.view(), Qt::LeftButton, {}, centre.toPoint());
}

QColor backgroundColor(QQuickItem *control)
{
    auto *background = control->property("background").value<QQuickItem *>();
    return background != nullptr ? background->property("color").value<QColor>() : QColor();
}

} // namespace

class BrowseViewTest : public QObject
{
    Q_OBJECT
    HttpFixture server;
    HttpFixture *fixture = &server; // one server for the run, reset between cases
    std::unique_ptr<TestScope> scope;

    void serve(int movies, int series)
    {
        const QString origin = fixture->origin().toString();
        fixture->on("GET", "/api/v1/movies",
                    FixtureResponse::json(listJson(movies, "Movie", origin)));
        fixture->on("GET", "/api/v1/tv", FixtureResponse::json(listJson(series, "Series", origin)));
    }

private slots:
    void initTestCase() { useAppStyle(); }

    void init()
    {
        fixture->reset();
        ServiceConfig::setOrigin(fixture->origin());
        scope = std::make_unique<TestScope>();
    }

    void cleanup() { scope.reset(); }

    // 899 is narrow (bottom bar), 900 is wide (side rail); resizing across the
    // line keeps the destination.
    void wideRuleSwitchesNavigation()
    {
        serve(5, 2);
        ViewHarness h({899, 700});
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/BrowseScreen.qml")));
        auto *bottom = h.find("bottom-nav");
        auto *side = h.find("side-nav");
        QVERIFY(bottom && side);
        QVERIFY(bottom->isVisible());
        QVERIFY(!side->isVisible());

        QQuickItem *seriesTab = namedWith(h, "Series", "current");
        QVERIFY(seriesTab != nullptr);
        click(h, seriesTab);
        QTRY_COMPARE(state(h)->selectedIndex(), 2);
        QTRY_VERIFY(named(h, "Search series") != nullptr);

        h.resize(900, 700);
        QTRY_VERIFY(side->isVisible());
        QVERIFY(!bottom->isVisible());
        QCOMPARE(state(h)->selectedIndex(), 2);
        QQuickItem *seriesTile = tile(h, "Series");
        QVERIFY(seriesTile != nullptr);
        QVERIFY(seriesTile->property("selected").toBool());
        QVERIFY(tile(h, "Live TV") != nullptr); // the rail's own label for Live

        h.resize(899, 700);
        QTRY_VERIFY(bottom->isVisible());
        QVERIFY(namedWith(h, "Live", "current") != nullptr);
        QVERIFY(namedWith(h, "Series", "current")->property("current").toBool());
        QCOMPARE(state(h)->selectedIndex(), 2);
    }

    // A tile focused from the keyboard is white with black content (also the
    // selected one); each activation key switches to its destination.
    void tileFocusAndActivationKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Select") << int(Qt::Key_Select);
    }
    void tileFocusAndActivationKeys()
    {
        QFETCH(int, key);
        serve(5, 2);
        ViewHarness h({1280, 800});
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/BrowseScreen.qml")));
        QQuickItem *home = tile(h, "Home");
        QQuickItem *movies = tile(h, "Movies");
        QVERIFY(home && movies);

        home->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(home->property("focused").toBool());
        QTRY_COMPARE(backgroundColor(home), QColor("white"));
        QCOMPARE(home->property("contentColor").value<QColor>(), QColor("black"));

        QTest::keyClick(h.view(), Qt::Key_Tab);
        QTRY_VERIFY(movies->property("focused").toBool());
        QTRY_COMPARE(backgroundColor(movies), QColor("white"));
        QTRY_COMPARE(backgroundColor(home), QColor("#E50914")); // selected, no longer focused

        QTest::keyClick(h.view(), Qt::Key(key));
        QTRY_COMPARE(state(h)->selectedIndex(), 1);
        QTRY_VERIFY(named(h, "Search movies") != nullptr);
    }

    // A card focused from the keyboard grows to 1.09 with a white border; the
    // pointer passing over another changes nothing; Enter opens the detail.
    void focusedCardGrowsAndEnterOpensDetail()
    {
        serve(40, 5);
        ViewHarness h({1280, 900});
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/BrowseScreen.qml")));
        QTRY_VERIFY(card(h, "Movie 2") != nullptr);
        QQuickItem *first = card(h, "Movie 1");
        QQuickItem *second = card(h, "Movie 2");
        QVERIFY(first && second);

        // Between the first two cards the page shows, until the focused card's
        // red glow spreads over it.
        const auto besideFirst = [first] {
            const QPointF edge = first->mapToScene(QPointF(first->width(), first->height() / 2));
            return QPoint(qRound(edge.x()) + 4, qRound(edge.y()));
        };
        const QColor page("#07090D");
        QTRY_COMPARE(ScreenPixels::read(h.view()).pixelColor(besideFirst()), page);

        first->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(first->scale(), 1.09);
        QVERIFY(first->property("focused").toBool());
        QColor glow;
        QTRY_VERIFY((glow = ScreenPixels::read(h.view()).pixelColor(besideFirst()),
                     glow.red() > page.red() + 25 && glow.green() <= page.green() + 3));

        const QPointF over = second->mapToScene(QPointF(second->width() / 2, second->height() / 2));
        QTest::mouseMove(h.view(), over.toPoint());
        QTest::qWait(250); // longer than the card's animation
        QCOMPARE(second->scale(), 1.0);

        QTest::keyClick(h.view(), Qt::Key_Return);
        QTRY_COMPARE(scope->navigator.pushed.size(), 1);
        QCOMPARE(scope->navigator.pushed.first().screen, QString("DetailScreen"));
        QCOMPARE(scope->navigator.pushed.first().properties.value("item").value<MediaItem>().title,
                 QString("Movie 1"));

        // The arrow keys walk along the rail.
        QTest::keyClick(h.view(), Qt::Key_Right);
        QTRY_VERIFY(second->hasActiveFocus());
        QTRY_COMPARE(second->scale(), 1.09);
        QTRY_COMPARE(first->scale(), 1.0);
    }

    // A card that takes the keyboard focus scrolls into view, along its rail and down the page,
    // with its growth and glow inside the visible area (the window and every clipping view).
    void focusedCardKeptInView_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("window");
        QTest::newRow("off the rail's right end") << "Movie 8" << QSize(1280, 900);
        QTest::newRow("back at the rail's start") << "Movie 1" << QSize(1280, 900);
        QTest::newRow("below the fold") << "Series 3" << QSize(1280, 600);
        QTest::newRow("first rail, short window") << "Movie 2" << QSize(1280, 600);
    }
    void focusedCardKeptInView()
    {
        QFETCH(QString, title);
        QFETCH(QSize, window);
        serve(40, 5);
        ViewHarness h(window);
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/BrowseScreen.qml")));
        QTRY_VERIFY(card(h, "Series 3") != nullptr && card(h, "Movie 8") != nullptr);
        // Somewhere else first: the far end of the rail, so that the way back scrolls too.
        card(h, "Movie 8")->forceActiveFocus(Qt::TabFocusReason);
        QTest::qWait(300);
        QQuickItem *target = card(h, title);
        QVERIFY(target != nullptr);
        target->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(target->scale(), 1.09);

        const QString outside = focusOutsideView(target);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        // The room the card itself keeps.
        QCOMPARE(target->property("focusReach").toReal(), cardFocusReachFor(target));
    }

    // The movie list decides the page: the error view (and Try again), the
    // empty note, or the page with its rails; a pending series list leaves a gap.
    void homePageStates()
    {
        fixture->onSequence(
            "GET", "/api/v1/movies",
            {FixtureResponse::json("down", 503),
             FixtureResponse::json(listJson(10, "Movie", fixture->origin().toString()))});
        fixture->onSequence(
            "GET", "/api/v1/tv",
            {FixtureResponse::json("down", 503),
             FixtureResponse::json(listJson(3, "Series", fixture->origin().toString()))
                 .withDelay(std::chrono::milliseconds(1500))});
        ViewHarness h({1280, 900});
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/BrowseScreen.qml")));
        QTRY_VERIFY(named(h, "Quillar is unavailable right now") != nullptr);
        QQuickItem *retry = named(h, "Try again");
        QVERIFY(retry != nullptr);
        click(h, retry);

        QTRY_VERIFY(named(h, "New on Quillar") != nullptr);
        QVERIFY(named(h, "Quillar is unavailable right now") == nullptr);
        QTRY_VERIFY(named(h, "Trending now") != nullptr); // shown with no cards
        auto *gap = h.find("series-gap");
        QVERIFY(gap != nullptr);
        QVERIFY(gap->isVisible());
        QCOMPARE(gap->height(), 260.0);
        QVERIFY(named(h, "Binge-worthy series") == nullptr);
        QTRY_VERIFY(named(h, "Binge-worthy series") != nullptr);
        QVERIFY(!gap->isVisible());
    }

    void emptyListShowsTheNote()
    {
        serve(0, 4);
        ViewHarness h({1280, 800});
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/BrowseScreen.qml")));
        QTRY_VERIFY(named(h, "No titles are published yet.") != nullptr);
        QVERIFY(named(h, "Binge-worthy series") == nullptr);
    }
};

QTEST_MAIN(BrowseViewTest)
#include "tst_browse_view.moc"
