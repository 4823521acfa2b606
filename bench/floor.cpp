// The floor of the start-up and memory benchmarks: the least a Qt Quick Controls program in
// Quillar's style needs to draw one rail of cards. It writes the same "first home frame" line
// as Quillar (logging category "quillar.bench", off by default), so the benchmark reads both
// the same way.
//
// With `--pages COUNT SETTLE` it is the floor of the archive's paging instead: a window the
// size of Quillar's with a grid of placeholder cards laid out as the movie archive lays out
// its page; COUNT times, SETTLE milliseconds apart, it writes "next page", gives the grid the
// next 30 titles, and writes "archive page drawn" on the first frame after that (the same
// instants as Quillar's archive); then "pages done".
//
// With `--scroll rail|grid STEPS INTERVAL SETTLE` it is the floor of scrolling: the rail, or
// the grid with a page of cards, given the focus on its first card, then an arrow key held as
// Quillar's bench script holds it (STEPS presses INTERVAL milliseconds apart, Right or Down,
// back from the end), writing the same "scroll start", "step key", "step drawn" and
// "scroll done".
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <sys/resource.h>

Q_LOGGING_CATEGORY(lcBench, "quillar.bench", QtWarningMsg)

namespace {

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto s = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

void mark(const char *what)
{
    qCInfo(lcBench, "mark %s at=%.6f cpu=%.6f", what, monotonicSeconds(), cpuSeconds());
}

// Writes the instant `what` once the window shows a frame whose scene was synchronised after
// this call (the same rule as Quillar's), then calls `then` on the window's thread.
void markAfterNextFrame(QQuickWindow *window, const char *what, std::function<void()> then = {})
{
    struct Pending
    {
        std::atomic_bool armed{false};
        std::atomic_bool done{false};
        const char *what = nullptr;
        std::function<void()> then;
        QMetaObject::Connection synchronizing;
        QMetaObject::Connection swapped;
    };
    auto pending = std::make_shared<Pending>();
    pending->what = what;
    pending->then = std::move(then);
    QPointer<QQuickWindow> guard(window);
    pending->synchronizing = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [pending] { pending->armed = true; },
        Qt::DirectConnection);
    pending->swapped = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [pending, guard] {
            if (!pending->armed || pending->done.exchange(true)) {
                return;
            }
            mark(pending->what);
            QObject::disconnect(pending->synchronizing);
            QObject::disconnect(pending->swapped);
            if (pending->then && guard) {
                QMetaObject::invokeMethod(guard, pending->then, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    window->update();
}

// The titles of page `page` (from 1) of 30.
QStringList pageTitles(int page)
{
    QStringList titles;
    for (int i = 1; i <= 30; ++i) {
        titles << QStringLiteral("Title %1").arg((page - 1) * 30 + i);
    }
    return titles;
}

// Turns `left` more pages, each `settle` milliseconds after the previous one was drawn.
void turnPages(QQuickWindow *window, int page, int left, int settle)
{
    if (left <= 0) {
        mark("pages done");
        return;
    }
    QPointer<QQuickWindow> guard(window);
    QTimer::singleShot(settle, window, [guard, page, left, settle] {
        if (!guard) {
            return;
        }
        mark("next page");
        guard->setProperty("titles", pageTitles(page + 1));
        markAfterNextFrame(guard, "archive page drawn", [guard, page, left, settle] {
            if (guard) {
                turnPages(guard, page + 1, left - 1, settle);
            }
        });
    });
}

struct Scroll
{
    QPointer<QQuickItem> view;
    int forward = Qt::Key_Right;
    int back = Qt::Key_Left;
    int stride = 1;
    int steps = 0;
    int interval = 40;
    int settle = 1000;
    bool ahead = true;
};

// Press `step` of the held key; the next one `interval` milliseconds after this one was due.
void holdKey(const std::shared_ptr<Scroll> &scroll, int step, qint64 due,
             const std::shared_ptr<QElapsedTimer> &clock)
{
    if (!scroll->view || scroll->view->window() == nullptr) {
        return;
    }
    if (step >= scroll->steps) {
        QTimer::singleShot(scroll->settle, [] { mark("scroll done"); });
        return;
    }
    const int index = scroll->view->property("currentIndex").toInt();
    const int count = scroll->view->property("count").toInt();
    if (scroll->ahead && index + scroll->stride >= count) {
        scroll->ahead = false;
    } else if (!scroll->ahead && index - scroll->stride < 0) {
        scroll->ahead = true;
    }
    const int key = scroll->ahead ? scroll->forward : scroll->back;
    QQuickWindow *window = scroll->view->window();
    mark("step key");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), step > 0);
    QCoreApplication::sendEvent(window, &press);
    markAfterNextFrame(window, "step drawn");
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), step > 0);
    QCoreApplication::sendEvent(window, &release);
    const qint64 next = due + scroll->interval;
    QTimer::singleShot(static_cast<int>(qMax<qint64>(0, next - clock->elapsed())), Qt::PreciseTimer,
                       window,
                       [scroll, step, next, clock] { holdKey(scroll, step + 1, next, clock); });
}

