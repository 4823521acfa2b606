/*
 * Times the app and drives it without a user once the home page is up. The first usable homeShown
 * call waits for a freshly synchronised frame through markAfterNextFrame, then hands over to
 * runScript, which reads one script from the environment and either starts the detail-page
 * coroutine or opens the player. Nothing awaits that coroutine, so whatever it needs across its
 * pauses is held by value or by a guarded pointer.
 */
#include "app/BenchHooks.h"

#include "app/QmlSingletons.h"
#include "app/StackNavigator.h"
#include "browse/OpenDetail.h"
#include "platform/BenchLog.h"
#include "platform/Log.h"
#include "playback/PlayerRequest.h"
#include "service/MediaItem.h"

#include <atomic>
#include <memory>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace quillar {

namespace {

using namespace std::chrono_literals;

// Opens the detail page of each title in turn (round the list) and closes it again.
QCoro::Task<> openAndCloseDetails(QVariantList items, int count, std::chrono::milliseconds settle)
{
    // The list was passed by value because runScript returns at this first pause while the
    // coroutine goes on.
    co_await QCoro::sleepFor(settle);
    bench::mark("details start");
    auto *navigator = qobject_cast<StackNavigator *>(Navigator::instance());
    if (items.isEmpty() || navigator == nullptr || navigator->stack() == nullptr) {
        qCWarning(lcBench) << "details: no titles or no navigation stack";
        co_return;
    }
    // The window may close during a pause, so the stack is checked again after every wait.
    QPointer<QQuickItem> stack = navigator->stack();
    for (int i = 0; i < count; ++i) {
        // The index wraps round: with 3 titles and a count of 5, it opens 0, 1, 2, 0, 1.
        openDetail(items.at(i % items.size()).value<MediaItem>());
        co_await QCoro::sleepFor(700ms);
        if (!stack) {
            co_return;
        }
        auto *top = stack->property("currentItem").value<QQuickItem *>();
        // Popping at depth 1 would take away the root page, so a detail page that did not open is
        // passed over.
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

} // namespace

BenchHooks *BenchHooks::create(QQmlEngine *, QJSEngine *)
{
    // Later calls get the same object; a new one is made only if the application has already
    // destroyed it.
    static QPointer<BenchHooks> hooks;
    if (!hooks) {
        hooks = new BenchHooks(QCoreApplication::instance());
    }
    return qml::cppOwned(hooks.data());
}

void BenchHooks::homeShown(QObject *homeState, QQuickItem *page)
{
    if (m_homeShown || !bench::enabled() || page == nullptr || page->window() == nullptr) {
        return;
    }
    // Set only after the checks, so a call made before the page has a window does not use up the
    // one run.
    m_homeShown = true;
    QPointer<BenchHooks> self(this);
    QPointer<QObject> state(homeState);
    markAfterNextFrame(page->window(), QStringLiteral("first home frame"), [self, state] {
        if (self && state) {
            self->runScript(state);
        }
    });
}

void BenchHooks::runScript(QObject *homeState)
{
    const QString script = qEnvironmentVariable("QUILLAR_BENCH_SCRIPT");
    if (script.isEmpty()) {
        return;
    }
    qCInfo(lcBench).noquote() << "script" << script;
    const QString verb = script.section(QLatin1Char(':'), 0, 0);
    // Everything after the first colon: "details:5:2000" gives "5:2000", split below into 5 rounds
    // and 2000 ms. A part that is not a number becomes 0.
    const QString argument = script.section(QLatin1Char(':'), 1);
    if (verb == QLatin1String("details")) {
        openAndCloseDetails(
            homeState->property("newItems").toList(),
            argument.section(QLatin1Char(':'), 0, 0).toInt(),
            std::chrono::milliseconds(argument.section(QLatin1Char(':'), 1).toInt()));
    } else if (verb == QLatin1String("play")) {
        bool ok = false;
        const qint64 id = argument.toLongLong(&ok);
        if (ok) {
            openPlayer(PlayerRequest::movie(id));
        }
    } else {
        qCWarning(lcBench).noquote() << "unknown script" << script;
    }
}

void BenchHooks::markAfterNextFrame(QQuickWindow *window, const QString &what,
                                    std::function<void()> then)
{
    // The scene graph may render on its own thread: a frame already being drawn when this is
    // called would not show the change yet, so only a frame whose synchronisation began
    // afterwards counts (the GUI thread is blocked during a synchronisation, so none can be
    // under way now).
    struct Pending
    {
        std::atomic_bool armed{false};
        std::atomic_bool done{false};
        QByteArray what;
        std::function<void()> then;
        QMetaObject::Connection synchronizing;
        QMetaObject::Connection swapped;
    };
    // Both connections share this state; it is freed once they are disconnected and their lambdas
    // are gone.
    auto pending = std::make_shared<Pending>();
    pending->what = what.toUtf8();
    pending->then = std::move(then);
    QPointer<QQuickWindow> guard(window);
    pending->synchronizing = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [pending] { pending->armed = true; },
        Qt::DirectConnection);
    pending->swapped = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [pending, guard] {
            // The armed test comes first, so the swap of an older frame leaves done untouched; the
            // exchange lets a single swap through.
            if (!pending->armed || pending->done.exchange(true)) {
                return;
            }
            bench::mark(pending->what.constData());
            QObject::disconnect(pending->synchronizing);
            QObject::disconnect(pending->swapped);
            if (pending->then && guard) {
                // This lambda runs on the thread that emits the signal, possibly the render
                // thread, so the follow-up is queued to the window's own thread.
                QMetaObject::invokeMethod(guard, pending->then, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    // An idle scene may draw no frame by itself; asking for one after connecting makes sure the
    // signals come.
    window->update();
}

} // namespace quillar
