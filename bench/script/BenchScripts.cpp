// The scripts that drive Quillar for the benchmarks (scripts/bench): a plug-in the app loads
// only when the bench asks for it (see app/BenchMarks.h). The script is the value of
// QUILLAR_BENCH_SCRIPT:
//
//   details:N:MS  waits MS milliseconds for the home page to settle, writes "details start",
//                 opens and closes the detail page of the home page's titles N times, then
//                 writes "details closed"
//   play:ID     writes "play asked" and opens the player on the movie with that id
//   live:COUNTRY:ZAPS:DWELL
//               opens the live player on the first channel of the country with that code and
//               writes "zaps start" once it shows its picture; then ZAPS times, each DWELL
//               milliseconds after the channel's picture came, presses Page Up (the live
//               player writes "key received", the video item the next "first video frame");
//               then writes "zaps done"
//   soak:COUNTRY:ZAPS:SERIES:EPISODES:DWELL:PAUSE
//               as live, writing "soak baseline" after the first zap and pausing PAUSE
//               milliseconds there; after ZAPS zaps writes "zaps done", pauses again, closes
//               the live player, plays the series
//               with that id and moves EPISODES times to the next episode (back from the last
//               one) as the control bar does, closes the player, opens the first channel
//               again and writes "soak end" once it shows its picture
//   pages:COUNT:SETTLE
//               opens the movie archive; then COUNT times, SETTLE milliseconds apart, presses
//               Next page (the archive writes "next page") and writes "archive page drawn" on
//               the first frame after the page's grid is made; only full pages are measured
//               (from the last full page it goes back to the first, unmeasured)
//   seek:ID:COUNT:SETTLE
//               plays the movie with that id and writes "seeks start" once it shows its
//               picture; then COUNT times, each SETTLE milliseconds after the last picture
//               after a seek, writes "right pressed" and presses Right (the controls write
//               "key received", the engine "seek asked", the video item "first frame after
//               the seek"); from near the movie's end it first seeks back to its start
//               (not measured); then writes "seeks done"
//   detail:COUNT:SETTLE
//               waits SETTLE milliseconds, writes "details start"; then COUNT times writes
//               "card activated" and opens the detail page of the next of the home page's
//               titles as its card does, writes "detail page first frame" on the page's first
//               frame, "detail reply applied" once its detail is in and "detail drawn" on the
//               first frame after that (title, info line and cast drawn; pictures not awaited),
//               closes the page SETTLE milliseconds later; then writes "details done"
//   scroll:rail|grid:STEPS:INTERVAL:SETTLE
//               on the first home rail (rail) or the movie archive's grid (grid): gives its
//               first card the focus, writes "scroll start" and holds Right (Down in the grid)
//               as a held key repeats, STEPS presses INTERVAL milliseconds apart, back with Left
//               (Up) from the end; writes "step key" before each press and "step drawn" on the
//               first frame after it; then "scroll done"
//
// Zaps, episodes, pages, detail pages or seeks whose picture does not come write "zap
// missed", "episode missed", "page missed", "detail missed" or "seek missed" and the script
// goes on.
// Every step it takes is written to the same category.

#include "app/BenchMarks.h"
#include "app/BenchScript.h"
#include "app/StackNavigator.h"
#include "archive/RemoteArchiveState.h"
#include "browse/BrowseScreenState.h"
#include "browse/DetailScreenState.h"
#include "browse/OpenDetail.h"
#include "platform/BenchLog.h"
#include "platform/Log.h"
#include "playback/EpisodeQueue.h"
#include "playback/LiveChannelPlayerState.h"
#include "playback/OpenChannel.h"
#include "playback/PlayerControlsState.h"
#include "playback/PlayerEngine.h"
#include "playback/PlayerRequest.h"
#include "playback/PlayerScreenState.h"
#include "service/Api.h"
#include "service/CatalogApi.h"
#include "service/Errors.h"
#include "service/MediaItem.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace quillar {

