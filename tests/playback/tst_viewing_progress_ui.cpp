// Viewing progress in real windows against the local service, with real libmpv: the home page's
// "Continue watching" appears after part of a movie was played, follows the session and goes
// with "Clear viewing history"; the movie's page resumes with Play and starts over with "Start
// over"; an episode played to its end is marked watched in the episode list.
#include "account/AccountScreenState.h"
#include "browse/DetailScreenState.h"
#include "browse/HomeState.h"
#include "mpv/MpvEngine.h"
#include "playback/EpisodeQueue.h"
#include "PlayerTestSupport.h"
#include "service/Api.h"
#include "service/CatalogApi.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "service/ViewingHistory.h"
#include "ServiceControl.h"
#include "TestService.h"
#include "TestSession.h"
#include "ViewHarness.h"

#include <QAccessible>
#include <QJsonArray>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtTest>

using namespace quillar;
using namespace quillar::test;
using namespace std::chrono_literals;

namespace {
// Plays real media in a player window and checks what the shared ViewingHistory then makes other
// windows show. The path runs from PlayerScreenState through the history to the home page's rail,
// the movie's page or the episode list, and from there back into a new player. play() closes its
// window before it returns, so the tests read the history after the last position was recorded.
// The fake navigator records pushed screens without opening them, so a test takes the request out
// of the entry and opens the player itself. init() signs in and clears the history, which makes
// the tests independent of one another.
constexpr int kMediaWait = 30000;

// A screen of the module in its own window, made with its initial properties.
std::unique_ptr<QQuickView> showScreen(const QString &name, const QVariantMap &properties,
                                       QSize size = {1280, 800})
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    // The root object is created by setSource(), so the properties have to be in place before it.
    // Required properties would otherwise fail the load.
    view->setInitialProperties(properties);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillar/%1.qml").arg(name)));
    // A qrc source loads synchronously, so the status is final here. The errors are printed
    // because the caller gets no more than a null pointer.
    if (view->status() != QQuickView::Ready) {
        for (const QQmlError &e : view->errors()) {
            qWarning().noquote() << e.toString();
        }
        return nullptr;
    }
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) {
        return nullptr;
    }
    return view;
}

// Opacity is not inherited in an item's own value, so the walk goes up to the root: an item with
// opacity 1 inside a parent faded to 0 counts as hidden. Null counts as hidden too, which lets
// callers pass a failed lookup. Position is not looked at, so an item scrolled out of the window
// still counts as shown.
bool shown(QQuickItem *item)
{
    for (QQuickItem *i = item; i != nullptr; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0) {
            return false;
        }
    }
    return item != nullptr;
}

QList<QQuickItem *> shownNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> out;
    for (QQuickItem *item : itemsNamed(root, name)) {
        if (shown(item)) {
            out.append(item);
        }
    }
    return out;
}

// The shown buttons (cards are buttons to assistive technology) named `name`.
QList<QQuickItem *> buttonsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> out;
    for (QQuickItem *item : shownNamed(root, name)) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        // The role separates the card or button from a plain text with the same name. An item
        // without an accessible interface yields null and is left out.
        if (iface != nullptr && iface->role() == QAccessible::Button) {
            out.append(item);
        }
    }
    return out;
}

// Sends a real mouse event to the item's centre in window coordinates, so whatever lies on top
// there receives it. The target must not be null and must lie inside the window.
void click(QQuickView *view, QQuickItem *target)
{
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
}

// Looks up by objectName through the whole object tree and gives null when nothing matches, so
// these names in the QML are part of what the tests rely on.
template<typename T = QQuickItem> T *find(QQuickView *view, const char *name)
{
    return view->rootObject()->findChild<T *>(QString::fromLatin1(name));
}

// A missing or differently typed property gives a default-constructed request, not an error.
PlayerRequest requestOf(const FakeNavigator::Entry &entry)
{
    return entry.properties.value(QStringLiteral("request")).value<PlayerRequest>();
}

} // namespace

class ViewingProgressUiTest : public QObject
{
    Q_OBJECT

