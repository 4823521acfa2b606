// The archive pages in a real window against the local service: real pages
// of cards, the pager from mouse and keyboard, arrow keys through the grid,
// channel cards and the filter sheet.
#include "app/ImageCache.h"
#include "archive/RemoteArchiveState.h"
#include "FocusInView.h"
#include "service/MediaItem.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestService.h"
#include "ViewHarness.h"

#include <memory>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// The service's own answer for `pathAndQuery` under the API base, fetched
// directly: what the page is expected to show.
QJsonObject fetch(const QString &pathAndQuery)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply =
        manager.get(QNetworkRequest(QUrl(testServiceOrigin() + "/api/v1" + pathAndQuery)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished()) {
        done.wait(20000);
    }
    QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return object;
}

QString pageText(const QJsonObject &answer)
{
    return QStringLiteral("Page %1 of %2 \u00B7 %3 titles")
        .arg(answer.value("page").toInt())
        .arg(answer.value("total_pages").toInt())
        .arg(answer.value("total").toInt());
}

QString entryName(const QJsonObject &answer, int index)
{
    const QJsonObject entry = answer.value("data").toArray().at(index).toObject();
    return entry.contains("title") ? entry.value("title").toString()
                                   : entry.value("name").toString();
}

QQuickItem *named(QQuickItem *root, const QString &name)
{
    const auto items = itemsNamed(root, name);
    return items.isEmpty() ? nullptr : items.first();
}

QString focusedName(ViewHarness &h)
{
    QQuickItem *item = h.view()->activeFocusItem();
    return item != nullptr ? item->property("toolTip").toString() : QString();
}

QByteArray archiveQml(const QString &type);

// A window showing the archive of `type`, with the app's image loader.
bool showArchive(ViewHarness &h, const QString &type)
{
    h.view()->engine()->addImageProvider(QStringLiteral("net"), new NetworkImageProvider());
    return h.loadQml(archiveQml(type));
}

QByteArray archiveQml(const QString &type)
{
    return QStringLiteral("import QtQuick\nimport Quillar\n"
                          "RemoteArchive { type: \"%1\" }\n")
        .arg(type)
        .toUtf8();
}

} // namespace

class ArchiveViewTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestScope> m_scope;

    static RemoteArchiveState *state(ViewHarness &h)
    {
        return h.root()->property("archive").value<RemoteArchiveState *>();
    }