namespace {

using namespace std::chrono_literals;

// Opens the detail page of each title in turn (round the list) and closes it again.
QCoro::Task<> openAndCloseDetails(QVariantList items, int count, std::chrono::milliseconds settle)
{
    co_await QCoro::sleepFor(settle);
    bench::mark("details start");
    auto *navigator = qobject_cast<StackNavigator *>(Navigator::instance());
    if (items.isEmpty() || navigator == nullptr || navigator->stack() == nullptr) {
        qCWarning(lcBench) << "details: no titles or no navigation stack";
        co_return;
    }
    QPointer<QQuickItem> stack = navigator->stack();
    for (int i = 0; i < count; ++i) {
        openDetail(items.at(i % items.size()).value<MediaItem>());
        co_await QCoro::sleepFor(700ms);
        if (!stack) {
            co_return;
        }
        auto *top = stack->property("currentItem").value<QQuickItem *>();
        if (top != nullptr && stack->property("depth").toInt() > 1) {
            navigator->pop(top);
        }
        co_await QCoro::sleepFor(300ms);
        if (!stack) {
            co_return;
        }
    }
    bench::mark("details closed");
}

// --- driving the live player, the episode player, the archive and the detail page ---

using Clock = std::chrono::steady_clock;

const char *const kVideoFrame = "first video frame";
const char *const kPageDrawn = "archive page drawn";

// The screen on top of the navigation stack; null without one.
QQuickItem *topScreen()
{
    auto *navigator = qobject_cast<StackNavigator *>(Navigator::instance());
    if (navigator == nullptr || navigator->stack() == nullptr) {
        return nullptr;
    }
    return navigator->stack()->property("currentItem").value<QQuickItem *>();
}

// The first object of type T in the item tree under `root`: an item, or an object an item
// holds (a screen's state).
template<class T> T *findUnder(QQuickItem *root)
{
    if (root == nullptr) {
        return nullptr;
    }
    if (auto *found = qobject_cast<T *>(root)) {
        return found;
    }
    if (auto *found = root->findChild<T *>(QString(), Qt::FindDirectChildrenOnly)) {
        return found;
    }
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (auto *found = findUnder<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

template<class T> T *onTop()
{
    return findUnder<T>(topScreen());
}

QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    if (root == nullptr) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = itemNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Waits until `done` answers true (asked every 10 ms) or `limit` has passed; answers whether
// it did.
QCoro::Task<bool> waitUntil(std::function<bool()> done, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= until) {
            co_return false;
        }
        co_await QCoro::sleepFor(10ms);
    }
    co_return true;
}

// Waits for a video frame of an engine that had drawn none when `before` was counted.
QCoro::Task<bool> nextVideoFrame(int before, std::chrono::milliseconds limit)
{
    std::function<bool()> shown = [before] { return bench::count(kVideoFrame) > before; };
    const bool came = co_await waitUntil(std::move(shown), limit);
    co_return came;
}

// Presses `key` as the keyboard does: a press and a release posted to the window, which the
// app's key routing sees before any control.
void pressKey(QQuickWindow *window, int key)
{
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

// Opens the live player on the first channel of `country` and waits for its picture and for
// the country's channel list; answers whether both came.
QCoro::Task<bool> openFirstChannel(QString country)
{
    QJsonObject channel;
    try {
        QString path = QStringLiteral("/live-tv?country=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(country)) +
                       QStringLiteral("&per_page=60&page=1");
        const QJsonValue reply = co_await Api::get(std::move(path));
        channel = reply[QLatin1String("data")][0].toObject();
    } catch (const std::exception &e) {
        qCWarning(lcBench).noquote() << "live: no channel list:" << errorText(e);
        co_return false;
    }
    if (channel.isEmpty()) {
        qCWarning(lcBench).noquote() << "live: no channel in" << country;
        co_return false;
    }
    const int frames = bench::count(kVideoFrame);
    openChannel(channel);
    const bool shown = co_await nextVideoFrame(frames, 60s);
    if (!shown) {
        qCWarning(lcBench) << "live: the first channel showed no picture";
        co_return false;
    }
    std::function<bool()> listed = [] {
        auto *live = onTop<LiveChannelPlayerState>();
        return live != nullptr && live->channelCount() > 1;
    };
    const bool complete = co_await waitUntil(std::move(listed), 20s);
    co_return complete;
}

// Zaps `count` times to the next channel with Page Up, each once the previous channel shows
// its picture and `dwell` has passed. A zap whose picture does not come within 20 s writes
// "zap missed" and the next one follows. Answers whether the live player stayed up.
QCoro::Task<bool> zapForward(int count, std::chrono::milliseconds dwell)
{
    for (int i = 0; i < count; ++i) {
        co_await QCoro::sleepFor(dwell);
        QQuickItem *top = topScreen();
        if (findUnder<LiveChannelPlayerState>(top) == nullptr || top->window() == nullptr) {
            qCWarning(lcBench) << "live: the live player is gone";
            co_return false;
        }
        const int frames = bench::count(kVideoFrame);
        pressKey(top->window(), Qt::Key_PageUp);
        const bool shown = co_await nextVideoFrame(frames, 20s);
        if (!shown) {
            bench::mark("zap missed");
        }
    }
    co_return true;
}

// Closes the screen on top (through `close`) and waits until a screen without a T is on top.
template<class T> QCoro::Task<bool> closeTop(std::function<void(T *)> close)
{
    T *screen = onTop<T>();
    if (screen == nullptr) {
        co_return false;
    }
    close(screen);
    std::function<bool()> gone = [] { return onTop<T>() == nullptr; };
    const bool closed = co_await waitUntil(std::move(gone), 20s);
    co_return closed;
}

// Plays the first playable episode of series `seriesId` and moves `count` times to the next
// episode, as the control bar's Next episode does (back with Previous episode from the last
// one), each once the previous episode shows its picture and `dwell` has passed; then closes
// the player. Episodes whose picture does not come within 30 s write "episode missed".
QCoro::Task<bool> changeEpisodes(qint64 seriesId, int count, std::chrono::milliseconds dwell)
{
    EpisodeQueue queue;
    try {
        MediaItem series;
        series.id = seriesId;
        series.type = QStringLiteral("tv");
        CatalogApi catalog;
        const QJsonObject detail = co_await catalog.detail(std::move(series));
        queue = playableEpisodeQueue(detail);
    } catch (const std::exception &e) {
        qCWarning(lcBench).noquote() << "episodes: no series detail:" << errorText(e);
        co_return false;
    }
    if (queue.size() < 2) {
        qCWarning(lcBench) << "episodes: the series has fewer than two playable episodes";
        co_return false;
    }
    int frames = bench::count(kVideoFrame);
    openPlayer(PlayerRequest::episode(queue, 0));
    const bool shown = co_await nextVideoFrame(frames, 60s);
    if (!shown) {
        qCWarning(lcBench) << "episodes: the first episode showed no picture";
        co_return false;
    }
    bool forward = true;
    for (int i = 0; i < count; ++i) {
        co_await QCoro::sleepFor(dwell);
        auto *screen = onTop<PlayerScreenState>();
        auto *controls = onTop<PlayerControlsState>();
        if (screen == nullptr || controls == nullptr) {
            qCWarning(lcBench) << "episodes: the player is gone";
            co_return false;
        }
        if (forward && !screen->hasNextEpisode()) {
            forward = false;
        } else if (!forward && !screen->hasPreviousEpisode()) {
            forward = true;
        }
        frames = bench::count(kVideoFrame);
        if (forward) {
            controls->nextEpisode();
        } else {
            controls->previousEpisode();
        }
        const bool changed = co_await nextVideoFrame(frames, 30s);
        if (!changed) {
            bench::mark("episode missed");
        }
    }
    std::function<void(PlayerScreenState *)> back = [](PlayerScreenState *s) { s->back(); };
    const bool closed = co_await closeTop<PlayerScreenState>(std::move(back));
    co_return closed;
}

// live:COUNTRY:ZAPS:DWELL
QCoro::Task<> runZaps(QString country, int zaps, std::chrono::milliseconds dwell)
{
    const bool opened = co_await openFirstChannel(country);
    if (!opened) {
        co_return;
    }
    bench::mark("zaps start");
    const bool zapped = co_await zapForward(zaps, dwell);
    if (zapped) {
        bench::mark("zaps done");
    }
}

// soak:COUNTRY:ZAPS:SERIES:EPISODES:DWELL:PAUSE
QCoro::Task<> runSoak(QString country, int zaps, qint64 seriesId, int episodes,
                      std::chrono::milliseconds dwell, std::chrono::milliseconds pause)
{
    const bool opened = co_await openFirstChannel(country);
    if (!opened) {
        co_return;
    }
    const bool first = co_await zapForward(1, dwell);
    if (!first) {
        co_return;
    }
    bench::mark("soak baseline");
    co_await QCoro::sleepFor(pause);
    const bool zapped = co_await zapForward(zaps - 1, dwell);
    if (!zapped) {
        co_return;
    }
    bench::mark("zaps done");
    co_await QCoro::sleepFor(pause);
    std::function<void(LiveChannelPlayerState *)> close = [](LiveChannelPlayerState *s) {
        s->close();
    };
    const bool closed = co_await closeTop<LiveChannelPlayerState>(std::move(close));
    if (!closed) {
        qCWarning(lcBench) << "soak: the live player did not close";
        co_return;
    }
    const bool changed = co_await changeEpisodes(seriesId, episodes, dwell);
    if (!changed) {
        co_return;
    }
    bench::mark("episodes done");
    // Back where the baseline was taken: one live channel playing.
    const bool reopened = co_await openFirstChannel(country);
    if (reopened) {
        bench::mark("soak end");
    }
}

// seek:ID:COUNT:SETTLE
QCoro::Task<> runSeeks(qint64 movieId, int count, std::chrono::milliseconds settle)
{
    const char *const afterSeek = "first frame after the seek";
    const int frames = bench::count(kVideoFrame);
    openPlayer(PlayerRequest::movie(movieId));
    const bool shown = co_await nextVideoFrame(frames, 60s);
    if (!shown) {
        qCWarning(lcBench) << "seek: the movie showed no picture";
        co_return;
    }
    bench::mark("seeks start");
    for (int i = 0; i < count; ++i) {
        co_await QCoro::sleepFor(settle);
        auto *controls = onTop<PlayerControlsState>();
        QQuickItem *top = topScreen();
        if (controls == nullptr || controls->engine() == nullptr || top == nullptr ||
            top->window() == nullptr) {
            qCWarning(lcBench) << "seek: the player is gone";
            co_return;
        }
        // Ten seconds further must stay inside the movie: from near its end, back to its
        // start first (not measured).
        PlayerEngine *engine = controls->engine();
        if (engine->duration() > 0 && engine->position() + 13 > engine->duration()) {
            const int before = bench::count(afterSeek);
            controls->seek(1);
            std::function<bool()> back = [before, afterSeek] {
                return bench::count(afterSeek) > before;
            };
            const bool backInTime = co_await waitUntil(std::move(back), 20s);
            if (!backInTime) {
                bench::mark("seek missed");
            }
            co_await QCoro::sleepFor(settle);
            if (onTop<PlayerControlsState>() != controls || topScreen() != top) {
                co_return;
            }
        }
        const int before = bench::count(afterSeek);
        std::function<bool()> moved = [before, afterSeek] {
            return bench::count(afterSeek) > before;
        };
        bench::mark("right pressed");
        pressKey(top->window(), Qt::Key_Right);
        const bool movedInTime = co_await waitUntil(std::move(moved), 20s);
        if (!movedInTime) {
            bench::mark("seek missed");
        }
    }
    bench::mark("seeks done");
}

// detail:COUNT:SETTLE
QCoro::Task<> runDetails(QVariantList items, int count, std::chrono::milliseconds settle)
{
    auto *navigator = qobject_cast<StackNavigator *>(Navigator::instance());
    if (items.isEmpty() || navigator == nullptr || navigator->stack() == nullptr) {
        qCWarning(lcBench) << "detail: no titles or no navigation stack";
        co_return;
    }
    QPointer<QQuickItem> stack = navigator->stack();
    co_await QCoro::sleepFor(settle);
    bench::mark("details start");
    for (int i = 0; i < count && stack; ++i) {
        const int drawn = bench::count("detail drawn");
        bench::mark("card activated");
        openDetail(items.at(i % items.size()).value<MediaItem>());
        QPointer<DetailScreenState> detail = onTop<DetailScreenState>();
        QQuickWindow *window = stack->window();
        if (!detail || window == nullptr) {
            qCWarning(lcBench) << "detail: no detail page";
            co_return;
        }
        // The page's first frame shows the header from the card's item; the one after the
        // detail is in shows the cast too (its names are laid out with the model).
        BenchMarks::markAfterNextFrame(window, QStringLiteral("detail page first frame"));
        QPointer<QQuickWindow> guard(window);
        auto connection = std::make_shared<QMetaObject::Connection>();
        const auto whenLoaded = [detail, guard, connection] {
            if (!detail || !guard || detail->status() == DetailScreenState::Status::Loading) {
                return;
            }
            QObject::disconnect(*connection);
            if (detail->status() != DetailScreenState::Status::Loaded) {
                bench::mark("detail failed");
                return;
            }
            bench::mark("detail reply applied");
            BenchMarks::markAfterNextFrame(guard, QStringLiteral("detail drawn"));
        };
        *connection = QObject::connect(detail, &DetailScreenState::loadChanged, detail, whenLoaded);
        if (detail->status() != DetailScreenState::Status::Loading) {
            whenLoaded();
        }
        std::function<bool()> shown = [drawn] { return bench::count("detail drawn") > drawn; };
        const bool shownInTime = co_await waitUntil(std::move(shown), 20s);
        if (!shownInTime) {
            QObject::disconnect(*connection);
            bench::mark("detail missed");
        }
        co_await QCoro::sleepFor(settle);
        if (!stack) {
            co_return;
        }
        auto *top = stack->property("currentItem").value<QQuickItem *>();
        if (top != nullptr && stack->property("depth").toInt() > 1) {
            navigator->pop(top);
        }
        co_await QCoro::sleepFor(settle);
    }
    bench::mark("details done");
}

// The first horizontal list under `root` (the first home rail); null without one.
QQuickItem *firstRail(QQuickItem *root)
{
    if (root == nullptr) {
        return nullptr;
    }
    if (root->inherits("QQuickListView") &&
        root->property("orientation").toInt() == Qt::Horizontal &&
        root->property("count").toInt() > 1) {
        return root;
    }
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = firstRail(child)) {
            return found;
        }
    }
    return nullptr;
}

// Holds an arrow key along `view` as a held key repeats: `steps` presses `interval` apart, the
// first a plain press, the others repeats, each a press and a release sent to the window at
// once. `forward` is pressed until the view's current index is `last`, then `back` until it
// is 0, and so on. Writes "step key" before each press and "step drawn" on the first frame
// after it.
QCoro::Task<> holdKeys(QPointer<QQuickItem> view, int forward, int back, int stride, int steps,
                       std::chrono::milliseconds interval)
{
    bool ahead = true;
    const auto start = Clock::now();
    for (int i = 0; i < steps; ++i) {
        const auto due = start + i * interval;
        if (due > Clock::now()) {
            co_await QCoro::sleepFor(
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()));
        }
        if (!view || view->window() == nullptr) {
            qCWarning(lcBench) << "scroll: the view is gone";
            co_return;
        }
        const int index = view->property("currentIndex").toInt();
        const int count = view->property("count").toInt();
        if (ahead && index + stride >= count) {
            ahead = false;
        } else if (!ahead && index - stride < 0) {
            ahead = true;
        }
        const int key = ahead ? forward : back;
        const bool repeat = i > 0;
        QQuickWindow *window = view->window();
        bench::mark("step key");
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(window, &press);
        BenchMarks::markAfterNextFrame(window, QStringLiteral("step drawn"));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(window, &release);
    }
}

