// The search page in a real window of the browse screen, against the local
// service: typing shows movies, series and channels; the grid's layout; the
// keyboard from the field into the grid and back; a channel through sign-in.
#include "app/ImageCache.h"
#include "browse/BrowseScreenState.h"
#include "browse/SearchViewState.h"
#include "FocusInView.h"
#include "platform/Timings.h"
#include "Replies.h"
#include "service/CatalogApi.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestService.h"
#include "TestSession.h"
#include "ViewHarness.h"

#include <QCoro/QCoroTask>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {

// Typed as a user would; the service matches it in any case, and so does the
// page's series filter.
const QString kTyped = QStringLiteral("Mar");
const QString kHint = QStringLiteral("Search movies and series");

struct Expected
{
    QStringList movies;
    QStringList series;
    QStringList channels;
    [[nodiscard]] QStringList all() const { return movies + series + channels; }
};

// What the page should show for `query`, asked of the service directly.
Expected expectedFor(const QString &query)
{
    Expected e;
    CatalogApi catalog;
    for (const MediaItem &m : QCoro::waitFor(catalog.movies(query))) {
        e.movies.append(m.title);
    }
    for (const MediaItem &m : QCoro::waitFor(catalog.tv())) {
        if (m.title.toLower().contains(query.toLower())) {
            e.series.append(m.title);
        }
    }
    for (const QJsonObject &c : QCoro::waitFor(catalog.live(query))) {
        e.channels.append(c.value("name").toString());
    }
    return e;
}

QStringList shown(const SearchViewState &state)
{
    QStringList out;
    for (const SearchResult &result : state.results()) {
        if (const auto *item = std::get_if<MediaItem>(&result)) {
            out.append(item->title);
        } else {
            out.append(std::get<QJsonObject>(result).value("name").toString());
        }
    }
    return out;
}

// The visible item named `name` that has `property` (a card has
// "interactive", a channel tile "logoUrl", a rail tile "selected").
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

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void click(ViewHarness &h, QQuickItem *item)
{
    QTest::mouseClick(h.view(), Qt::LeftButton, {}, sceneRect(item).center().toPoint());
}

// Types `text` into the focused control, one key after the other.
void typeText(ViewHarness &h, const QString &text)
{
    for (const QChar c : text) {
        QTest::keyClick(h.view(), c.toLatin1());
    }
}