private slots:
    void initTestCase()
    {
        useAppStyle();
        QVERIFY2(useLocalService(), kNoLocalService);
    }

    void init() { m_scope = std::make_unique<TestScope>(); }
    void cleanup() { m_scope.reset(); }

    // The movie archive shows the service's first page as cards in five
    // columns (a window 1280 wide); arrows move the focus through the grid,
    // Enter opens the focused title; Tab reaches the pager, whose buttons page
    // through the archive while the focus stays on the pagination row.
    void moviesPageGridAndPager()
    {
        const QJsonObject first = fetch("/catalog/movies?page=1&per_page=30&sort=popular");
        QVERIFY(first.value("total_pages").toInt() >= 2);
        const int lastPage = first.value("total_pages").toInt();
        const QJsonObject second = fetch("/catalog/movies?page=2&per_page=30&sort=popular");
        const QJsonObject last =
            fetch(QStringLiteral("/catalog/movies?page=%1&per_page=30&sort=popular").arg(lastPage));

        ViewHarness h({1280, 800});
        QVERIFY(showArchive(h, "movie"));
        QVERIFY(named(h.root(), "Movies") != nullptr);
        QVERIFY(named(h.root(), "Search movies") != nullptr);
        QVERIFY(named(h.root(), "Filter and sort") != nullptr);
        QTRY_VERIFY(named(h.root(), entryName(first, 0)) != nullptr);
        auto *text = h.find("page-text");
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), pageText(first));
        auto *grid = h.find("archive-grid");
        QVERIFY(grid);
        QCOMPARE(grid->property("count").toInt(), first.value("data").toArray().size());
        QCOMPARE(qRound(grid->width() / grid->property("cellWidth").toReal()), 5);
        // Cards are 0.65 as wide as high, padding aside.
        QVERIFY(qAbs(grid->property("cellWidth").toReal() / grid->property("cellHeight").toReal() -
                     0.65) < 0.01);
        QCOMPARE(state(h)->leftMargin(), 132);

        // A focused card of the first row shows whole above: its border and glow are not cut.
        QQuickItem *top = named(h.root(), entryName(first, 2));
        top->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(top->scale(), 1.09);
        const qreal reach = cardFocusReachFor(top);
        const QRectF clipped = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
        const QRectF topCard = top->mapRectToScene(QRectF(0, 0, top->width(), top->height()));
        QVERIFY2(topCard.center().y() - top->height() / 2 - reach >= clipped.top(),
                 qPrintable(QStringLiteral("card top %1, reach %2, grid top %3")
                                .arg(topCard.center().y() - top->height() / 2)
                                .arg(reach)
                                .arg(clipped.top())));

        // Arrows move the focus; the focused card grows.
        QQuickItem *card = named(h.root(), entryName(first, 0));
        card->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(card->hasActiveFocus());
        QTest::keyClick(h.view(), Qt::Key_Right);
        QQuickItem *right = named(h.root(), entryName(first, 1));
        QTRY_VERIFY(right->hasActiveFocus());
        QTRY_COMPARE(right->scale(), 1.09);
        QTRY_COMPARE(card->scale(), 1.0);
        QTest::keyClick(h.view(), Qt::Key_Down);
        QQuickItem *below = named(h.root(), entryName(first, 6));
        QTRY_VERIFY(below->hasActiveFocus());
        QTest::keyClick(h.view(), Qt::Key_Return);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("DetailScreen"));
        QCOMPARE(m_scope->navigator.pushed.at(0).properties.value("item").value<MediaItem>().title,
                 entryName(first, 6));

        // Tab leaves the grid for the pager: "First page" and "Previous page"
        // are off on page 1, so "Next page" takes it.
        QTest::keyClick(h.view(), Qt::Key_Tab);
        QTRY_COMPARE(focusedName(h), QString("Next page"));
        QTest::keyClick(h.view(), Qt::Key_Return);
        QTRY_COMPARE(text->property("text").toString(), pageText(second));
        QTRY_VERIFY(named(h.root(), entryName(second, 0)) != nullptr);
        QTRY_COMPARE(focusedName(h), QString("Next page"));
        grid = h.find("archive-grid");
        QVERIFY(grid->property("atYBeginning").toBool());

        // The last page: "Next" and "Last" go off, the focus stays in the row.
        QTest::keyClick(h.view(), Qt::Key_Tab);
        QTRY_COMPARE(focusedName(h), QString("Last page"));
        QTest::keyClick(h.view(), Qt::Key_Space);
        QTRY_COMPARE(text->property("text").toString(), pageText(last));
        QTRY_COMPARE(focusedName(h), QString("Previous page"));

        // The pointer works too.
        QQuickItem *firstButton = named(h.root(), "First page");
        QVERIFY(firstButton && firstButton->isEnabled());
        const QPointF centre =
            firstButton->mapToScene(QPointF(firstButton->width() / 2, firstButton->height() / 2));
        QTest::mouseClick(h.view(), Qt::LeftButton, {}, centre.toPoint());
        QTRY_COMPARE(text->property("text").toString(), pageText(first));
        QVERIFY(!named(h.root(), "First page")->isEnabled());
    }

    // Channels: a card per channel with its name and "country · quality" (or
    // "Live"), four columns in a window 1280 wide, 1.35 as wide as high.
    void liveChannelCards()
    {
        const QJsonObject first = fetch("/live-tv?page=1&per_page=30");
        QVERIFY(!first.value("data").toArray().isEmpty());
        ViewHarness h({1280, 800});
        QVERIFY(showArchive(h, "live"));
        QVERIFY(named(h.root(), "Live TV") != nullptr);
        QVERIFY(named(h.root(), "Search channels") != nullptr);
        QVERIFY(named(h.root(), "Country and filters") != nullptr);
        QTRY_VERIFY(named(h.root(), entryName(first, 0)) != nullptr);
        auto *grid = h.find("archive-grid");
        QCOMPARE(qRound(grid->width() / grid->property("cellWidth").toReal()), 4);
        QVERIFY(qAbs(grid->property("cellWidth").toReal() / grid->property("cellHeight").toReal() -
                     1.35) < 0.01);

        const QJsonObject channel = first.value("data").toArray().at(0).toObject();
        QQuickItem *card = named(h.root(), channel.value("name").toString());
        QVERIFY(card);
        const QString line =
            channel.value("country_name").toString() + " \u00B7 " +
            (channel.contains("quality") ? channel.value("quality").toString() : "Live");
        QCOMPARE(card->property("detailLine").toString(), line);
        auto *logo = card->findChild<QQuickItem *>("channel-logo");
        QVERIFY(logo);
        QTRY_COMPARE(logo->property("status").toInt(), 1); // Image.Ready
        QVERIFY(!logo->property("failed").toBool());

        // A logo that cannot be loaded shows the live-TV icon instead.
        const QJsonArray data = first.value("data").toArray();
        const auto broken = std::find_if(data.begin(), data.end(), [](const QJsonValue &v) {
            return v.toObject().value("logo_url").toString().contains("/missing/");
        });
        QVERIFY2(broken != data.end(), "the sample catalogue has a channel without a logo image");
        QQuickItem *brokenCard = named(h.root(), broken->toObject().value("name").toString());
        QVERIFY(brokenCard);
        auto *brokenLogo = brokenCard->findChild<QQuickItem *>("channel-logo");
        QTRY_VERIFY(brokenLogo->property("failed").toBool());
        QTRY_VERIFY(brokenCard->findChild<QQuickItem *>("channel-logo-fallback") != nullptr);

        // Enter while signed out goes to the sign-in screen first.
        card->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(h.view(), Qt::Key_Enter);
        QTRY_COMPARE(m_scope->navigator.pushed.size(), 1);
        QCOMPARE(m_scope->navigator.pushed.at(0).screen, QString("AuthScreen"));
    }

    // The filter sheet: the filter button opens it 70% of the window high
    // with the movie rows; a pick shows at once; dismissing it with Escape
    // loads page 1 with the pick.
    void filterSheet()
    {
        const QJsonObject choices = fetch("/movies/filters").value("data").toObject();
        const QJsonArray years = choices.value("years").toArray();
        QVERIFY(!years.isEmpty());
        const QString year = QString::number(years.at(0).toInteger());
        const QJsonObject filtered =
            fetch("/catalog/movies?page=1&per_page=30&sort=popular&year=" + year);

        ViewHarness h({1280, 800});
        QVERIFY(showArchive(h, "movie"));
        RemoteArchiveState *archive = state(h);
        QTRY_COMPARE(archive->status(), RemoteArchiveState::Status::Loaded);
        QQuickItem *button = named(h.root(), "Filter and sort");
        const QPointF centre =
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(h.view(), Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(archive->filtersOpen());

        QQuickItem *overlay = h.view()->contentItem();
        QTRY_VERIFY(named(overlay, "Filters") != nullptr);
        QTRY_VERIFY(named(overlay, "Apply filters") != nullptr);
        QVERIFY(named(overlay, "Reset filters") != nullptr);
        QVERIFY(named(overlay, "Sort: Popular") != nullptr);
        QVERIFY(named(overlay, "All genres") != nullptr);
        QTRY_VERIFY(named(overlay, "All years") != nullptr);
        auto *sheet = h.view()->contentItem()->findChild<QObject *>("filter-sheet");
        QVERIFY(sheet);
        QCOMPARE(qRound(sheet->property("height").toReal()), 560);

        archive->choose("year", year);
        QTRY_VERIFY(named(overlay, year) != nullptr);
        QTest::keyClick(h.view(), Qt::Key_Escape);
        QTRY_VERIFY(!archive->filtersOpen());
        QTRY_COMPARE(archive->status(), RemoteArchiveState::Status::Loaded);
        QTRY_COMPARE(h.find("page-text")->property("text").toString(), pageText(filtered));
        QTRY_VERIFY(named(h.root(), entryName(filtered, 0)) != nullptr);
    }

    // The filter sheet driven by the mouse alone: a drop-down opens its list and a click on a
    // row picks it; "Apply filters" closes the sheet and page 1 loads with the pick; "Reset
    // filters" puts every filter back to "all" and loads the unfiltered page 1.
    void filterSheetByClicks()
    {
        const QJsonObject choices = fetch("/movies/filters").value("data").toObject();
        const QJsonArray years = choices.value("years").toArray();
        QVERIFY(!years.isEmpty());
        const QString year = QString::number(years.at(0).toInteger());
        const QJsonObject filtered =
            fetch("/catalog/movies?page=1&per_page=30&sort=popular&year=" + year);
        const QJsonObject unfiltered = fetch("/catalog/movies?page=1&per_page=30&sort=popular");
        QVERIFY(pageText(filtered) != pageText(unfiltered));

        ViewHarness h({1280, 800});
        QVERIFY(showArchive(h, "movie"));
        RemoteArchiveState *archive = state(h);
        QTRY_COMPARE(archive->status(), RemoteArchiveState::Status::Loaded);
        QTRY_COMPARE(h.find("page-text")->property("text").toString(), pageText(unfiltered));
        QQuickItem *overlay = h.view()->contentItem();
        const auto click = [&h](QQuickItem *item) {
            QVERIFY(item != nullptr);
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QTest::mouseClick(h.view(), Qt::LeftButton, {}, centre.toPoint());
        };
        auto *sheet = overlay->findChild<QObject *>("filter-sheet");
        QVERIFY(sheet != nullptr);
        const auto openSheet = [&] {
            click(named(h.root(), "Filter and sort"));
            QTRY_VERIFY(archive->filtersOpen());
            QTRY_VERIFY(sheet->property("opened").toBool()); // its entry has settled
        };

        openSheet();
        if (QTest::currentTestFailed()) {
            return;
        }
        QQuickItem *box = nullptr;
        QTRY_VERIFY((box = named(overlay, "All years")) != nullptr);
        click(box);
        QObject *list = box->property("popup").value<QObject *>();
        QVERIFY(list != nullptr);
        QTRY_VERIFY(list->property("opened").toBool());
        // The row of the year in the drop-down's list (the drop-down itself is named "All
        // years" still, so the row is the only item of that name).
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = named(overlay, year)) != nullptr);
        click(row);
        QTRY_VERIFY(!list->property("visible").toBool());
        QCOMPARE(archive->year(), year);
        QTRY_VERIFY(named(overlay, year) == box); // the drop-down shows the pick
        QVERIFY(archive->filtersOpen());

        click(named(overlay, "Apply filters"));
        QTRY_VERIFY(!archive->filtersOpen());
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QTRY_COMPARE(archive->status(), RemoteArchiveState::Status::Loaded);
        QTRY_COMPARE(h.find("page-text")->property("text").toString(), pageText(filtered));
        QTRY_VERIFY(named(h.root(), entryName(filtered, 0)) != nullptr);

        openSheet();
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_VERIFY(named(overlay, year) != nullptr);
        click(named(overlay, "Reset filters"));
        QTRY_VERIFY(!archive->filtersOpen());
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(archive->year(), QString());
        QCOMPARE(archive->sort(), QString("popular"));
        QTRY_COMPARE(archive->status(), RemoteArchiveState::Status::Loaded);
        QTRY_COMPARE(h.find("page-text")->property("text").toString(), pageText(unfiltered));
        openSheet();
        QTRY_VERIFY(named(overlay, "All years") != nullptr);
    }
};

QTEST_MAIN(ArchiveViewTest)
#include "tst_archive_view.moc"