// Gives the current cell of `view` the keyboard focus, as a click on it would.
void focusCurrent(QQuickItem *view)
{
    view->forceActiveFocus(Qt::OtherFocusReason);
    view->setProperty("currentIndex", 0);
    if (auto *current = view->property("currentItem").value<QQuickItem *>()) {
        current->forceActiveFocus(Qt::OtherFocusReason);
    }
}

// scroll:rail|grid:STEPS:INTERVAL:SETTLE
QCoro::Task<> runScroll(QString where, int steps, std::chrono::milliseconds interval,
                        std::chrono::milliseconds settle)
{
    QPointer<QQuickItem> view;
    int forward = Qt::Key_Right;
    int back = Qt::Key_Left;
    int stride = 1;
    if (where == QLatin1String("grid")) {
        auto *browse = onTop<BrowseScreenState>();
        if (browse == nullptr) {
            qCWarning(lcBench) << "scroll: no browse screen";
            co_return;
        }
        browse->select(1); // the movie archive
        const std::function<bool()> loaded = [] {
            auto *archive = onTop<RemoteArchiveState>();
            return archive != nullptr && archive->status() == RemoteArchiveState::Status::Loaded;
        };
        const bool ready = co_await waitUntil(loaded, 30s);
        QQuickItem *top = topScreen();
        view = ready && top != nullptr && top->window() != nullptr
                   ? itemNamed(top->window()->contentItem(), QStringLiteral("archive-grid"))
                   : nullptr;
        forward = Qt::Key_Down;
        back = Qt::Key_Up;
        stride = view ? qMax(1, qRound(view->width() / view->property("cellWidth").toReal())) : 1;
    } else {
        view = firstRail(topScreen());
    }
    if (!view) {
        qCWarning(lcBench).noquote() << "scroll: no view for" << where;
        co_return;
    }
    co_await QCoro::sleepFor(settle);
    if (!view) {
        co_return;
    }
    focusCurrent(view);
    co_await QCoro::sleepFor(settle);
    bench::mark("scroll start");
    co_await holdKeys(view, forward, back, stride, steps, interval);
    co_await QCoro::sleepFor(settle);
    bench::mark("scroll done");
}

