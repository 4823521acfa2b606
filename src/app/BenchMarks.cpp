#include "app/BenchMarks.h"

#include "app/BenchScript.h"
#include "app/QmlSingletons.h"
#include "platform/BenchLog.h"
#include "platform/Log.h"

#include <atomic>
#include <memory>
#include <QCoreApplication>
#include <QPluginLoader>
#include <QPointer>
#include <QQuickWindow>

namespace quillar {

BenchMarks *BenchMarks::create(QQmlEngine *, QJSEngine *)
{
    static QPointer<BenchMarks> hooks;
    if (!hooks) {
        hooks = new BenchMarks(QCoreApplication::instance());
    }
    return qml::cppOwned(hooks.data());
}

void BenchMarks::homeShown(QObject *homeState, QQuickItem *page)
{
    if (m_homeShown || !bench::enabled() || page == nullptr || page->window() == nullptr) {
        return;
    }
    m_homeShown = true;
    bench::mark("home page made");
    QPointer<BenchMarks> self(this);
    QPointer<QObject> state(homeState);
    markAfterNextFrame(page->window(), QStringLiteral("first home frame"), [self, state] {
        if (self && state) {
            self->runScript(state);
        }
    });
}

void BenchMarks::runScript(QObject *homeState)
{
    const QString script = qEnvironmentVariable("QUILLAR_BENCH_SCRIPT");
    const QString plugin = qEnvironmentVariable("QUILLAR_BENCH_PLUGIN");
    if (script.isEmpty() || plugin.isEmpty()) {
        return;
    }
    // The loader stays with the application: the script's coroutines run from the plug-in's
    // code until the process ends.
    auto *loader = new QPluginLoader(plugin, QCoreApplication::instance());
    auto *scripts = qobject_cast<BenchScript *>(loader->instance());
    if (scripts == nullptr) {
        qCWarning(lcBench).noquote() << "no bench scripts in" << plugin << loader->errorString();
        return;
    }
    qCInfo(lcBench).noquote() << "script" << script;
    scripts->run(script, homeState);
}

void BenchMarks::markAfterNextFrame(QQuickWindow *window, const QString &what,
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
            if (!pending->armed || pending->done.exchange(true)) {
                return;
            }
            bench::mark(pending->what.constData());
            QObject::disconnect(pending->synchronizing);
            QObject::disconnect(pending->swapped);
            if (pending->then && guard) {
                QMetaObject::invokeMethod(guard, pending->then, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    window->update();
}

} // namespace quillar