bool showsText(QQuickItem *root, const QString &text)
{
    // The items under `root`, not `root` itself.
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        const QList<QQuickItem *> items = treeItems(child, Walk::VisibleOnly);
        for (QQuickItem *item : items) {
            if (item->property("text").toString() == text) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class SearchViewTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestSession> m_session;
    std::unique_ptr<TestScope> m_scope;
    Expected m_expected;
    QTemporaryDir m_imageCache;

    // The browse screen on its Search page.
    void openSearch(ViewHarness &h)
    {
        // Posters and logos come from the service as in the app.
        h.view()->engine()->addImageProvider(QStringLiteral("net"),
                                             new NetworkImageProvider(m_imageCache.path()));
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/BrowseScreen.qml")));
        auto *browse = h.root()->findChild<BrowseScreenState *>();
        QVERIFY(browse != nullptr);
        browse->select(BrowseScreenState::Search);
        QTRY_VERIFY(h.find("search-field") != nullptr);
    }

    static SearchViewState *state(ViewHarness &h)
    {
        return h.root()->findChild<SearchViewState *>();
    }

    static QQuickItem *field(ViewHarness &h) { return h.find("search-field"); }
    static QQuickItem *grid(ViewHarness &h) { return h.find("search-results"); }

    void typeAndWait(ViewHarness &h, const QString &text)
    {
        typeText(h, text);
        QTRY_COMPARE(grid(h)->property("count").toInt(), int(m_expected.all().size()));
        QTRY_VERIFY(!state(h)->loading());
    }

private slots:
    void initTestCase()
    {
        useAppStyle();
        QVERIFY2(useLocalService(), kNoLocalService);
        m_expected = expectedFor(kTyped);
        // The query must reach all three kinds for this test to mean anything.
        QVERIFY(!m_expected.movies.isEmpty());
        QVERIFY(!m_expected.series.isEmpty());
        QVERIFY(!m_expected.channels.isEmpty());
    }

    void init()
    {
        Timings t;
        t.debounce = 100ms;
        m_session = std::make_unique<TestSession>();
        m_scope = std::make_unique<TestScope>(t);
    }

    void cleanup()
    {
        m_scope.reset();
        m_session.reset();
    }

    // Typing in the field (focused as the page shows) fills the grid with the
    // service's movies, the matching series and the channels, in that order.
    void typingShowsMixedResults()
    {
        ViewHarness h({1280, 800});
        openSearch(h);
        QQuickItem *input = field(h);
        QTRY_VERIFY(input->hasActiveFocus());
        QVERIFY(itemsNamed(h.root(), kHint).contains(input));
        QCOMPARE(grid(h)->property("count").toInt(), 0); // nothing before the first search

        typeAndWait(h, kTyped);
        QCOMPARE(shown(*state(h)), m_expected.all());
        QVERIFY(namedWith(h, m_expected.movies.first(), "interactive") != nullptr);

        // Down to the series and the channels.
        QMetaObject::invokeMethod(grid(h), "positionViewAtIndex",
                                  Q_ARG(int, int(m_expected.movies.size())),
                                  Q_ARG(int, 1 /* GridView.Beginning */));
        QTRY_VERIFY(namedWith(h, m_expected.series.first(), "interactive") != nullptr);
        QMetaObject::invokeMethod(grid(h), "positionViewAtEnd");
        QQuickItem *channel = nullptr;
        QTRY_VERIFY((channel = namedWith(h, m_expected.channels.last(), "logoUrl")) != nullptr);
        QVERIFY(showsText(channel, "LIVE TV"));
        QVERIFY(showsText(channel, m_expected.channels.last()));
    }

    // Insets, columns, gaps and the shape of the cells, wide and narrow.
    void gridLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("left");
        QTest::addColumn<qreal>("right");
        QTest::newRow("wide") << 1280 << 6 << 132.0 << 108.0;
        QTest::newRow("wide at 900") << 900 << 6 << 132.0 << 108.0;
        QTest::newRow("narrow") << 899 << 3 << 20.0 << 20.0;
    }
    void gridLayout()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(qreal, left);
        QFETCH(qreal, right);
        ViewHarness h({width, 900});
        openSearch(h);
        typeAndWait(h, kTyped);
        QVERIFY(m_expected.movies.size() > columns);

        const QRectF box = sceneRect(field(h));
        QCOMPARE(box.left(), left);
        QCOMPARE(box.right(), width - right);
        QCOMPARE(field(h)->property("background").value<QQuickItem *>()->property("radius"),
                 QVariant(18.0));

        QQuickItem *first = namedWith(h, m_expected.movies.at(0), "interactive");
        QQuickItem *second = namedWith(h, m_expected.movies.at(1), "interactive");
        QQuickItem *last = namedWith(h, m_expected.movies.at(columns - 1), "interactive");
        QQuickItem *below = namedWith(h, m_expected.movies.at(columns), "interactive");
        QVERIFY(first && second && last && below);
        const QRectF a = sceneRect(first);
        QCOMPARE(a.left(), left);
        QVERIFY(qAbs(a.width() / a.height() - 0.65) < 0.005);
        QVERIFY(qAbs(sceneRect(second).left() - a.right() - 14) < 0.5);
        QVERIFY(qAbs(sceneRect(last).right() - (width - right)) < 0.5);
        QVERIFY(qAbs(sceneRect(below).top() - a.bottom() - 18) < 0.5);
        QCOMPARE(sceneRect(below).left(), left);
    }

    // Down from the field into the grid, arrows through it, Enter opens the
    // focused title; Up from the top row goes back; Escape empties the field.
    void keyboardThroughTheResults()
    {
        ViewHarness h({1280, 800});
        openSearch(h);
        typeAndWait(h, kTyped);
        QQuickItem *first = namedWith(h, m_expected.movies.at(0), "interactive");
        QQuickItem *second = namedWith(h, m_expected.movies.at(1), "interactive");
        QVERIFY(first && second);

        QTest::keyClick(h.view(), Qt::Key_Down);
        QTRY_VERIFY(first->hasActiveFocus());
        // The first row's focused card shows whole: its border and glow are not cut above.
        QTRY_COMPARE(first->scale(), 1.09);
        const QString outside = focusOutsideView(first);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        QTest::keyClick(h.view(), Qt::Key_Right);
        QTRY_VERIFY(second->hasActiveFocus());
        QTRY_COMPARE(second->scale(), 1.09);
        QTest::keyClick(h.view(), Qt::Key_Return);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("DetailScreen"));
        QCOMPARE(m_scope->navigator.pushed.at(0).properties.value("item").value<MediaItem>().title,
                 m_expected.movies.at(1));

        QTest::keyClick(h.view(), Qt::Key_Down);
        QQuickItem *under = namedWith(h, m_expected.movies.at(7), "interactive");
        QVERIFY(under != nullptr);
        QTRY_VERIFY(under->hasActiveFocus());
        QTest::keyClick(h.view(), Qt::Key_Up);
        QTRY_VERIFY(second->hasActiveFocus());
        QTest::keyClick(h.view(), Qt::Key_Up);
        QTRY_VERIFY(field(h)->hasActiveFocus());

        QTest::keyClick(h.view(), Qt::Key_Escape);
        QCOMPARE(field(h)->property("text").toString(), QString());
        QTRY_COMPARE(grid(h)->property("count").toInt(), 0);
        QVERIFY(!state(h)->loading());
    }

    // Enter in the field searches without waiting for the pause.
    void enterSearchesAtOnce()
    {
        Timings t = timings();
        t.debounce = 20s;
        setTimings(t);
        ViewHarness h({1280, 800});
        openSearch(h);
        typeText(h, kTyped);
        QVERIFY(state(h)->searchPending());
        QTest::keyClick(h.view(), Qt::Key_Return);
        QQuickItem *progress = h.find("search-progress");
        QVERIFY(progress != nullptr);
        QVERIFY(progress->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(grid(h)->property("count").toInt(), int(m_expected.all().size()),
                                  10000);
        QTRY_VERIFY(!progress->isVisible());
        QVERIFY(!state(h)->searchPending());
    }

    // A channel tile tapped while signed out opens the sign-in screen; once
    // signed in, the live player opens for that channel.
    void channelTileOpensPlayerAfterSignIn()
    {
        ViewHarness h({1280, 800});
        openSearch(h);
        typeAndWait(h, kTyped);
        const QString name = m_expected.channels.last();
        QMetaObject::invokeMethod(grid(h), "positionViewAtEnd");
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = namedWith(h, name, "logoUrl")) != nullptr);
        QTest::qWait(50); // let the view settle where it scrolled to
        click(h, tile);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("AuthScreen"));
        QVERIFY(signInAsDemo());
        m_scope->navigator.closeTop();
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 2);
        QCOMPARE(m_scope->navigator.pushed.at(1).screen, QString("LiveChannelPlayer"));
        const QJsonObject channel =
            m_scope->navigator.pushed.at(1).properties.value("channel").value<QJsonObject>();
        QCOMPARE(channel.value("name").toString(), name);
        QVERIFY(channel.contains("id"));
        QVERIFY(channel.contains("country_code"));
    }

    // Leaving Search and coming back shows an empty page again.
    void comingBackShowsAnEmptyPage()
    {
        ViewHarness h({1280, 800});
        openSearch(h);
        typeAndWait(h, kTyped);
        auto *browse = h.root()->findChild<BrowseScreenState *>();
        browse->select(BrowseScreenState::Home);
        QTRY_VERIFY(h.find("search-field") == nullptr);
        browse->select(BrowseScreenState::Search);
        QTRY_VERIFY(h.find("search-field") != nullptr);
        QCOMPARE(field(h)->property("text").toString(), QString());
        QCOMPARE(grid(h)->property("count").toInt(), 0);
        QTRY_VERIFY(field(h)->hasActiveFocus());
    }
};

QTEST_MAIN(SearchViewTest)
#include "tst_search_view.moc"