// pages:COUNT:SETTLE
QCoro::Task<> runPages(int count, std::chrono::milliseconds settle)
{
    auto *browse = onTop<BrowseScreenState>();
    if (browse == nullptr) {
        qCWarning(lcBench) << "pages: no browse screen";
        co_return;
    }
    browse->select(1); // the movie archive
    const std::function<bool()> loaded = [] {
        auto *archive = onTop<RemoteArchiveState>();
        return archive != nullptr && archive->status() == RemoteArchiveState::Status::Loaded;
    };
    const bool ready = co_await waitUntil(loaded, 30s);
    if (!ready) {
        qCWarning(lcBench) << "pages: the movie archive did not load";
        co_return;
    }
    bench::mark("pages start");
    for (int i = 0; i < count; ++i) {
        co_await QCoro::sleepFor(settle);
        QPointer<RemoteArchiveState> archive = onTop<RemoteArchiveState>();
        QQuickItem *top = topScreen();
        if (!archive || top == nullptr || top->window() == nullptr) {
            qCWarning(lcBench) << "pages: the archive is gone";
            co_return;
        }
        // Only full pages are measured: from the last full one, back to the first (not
        // measured) and on from there.
        const qint64 full = RemoteArchiveState::kPerPage;
        if ((archive->page() + 1) * full > archive->total()) {
            archive->firstPage();
            const bool back = co_await waitUntil(loaded, 30s);
            if (!back) {
                co_return;
            }
            co_await QCoro::sleepFor(settle);
            if (!archive) {
                co_return;
            }
        }
        // Once the next page is in the model (its grid is made at once), the next frame that
        // begins shows its cards.
        QPointer<QQuickWindow> window = top->window();
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            archive, &RemoteArchiveState::loadChanged, archive, [archive, window, connection] {
                if (!archive || !window ||
                    archive->status() == RemoteArchiveState::Status::Loading) {
                    return;
                }
                QObject::disconnect(*connection);
                if (archive->status() != RemoteArchiveState::Status::Loaded) {
                    return;
                }
                // Also written: the cards in the model and the cells the grid had made.
                BenchMarks::markAfterNextFrame(window, QString::fromLatin1(kPageDrawn), [window] {
                    QQuickItem *grid =
                        window ? itemNamed(window->contentItem(), QStringLiteral("archive-grid"))
                               : nullptr;
                    auto *content =
                        grid ? grid->property("contentItem").value<QQuickItem *>() : nullptr;
                    int cells = 0;
                    const QList<QQuickItem *> children =
                        content ? content->childItems() : QList<QQuickItem *>();
                    for (QQuickItem *child : children) {
                        cells += child->property("index").isValid() ? 1 : 0;
                    }
                    qCInfo(lcBench, "page cards %d made %d",
                           grid ? grid->property("count").toInt() : -1, cells);
                });
            });
        const int drawn = bench::count(kPageDrawn);
        std::function<bool()> pageDrawn = [drawn] { return bench::count(kPageDrawn) > drawn; };
        archive->nextPage();
        const bool drawnInTime = co_await waitUntil(std::move(pageDrawn), 30s);
        if (!drawnInTime) {
            QObject::disconnect(*connection);
            bench::mark("page missed");
        }
    }
    bench::mark("pages done");
}

} // namespace

