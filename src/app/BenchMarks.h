#pragma once

#include <functional>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickWindow;

namespace quillar {

// The app's side of the benchmarks (bench/, scripts/bench). Inert unless the "quillar.bench"
// logging category is on at info level: then it writes the instants "home page made" and
// "first home frame" when the home page is first shown. The scripts that drive the app for the
// benchmarks are not part of it: they are a plug-in built with the bench (bench/script/), which
// is loaded from the file the environment variable QUILLAR_BENCH_PLUGIN names, and given the
// script of QUILLAR_BENCH_SCRIPT once the first home frame is drawn. Without both variables
// nothing is loaded.
class BenchMarks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static BenchMarks *create(QQmlEngine *, QJSEngine *);

    // The home page `page` has been made with its rails (`homeState` holds their titles).
    Q_INVOKABLE void homeShown(QObject *homeState, QQuickItem *page);

    // Writes `what` once the window shows a frame drawn after this call (a frame whose scene
    // was synchronised after it), then calls `then` on the window's thread.
    static void markAfterNextFrame(QQuickWindow *window, const QString &what,
                                   std::function<void()> then = {});

private:
    void runScript(QObject *homeState);

    bool m_homeShown = false;
};

} // namespace quillar