void startScroll(const std::shared_ptr<Scroll> &scroll)
{
    QTimer::singleShot(scroll->settle, [scroll] {
        if (!scroll->view) {
            return;
        }
        scroll->view->forceActiveFocus(Qt::OtherFocusReason);
        scroll->view->setProperty("currentIndex", 0);
        QTimer::singleShot(scroll->settle, [scroll] {
            mark("scroll start");
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            holdKey(scroll, 0, 0, clock);
        });
    });
}

} // namespace

int main(int argc, char *argv[])
{
    mark("main");
    // --software: drawn as Quillar draws on a machine without a graphics processor (Qt Quick's
    // software renderer on a thread of its own), for the rows that compare like with like.
    bool software = false;
    for (int i = 1; i < argc; ++i) {
        software = software || qstrcmp(argv[i], "--software") == 0;
    }
    if (software && !qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) {
        qputenv("QSG_RENDER_LOOP", "threaded");
    }
    QQuickWindow::setGraphicsApi(software ? QSGRendererInterface::Software
                                          : QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    mark("application made");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QStringList arguments = QGuiApplication::arguments();
    const auto pagesAt = arguments.indexOf(QStringLiteral("--pages"));
    const auto scrollAt = arguments.indexOf(QStringLiteral("--scroll"));
    const bool scrolling = scrollAt > 0 && scrollAt + 4 < arguments.size();
    const bool scrollGrid = scrolling && arguments.at(scrollAt + 1) == QLatin1String("grid");
    const bool pages = (pagesAt > 0 && pagesAt + 2 < arguments.size()) || scrollGrid;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(pages ? QStringLiteral("qrc:/qt/qml/BenchFloor/FloorPages.qml")
                           : QStringLiteral("qrc:/qt/qml/BenchFloor/Floor.qml")));
    const auto roots = engine.rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (window == nullptr) {
        return 1;
    }
    mark("window loaded");
    // As a player is measured: the window covering the screen.
    if (arguments.contains(QStringLiteral("--fullscreen"))) {
        window->showFullScreen();
    }
    if (scrolling) {
        if (scrollGrid) {
            window->setProperty("titles", pageTitles(1));
        }
        auto scroll = std::make_shared<Scroll>();
        scroll->view = window->findChild<QQuickItem *>(scrollGrid ? QStringLiteral("floor-grid")
                                                                  : QStringLiteral("floor-rail"));
        if (scroll->view == nullptr) {
            return 1;
        }
        if (scrollGrid) {
            scroll->forward = Qt::Key_Down;
            scroll->back = Qt::Key_Up;
            scroll->stride = qMax(
                1, qRound(scroll->view->width() / scroll->view->property("cellWidth").toReal()));
        }
        scroll->steps = arguments.at(scrollAt + 2).toInt();
        scroll->interval = arguments.at(scrollAt + 3).toInt();
        scroll->settle = arguments.at(scrollAt + 4).toInt();
        markAfterNextFrame(window, "first home frame", [scroll] { startScroll(scroll); });
    } else if (pages) {
        window->setProperty("titles", pageTitles(1));
        const int count = arguments.at(pagesAt + 1).toInt();
        const int settle = arguments.at(pagesAt + 2).toInt();
        markAfterNextFrame(window, "first home frame", [window, count, settle] {
            mark("pages start");
            turnPages(window, 1, count, settle);
        });
    } else {
        markAfterNextFrame(window, "first home frame");
    }
    return QGuiApplication::exec();
}