class BenchScriptPlugin : public QObject, public BenchScript
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuillarBenchScript_iid)
    Q_INTERFACES(quillar::BenchScript)
public:
    void run(const QString &script, QObject *homeState) override;
};

void BenchScriptPlugin::run(const QString &script, QObject *homeState)
{
    const QString verb = script.section(QLatin1Char(':'), 0, 0);
    const QString argument = script.section(QLatin1Char(':'), 1);
    if (verb == QLatin1String("details")) {
        openAndCloseDetails(
            homeState->property("newItems").toList(),
            argument.section(QLatin1Char(':'), 0, 0).toInt(),
            std::chrono::milliseconds(argument.section(QLatin1Char(':'), 1).toInt()));
    } else if (verb == QLatin1String("live")) {
        runZaps(argument.section(QLatin1Char(':'), 0, 0),
                argument.section(QLatin1Char(':'), 1, 1).toInt(),
                std::chrono::milliseconds(argument.section(QLatin1Char(':'), 2, 2).toInt()));
    } else if (verb == QLatin1String("soak")) {
        runSoak(argument.section(QLatin1Char(':'), 0, 0),
                argument.section(QLatin1Char(':'), 1, 1).toInt(),
                argument.section(QLatin1Char(':'), 2, 2).toLongLong(),
                argument.section(QLatin1Char(':'), 3, 3).toInt(),
                std::chrono::milliseconds(argument.section(QLatin1Char(':'), 4, 4).toInt()),
                std::chrono::milliseconds(argument.section(QLatin1Char(':'), 5, 5).toInt()));
    } else if (verb == QLatin1String("pages")) {
        runPages(argument.section(QLatin1Char(':'), 0, 0).toInt(),
                 std::chrono::milliseconds(argument.section(QLatin1Char(':'), 1, 1).toInt()));
    } else if (verb == QLatin1String("detail")) {
        runDetails(homeState->property("newItems").toList(),
                   argument.section(QLatin1Char(':'), 0, 0).toInt(),
                   std::chrono::milliseconds(argument.section(QLatin1Char(':'), 1, 1).toInt()));
    } else if (verb == QLatin1String("scroll")) {
        runScroll(argument.section(QLatin1Char(':'), 0, 0),
                  argument.section(QLatin1Char(':'), 1, 1).toInt(),
                  std::chrono::milliseconds(argument.section(QLatin1Char(':'), 2, 2).toInt()),
                  std::chrono::milliseconds(argument.section(QLatin1Char(':'), 3, 3).toInt()));
    } else if (verb == QLatin1String("seek")) {
        runSeeks(argument.section(QLatin1Char(':'), 0, 0).toLongLong(),
                 argument.section(QLatin1Char(':'), 1, 1).toInt(),
                 std::chrono::milliseconds(argument.section(QLatin1Char(':'), 2, 2).toInt()));
    } else if (verb == QLatin1String("play")) {
        bool ok = false;
        const qint64 id = argument.toLongLong(&ok);
        if (ok) {
            // As Play on the title's page does; the app is already running (its start is not
            // counted, unlike a player's whole launch).
            bench::mark("play asked");
            openPlayer(PlayerRequest::movie(id));
        }
    } else {
        qCWarning(lcBench).noquote() << "unknown script" << script;
    }
}

} // namespace quillar

#include "BenchScripts.moc"