    QString m_origin;
    std::unique_ptr<TestSession> m_session;
    std::unique_ptr<FakeFacilities> m_fac;
    // The numbers in the tests rest on this length: stopping at 20 s is half of it.
    MediaItem m_movie;  // a movie of 40 s
    MediaItem m_series; // a series with short episodes
    QJsonObject m_seriesDetail;

    static ViewingHistory *history() { return ViewingHistory::instance(); }

    // Plays `request` in a player screen on real libmpv until the position has passed `until`
    // seconds (or, with a negative `until`, to the end), then closes the screen.
    void play(const PlayerRequest &request, double until)
    {
        auto view = showScreen(QStringLiteral("PlayerScreen"),
                               {{"request", QVariant::fromValue(request)}}, {960, 540});
        QVERIFY(view);
        auto *state = view->rootObject()->findChild<PlayerScreenState *>();
        QVERIFY(state);
        QTRY_VERIFY_WITH_TIMEOUT(state->player() != nullptr, kMediaWait);
        PlayerEngine *engine = state->player();
        // The duration is awaited as well as the first progress, because the seek to the end is
        // computed from it.
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 0.2 && engine->duration() > 5, kMediaWait);
        if (until < 0) {
            // One second is left to play so that the end is reached by playback itself: a 12 s
            // episode goes on from 11 s.
            engine->seek(engine->duration() - 1);
            QTRY_VERIFY_WITH_TIMEOUT(engine->isCompleted(), kMediaWait);
        } else {
            engine->seek(until);
            QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= until, kMediaWait);
        }
        view.reset(); // the screen closes: its last position is recorded
        // Has to follow the reset, since closing the screen causes the last write. A later sign-in
        // reads the history back from disk and needs it there.
        history()->waitForWrites();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before the first Qt Quick window, because the scene graph settles on its
        // graphics interface once.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        useAppStyle();
        MpvEngine::initialiseLibrary();
        m_origin = testServiceOrigin();
        QVERIFY2(!m_origin.isEmpty(), "the local service is not running");
        ServiceConfig::setOrigin(QUrl(m_origin));
        m_session = std::make_unique<TestSession>();
        QVERIFY(m_session->isValid());

        // Movies whose id ends in 4 or 8 play 12 s, the others 40 s.
        for (const MediaItem &m : QCoro::waitFor(CatalogApi().movies())) {
            // A stop at 20 s lies beyond the end of a 12 s movie, so ids such as 4, 8 and 14 are
            // passed over and 5 or 10 would be taken.
            if (m.id % 10 != 4 && m.id % 10 != 8) {
                m_movie = m;
                break;
            }
        }
        QVERIFY(m_movie.id != 0);
        const QList<MediaItem> series = QCoro::waitFor(CatalogApi().tv());
        QVERIFY(!series.isEmpty());
        m_series = series.first();
        // toObject() turns a missing or different value into an empty object, so an unexpected
        // reply does not fail at this point.
        m_seriesDetail = QCoro::waitFor(Api::get(QStringLiteral("/tv/%1").arg(m_series.id)))
                             .toObject()
                             .value("data")
                             .toObject();
    }

    void init()
    {
        Timings t = quickTimings();
        t.pollInterval = 20ms;
        // quickTimings() sets 20 ms, which suits scripted engines. Real media can pause or report
        // a passing error while libmpv probes it, so the default is restored.
        t.stallCheck = Timings{}.stallCheck;
        m_fac = std::make_unique<FakeFacilities>(t);
        setPollSteps(m_origin, 0);
        setPlayerEngineFactory([](QObject *parent) -> PlayerEngine * {
            auto *engine = new MpvEngine(MpvEngineOptions{}, parent);
            engine->setPropertyString("ao", "null"); // no sound device here
            return engine;
        });
        QVERIFY(signInAsDemo());
        // The history belongs to the session, so it can be cleared only after the sign-in made it
        // active. Entries kept on disk from an earlier test would otherwise fill the rail at once.
        QVERIFY(history()->active());
        history()->clear();
    }

    void cleanup()
    {
        setPlayerEngineFactory({});
        m_fac.reset();
        // init() set this to 0 on the service, which keeps the value beyond this test.
        setPollSteps(m_origin, 3);
        // The windows are locals of the test and are already gone here, but libmpv is released in
        // the background. Waiting keeps one test's players out of the next.
        QVERIFY(MpvEngine::waitForReleases(kMediaWait));
    }

    // The home window stays open throughout, so the rail has to follow playback, signing out and
    // clearing by itself, without a reload.
    void continueWatchingFollowsPlaybackAndTheSession()
    {
        auto home = showScreen(QStringLiteral("BrowseScreen"), {});
        QVERIFY(home);
        auto *homeState = home->rootObject()->findChild<HomeState *>();
        QVERIFY(homeState);
        QTRY_COMPARE_WITH_TIMEOUT(homeState->page(), HomeState::Page::Content, kMediaWait);
        QQuickItem *rail = nullptr;
        // The assignment sits inside the condition so that the lookup is repeated until the page
        // has made the item. The rail exists while it is empty and is merely hidden, so this
        // pointer serves the whole test.
        QTRY_VERIFY((rail = find(home.get(), "continue-watching")) != nullptr);
        QVERIFY(!rail->isVisible());

        // Part of a movie played from its page: its card, with a progress bar, heads the page.
        PlayerRequest request = PlayerRequest::movie(m_movie.id);
        request.title = m_movie.title;
        request.item = m_movie;
        play(request, 20);
        QTRY_VERIFY(shown(rail));
        QCOMPARE(homeState->continueItems().size(), 1);
        QTRY_COMPARE(buttonsNamed(rail, m_movie.title).size(), 1);
        QQuickItem *card = buttonsNamed(rail, m_movie.title).first();
        auto *bar = card->findChild<QQuickItem *>("card-progress");
        QVERIFY(shown(bar));
        const double fraction = homeState->continueProgress().first().toDouble();
        // 20 s of 40 s is 0.5. The upper bound of 0.7 is 28 s and allows for playback running on
        // until the window closes; the lower one is 16 s.
        QVERIFY2(fraction > 0.4 && fraction < 0.7, qPrintable(QString::number(fraction)));
        // Above "New on Quillar".
        const QList<QQuickItem *> headings = shownNamed(home->rootObject(), "New on Quillar");
        QVERIFY(!headings.isEmpty());
        // Both positions are mapped to the scene because the two items have different parents, and
        // their own y values could not be compared.
        QVERIFY(rail->mapToScene({0, 0}).y() < headings.first()->mapToScene({0, 0}).y());

        // Signed out it goes; signed in again (as after a restart) it is back, read from disk.
        TestSession::signOut();
        QTRY_VERIFY(!rail->isVisible());
        QVERIFY(signInAsDemo());
        QTRY_VERIFY(shown(rail));

        // Its card (made anew for the new history) opens the movie's page.
        QTRY_COMPARE(buttonsNamed(rail, m_movie.title).size(), 1);
        card = buttonsNamed(rail, m_movie.title).first();
        // shown() ignores position, so the card's top must also have reached the window before its
        // centre can be clicked.
        QTRY_VERIFY(shown(card) && card->mapToScene({0, 0}).y() >= 0);
        click(home.get(), card);
        QTRY_COMPARE(m_fac->navigator.pushed.size(), 1);
        QCOMPARE(m_fac->navigator.pushed.first().screen, QStringLiteral("DetailScreen"));
        QCOMPARE(m_fac->navigator.pushed.first().properties.value("item").value<MediaItem>().id,
                 m_movie.id);

        // "Clear viewing history" on the account page asks first, then empties the history.
        auto account = showScreen(QStringLiteral("AccountScreen"), {});
        QVERIFY(account);
        QQuickItem *row = nullptr;
        QTRY_VERIFY(shown(row = find(account.get(), "clear-viewing-history")));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Clear viewing history"));
        click(account.get(), row);
        QQuickItem *confirm = nullptr;
        QTRY_VERIFY(shown(confirm = find(account.get(), "clear-history-confirm")));
        QVERIFY(shown(rail)); // nothing cleared yet
        auto *accountState = account->rootObject()->findChild<AccountScreenState *>();
        QVERIFY(accountState->confirmingClear());
        QObject *dialog = account->rootObject()->findChild<QObject *>("clear-history-confirmation");
        QVERIFY(dialog);
        // A popup reports opened once its enter transition has ended. A click during the
        // transition could miss the moving button.
        QTRY_VERIFY(dialog->property("opened").toBool());
        click(account.get(), find(account.get(), "clear-history-cancel"));
        // The closing dialog must be gone before the row beneath it is clicked again.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(!accountState->confirmingClear());
        // Cancel must have left the movie's entry in place.
        QCOMPARE(history()->inProgress(18).size(), 1);
        click(account.get(), row);
        QTRY_VERIFY(accountState->confirmingClear());
        QTRY_VERIFY(shown(confirm = find(account.get(), "clear-history-confirm")));
        click(account.get(), confirm);
        QTRY_VERIFY(!rail->isVisible());
        QVERIFY(history()->entries().isEmpty());
    }

    // Follows one resume position from the history through the page's two buttons into the player.
    // The expected value is read once, before any further playback can record another.
    void playResumesAndStartOverBegins()
    {
        PlayerRequest request = PlayerRequest::movie(m_movie.id);
        request.title = m_movie.title;
        request.item = m_movie;
        play(request, 20);
        const std::optional<ViewingEntry> kept = history()->entry("movie", m_movie.id);
        QVERIFY(kept && kept->inProgress());
        const double resumeAt = history()->resumePositionOf("movie", m_movie.id);
        // The movie was stopped at 20 s or slightly later, so a value below 20 shows that the
        // resume point is set back a little from where playback stopped.
        QVERIFY2(resumeAt > 15 && resumeAt < 20, qPrintable(QString::number(resumeAt)));

        // The page: the bar and the time left under the info line, Play and Start over.
        auto page =
            showScreen(QStringLiteral("DetailScreen"), {{"item", QVariant::fromValue(m_movie)}});
        QVERIFY(page);
        auto *detail = page->rootObject()->findChild<DetailScreenState *>();
        QTRY_COMPARE_WITH_TIMEOUT(detail->status(), DetailScreenState::Status::Loaded, kMediaWait);
        QVERIFY(shown(find(page.get(), "detail-progress")));
        // About 20 s of the 40 s remain, so this also checks that less than a minute is shown as 1
        // and not as 0.
        QCOMPARE(detail->timeLeftText(), QStringLiteral("1 min left"));
        QVERIFY(!shownNamed(page->rootObject(), "1 min left").isEmpty());
        QQuickItem *startOver = find(page.get(), "detail-start-over");
        QVERIFY(shown(startOver));
        QQuickItem *playButton = nullptr;
        for (QQuickItem *i : shownNamed(page->rootObject(), "Play")) {
            // A text inside the button can carry the same name, so the type picks out the control
            // itself.
            playButton = i->inherits("QQuickAbstractButton") ? i : playButton;
        }
        QVERIFY(playButton);

        click(page.get(), playButton);
        QTRY_COMPARE(m_fac->navigator.pushed.size(), 1);
        const PlayerRequest resume = requestOf(m_fac->navigator.pushed.at(0));
        QVERIFY(!resume.fromStart);
        click(page.get(), startOver);
        QTRY_COMPARE(m_fac->navigator.pushed.size(), 2);
        const PlayerRequest fromStart = requestOf(m_fac->navigator.pushed.at(1));
        QVERIFY(fromStart.fromStart);
        QCOMPARE(fromStart.contentId, m_movie.id);

        // Play opens at the resume point and says so for a few seconds.
        {
            auto player = showScreen(QStringLiteral("PlayerScreen"),
                                     {{"request", QVariant::fromValue(resume)}}, {960, 540});
            QVERIFY(player);
            auto *state = player->rootObject()->findChild<PlayerScreenState *>();
            QTRY_VERIFY_WITH_TIMEOUT(state->player() != nullptr, kMediaWait);
            // An exact comparison of doubles holds because nothing was played since resumeAt was
            // read.
            QCOMPARE(state->startedAt(), resumeAt);
            QTRY_COMPARE_WITH_TIMEOUT(state->resumedText(),
                                      PlayerScreenState::resumedTextFor(resumeAt), kMediaWait);
            // int() drops the fraction, so 17.6 gives "0:17". Building the text this way works
            // because resumeAt was checked to lie between 15 and 20, where seconds need no leading
            // zero or minutes.
            QCOMPARE(state->resumedText(), QStringLiteral("Resumed at 0:%1").arg(int(resumeAt)));
            QCOMPARE(find(player.get(), "player-resumed")->property("text").toString(),
                     state->resumedText());
            QTRY_VERIFY_WITH_TIMEOUT(state->player()->position() > resumeAt, kMediaWait);
            QTRY_COMPARE_WITH_TIMEOUT(state->resumedText(), QString(), kMediaWait);
        }
        // The block closed the first player's window; its engine is released before the second one
        // starts.
        QVERIFY(MpvEngine::waitForReleases(kMediaWait));
        // Start over opens at the beginning.
        {
            auto player = showScreen(QStringLiteral("PlayerScreen"),
                                     {{"request", QVariant::fromValue(fromStart)}}, {960, 540});
            QVERIFY(player);
            auto *state = player->rootObject()->findChild<PlayerScreenState *>();
            QTRY_VERIFY_WITH_TIMEOUT(state->player() != nullptr, kMediaWait);
            QCOMPARE(state->startedAt(), 0.0);
            QTRY_VERIFY_WITH_TIMEOUT(state->player()->position() > 0.2, kMediaWait);
            // resumeAt is above 15, so the limit is at least 10 s: room for a slow start from 0,
            // yet clearly short of the resume point.
            QVERIFY(state->player()->position() < resumeAt - 5);
            QCOMPARE(state->resumedText(), QString());
        }
    }

    // The series page is opened before the episode plays, so the check mark has to appear in a
    // list that is already on screen.
    void episodePlayedToItsEndIsMarkedWatched()
    {
        const EpisodeQueue queue = playableEpisodeQueue(m_seriesDetail);
        qsizetype index = 0;
        // Id 7 fits because 7 % 4 is 3, while id 8 does not. The size is tested first, so at() is
        // not called past the end when no episode fits.
        while (index < queue.size() && queue.at(index).id % 4 != 3) {
            ++index; // a short episode (12 s)
        }
        QVERIFY(index < queue.size());
        const QString label = QStringLiteral("Watched");

        auto page =
            showScreen(QStringLiteral("DetailScreen"), {{"item", QVariant::fromValue(m_series)}});
        QVERIFY(page);
        auto *detail = page->rootObject()->findChild<DetailScreenState *>();
        QTRY_COMPARE_WITH_TIMEOUT(detail->status(), DetailScreenState::Status::Loaded, kMediaWait);
        // Waits for the episode's row. Against a list still empty, the following check that
        // nothing is marked would pass without proving anything.
        QTRY_VERIFY(
            !itemsNamed(page->rootObject(),
                        QStringLiteral("Play episode %1").arg(queue.at(index).episodeNumber))
                 .isEmpty());
        QVERIFY(shownNamed(page->rootObject(), label).isEmpty());

        PlayerRequest request = PlayerRequest::episode(queue, int(index));
        request.seriesId = m_series.id;
        request.seriesName = m_series.title;
        request.item = m_series;
        // The countdown to a next episode ticks once an hour under quickTimings(), so it does not
        // move on to another episode before the screen closes.
        play(request, -1);
        const std::optional<ViewingEntry> kept = history()->entry("episode", queue.at(index).id);
        QVERIFY(kept && kept->watched);
        // A watched episode keeps no resume point, so its position is back at 0 although it ended
        // near 12 s.
        QCOMPARE(kept->position, 0.0);
        QCOMPARE(kept->seasonNumber, queue.at(index).seasonNumber);

        // The row's check mark, named and explained "Watched"; only that episode has one.
        QTRY_COMPARE(shownNamed(page->rootObject(), label).size(), 1);
        QQuickItem *mark = shownNamed(page->rootObject(), label).first();
        QCOMPARE(mark->objectName(), QStringLiteral("episode-watched"));
        // The map is keyed by the episode id as text. A missing key yields an empty map and so
        // false, which fails the check.
        QVERIFY(detail->episodeProgress()
                    .value(QString::number(queue.at(index).id))
                    .toMap()
                    .value("watched")
                    .toBool());
    }
};

// Creates the application object the windows need, then runs the slots.
QTEST_MAIN(ViewingProgressUiTest)
#include "tst_viewing_progress_ui.moc"
